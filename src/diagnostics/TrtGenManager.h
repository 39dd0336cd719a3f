#pragma once
// Starts and stops the inference-engine generation (one TrtGenTaskRun on the global pool at a time) and
// keeps how it ended. Local processing becomes available only after a generation without error.

#include "ModelGenState.h"
#include "TrtGenTaskRun.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TrtGenManager : public ModelGenState {
    Q_OBJECT
    Q_PROPERTY(bool running READ getRunning)

public:
    static TrtGenManager* Instance();
    explicit TrtGenManager(QObject* parent = nullptr);
    // Asks a running task to stop and waits until it has ended.
    ~TrtGenManager() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // The engine installed is the stand-in of the demonstration (its install root carries the marker).
    Q_INVOKABLE bool isDemonstrationEngine() const;

    bool getFinished() const override { return m_finished; }
    bool getRunning() const override { return m_running; }
    bool getError() const override { return m_error; }
    QString getErrorMessage() const override { return m_errorMessage; }

    // The task's configuration for a given log file (tests point it at their own generator).
    void setConfigFactory(std::function<TrtGenTaskConfig(const QString& logFile)> factory) {
        m_configFactory = std::move(factory);
    }

signals:
    void progress(int percent);
    void error(const QString& message);
    // started() and finished() come from ModelGenState.

private:
    void onTaskError(const QString& message);
    void onTaskFinished(TrtGenSignals* from);

    bool m_running = false;
    bool m_finished = false;
    bool m_error = false;
    QString m_errorMessage;
    // The current task's signal carrier and stop flag; the pool owns the task itself.
    TrtGenSignals* m_signals = nullptr;
    std::shared_ptr<std::atomic_bool> m_stop;
    // Tasks started and not yet ended (the destructor waits for them).
    std::shared_ptr<std::atomic_int> m_live = std::make_shared<std::atomic_int>(0);
    std::function<TrtGenTaskConfig(const QString&)> m_configFactory;
};
