#pragma once
// One local run of one take: sets the run up (run folder and engine settings, per kind), starts the
// engine process and follows its messages, one per tick, reporting every status through
// runStatusChanged. The body runs on the global thread pool; abort and exit requests come from the GUI
// thread. The kinds (action and calibration jobs) provide the set-up and the progress base.

#include "EngineProcess.h"
#include "YamlDocument.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class McTakeRunJob : public QObject {
    Q_OBJECT
public:
    McTakeRunJob(const QString& takeId, const QString& takeType, const QString& runDir,
                 QObject* parent = nullptr);
    ~McTakeRunJob() override;

    QString getTakeId() const { return m_takeId; }
    QString getTakeType() const { return m_takeType; }
    QString getRunDir() const { return m_runDir; }
    QString getSettingsPath() const;

    // Wraps the body in a pool task and starts it.
    void start_run();
    void requestAbort();
    void requestExit();

    // The wait between two looks at the message channel (5 s; tests make it short).
    void setTickIntervalMs(int ms) { m_tickMs = ms; }
    // Ticks done so far (tests use it to see that a tick passed).
    int tickCount() const { return m_ticks.load(); }

    // Ends the processes whose name matches pattern (searched anywhere in the name) and whose environment
    // carries this run's token, which every program the run's engine starts inherits: the run's own
    // workers, also those its engine left behind, never another run's. Returns how many were asked to
    // terminate.
    static int killRunProcessesByName(const QString& runToken, const QString& pattern);

signals:
    void runStatusChanged(const QString& takeId, const QString& status, int progress, const QString& msg);
    // After the final status (or none, on an exit request), when the engine process has been ended.
    void jobFinished(const QString& takeId);

protected:
    // Prepares the run folder and the settings file; gives back the loaded settings. Throws.
    virtual vorn::formats::YamlDocument setUpJob() = 0;
    // 20 for action runs, 10 for calibration runs.
    virtual int progressBase() const = 0;
    // Where the run's start and end times go (the run record); called on the pool thread.
    virtual void storeStartTime(const QString& isoTime) { Q_UNUSED(isoTime) }
    virtual void storeEndTime(const QString& isoTime) { Q_UNUSED(isoTime) }
    // The engine's Python and launcher, the tables and the log settings.
    virtual vorn::processing::EngineProcessArgs engineArgs() const;

private:
    void body();
    void emitStatus(const QString& status, int progress, const QString& msg);
    // Sleeps one tick, woken early by an abort or exit request.
    void waitTick();
    // One message at most; true when the run finished.
    bool checkChannel(vorn::processing::EngineProcess& engine, const QStringList& ops);

    const QString m_takeId;
    const QString m_takeType;
    const QString m_runDir;
    const QString m_runToken;
    int m_tickMs = 5000;
    std::atomic_int m_ticks{0};
    std::atomic_bool m_abort{false};
    std::atomic_bool m_exit{false};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
};
