#pragma once
// One cloud run of one take: the cloud objects are created through the cloud service, polled until they
// are finished and their outputs downloaded into the run folder. Each job works on a thread of its own
// for the whole run (a run may poll for a day), outside the thread pool that uploads and sign-in use.
//
// What the work needs from the take and the project is copied on the GUI thread when the job starts;
// the run record is changed only through the GUI-thread hand-over, and the signals reach their
// receivers on the GUI thread. A job started for a record that already holds the cloud identifiers of
// a step skips that step: this is how interrupted runs resume.

#include "BaseSettingsData.h"
#include "McActionSettingsData.h"
#include "McExtrinsicSettingsData.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class McCloudService;
class McProject;
class McTake;
class McTakeRun;

class McCloudTakeJob : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::json;

    McCloudTakeJob(McTake* take, const QString& runId, const QString& runDir, McCloudService* service,
                   QObject* parent = nullptr);
    ~McCloudTakeJob() override;

    QString getTakeId() const { return m_takeId; }
    QString getRunId() const { return m_runId; }
    QString getRunDir() const { return m_runDir; }

    // Copies what the work needs (GUI thread) and starts the work on a thread of its own.
    void start(McTake* take);
    void requestAbort();
    void requestExit();

    // The wait between two polls: the setting "cloud/jobPollWaitMs" (15 s without it), read when a job
    // starts; tests set it.
    static void setPollWaitMs(int ms);
    static int pollWaitMs();
    // How long polling goes on at most (24 hours; tests shorten it).
    static void setPollLimitMs(qint64 ms);
    // Waits until every job thread has ended, serving GUI-thread hand-overs meanwhile; false on time-out.
    static bool waitForJobThreads(int timeoutMs = -1);
    static int runningJobThreads();

    // "mp4", "mov" or "avi" from a video file's extension; "mp4" when none of them is in it.
    static QString mapVideoFormatToTakeSourceKey(const QString& videoPath);
    // A cloud output's name used as a file name: no folder parts, no leading dot, not empty.
    static bool isSafeOutputName(const QString& name);

signals:
    void runStarted(const QString& takeId);
    void runStatusChanged(const QString& takeId, const QString& status, int progress, const QString& msg);
    void runFinished(const QString& takeId);

protected:
    struct Source {
        QString cameraId;
        QString fileId;
        QString format;
    };
    // Value copies made on the GUI thread when the job starts.
    struct Snapshot {
        QString takeName;
        QString takeType;
        QString projectId;
        QString projectName;
        QString projectsDir;
        QString lens;
        double videoSizeMb = 0.0;
        std::vector<Source> sources;
        QString sdkVersion;
        QString vornProVersion;
        McExtrinsicSettingsData extrinsic;
        McActionSettingsData action;
        QString cloudCalibVolumeId;
        QString cloudActionTakeId;
        QString cloudActionTakeJobId;
        QString activeCloudVolumeId; // of the project's active calibration, when it is a cloud one
    };

    // The kind's steps, on the job's thread. Throws to end the run.
    virtual void runSteps() = 0;

    void report(const QString& status, int progress, const QString& msg);
    // Ends the work when a flag is set: abort first, then exit.
    void checkFlags();
    // Waits one poll interval, checking the flags at least once a second and at once when one is set.
    void waitPoll();
    // Runs f on the run record on the GUI thread and waits. Throws when the take is gone.
    void withRecord(const std::function<void(McTakeRun&)>& f);
    void checkDiskSpace() const;
    Json metadata() const;
    Json sources() const;
    // Polls until "FINISHED" (true), fails on "FAILED", and gives up after the polling limit.
    // retrieve gives the object's answer; reportFirst says whether the wait is reported before polling.
    void pollUntilFinished(const std::function<Json()>& retrieve, int maxProgress, bool runningOnlyOnState);
    // Downloads an output into path (checking the flags on the way).
    void download(const Json& output, const QString& path);
    static Json timeWindow(const TimeWindow& w);
    static Json syncMethod(const BaseSettingsData& s);

    McCloudService* service() const { return m_service; }
    const Snapshot& snap() const { return m_snap; }
    int m_current = 0;

private:
    struct Shared;
    void work();
    void end(const std::function<void()>& ending);
    void post(std::function<void(McCloudTakeJob&)> f);

    const QString m_takeId;
    const QString m_runId;
    const QString m_runDir;
    McCloudService* m_service;
    Snapshot m_snap;
    std::shared_ptr<Shared> m_shared;
};

class McCalibTakeCloudJob : public McCloudTakeJob {
    Q_OBJECT
public:
    using McCloudTakeJob::McCloudTakeJob;
    // Throws McTakeRunCheckError.
    static void checkValidForRun(const McTake* take, const McProject* project);

protected:
    void runSteps() override;
};

class McActionTakeCloudJob : public McCloudTakeJob {
    Q_OBJECT
public:
    using McCloudTakeJob::McCloudTakeJob;
    // Throws McTakeRunCheckError.
    static void checkValidForRun(const McTake* take, const McProject* project);

protected:
    void runSteps() override;
};
