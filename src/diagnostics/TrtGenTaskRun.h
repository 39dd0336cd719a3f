#pragma once
// One run of the engine's generator, which builds the inference engines missing for this computer's GPU,
// on the global thread pool. It follows the generator through its progress file (lines "status:value",
// the last one counts) and reports through TrtGenSignals only.

#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <memory>

// The task's signal carrier; it lives on the GUI thread, so receivers get the signals queued there.
class TrtGenSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void started();
    void progress(int percent);
    void error(const QString& message);
    void finished();
};

struct TrtGenTaskConfig {
    QString generatorPath;              // default: <install root>/bin/zoroz-trt-generator
    QString settingsPath;               // default: trt_gen_lite.ini in the settings data folder
    QString progressFilePath;           // default: <temp>/trt_gen_log/trt_gen_progress.txt
    QString logFilePath;                // the generator's standard output and error
    QString modelsDir;                  // where the engines land; default: the engine's "models" folder
    int firstContactTimeoutMs = 120000; // the progress file must appear within this time
    int pollIntervalMs = 1000;

    // The defaults above, with the given log file.
    static TrtGenTaskConfig defaults(const QString& logFilePath);
};

class TrtGenTaskRun : public QRunnable {
public:
    // Deletes an old progress file; logs a generator program that does not exist (the run then fails).
    TrtGenTaskRun(TrtGenTaskConfig config, TrtGenSignals* signalsObject);

    void run() override;

    // Shared with the manager, which may ask for a stop after the pool has deleted the task.
    std::shared_ptr<std::atomic_bool> stopFlag() const { return m_stop; }
    void requestStop() { m_stop->store(true); }
    // How many times the progress file has been looked at (for tests that must know a read happened).
    std::shared_ptr<std::atomic_int> pollCount() const { return m_polls; }

    // The engines the settings ask for: over the models of tensorrt/trt_gen_models that have
    // opt_batch_sizes, the non-empty batch sizes (double quotes removed, names trimmed). Throws.
    static int countEnginesToGenerate(const QString& settingsPath);
    static int countGeneratedEngines(const QString& modelsDir);

private:
    void checkResult(int numModelToGen);

    TrtGenTaskConfig m_config;
    TrtGenSignals* m_signals;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<std::atomic_int> m_polls = std::make_shared<std::atomic_int>(0);
};
