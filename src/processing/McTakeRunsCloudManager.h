#pragma once
// Cloud processing: the takes the user sends are queued, their videos uploaded, and a cloud job started
// for a take once all its videos are on the service, calibration takes first and action takes only once
// no calibration take waits or runs. The jobs' statuses are passed on, finished results handed to the
// project through the completion signals, and runs interrupted by an exit, a lost network or a sign-out
// are queued again or resumed from the cloud identifiers in their run records.

#include "IMcTakeJobsManager.h"

#include <QHash>
#include <QPointer>

class McCloudService;
class McCloudTakeJob;
class McProject;
class McVideosUploader;

class McTakeRunsCloudManager : public IMcTakeJobsManager {
    Q_OBJECT
public:
    static constexpr int kMaxActionJobsPerPass = 4;

    explicit McTakeRunsCloudManager(QObject* parent = nullptr);
    ~McTakeRunsCloudManager() override;

    // The services it works with; given at start-up (or by tests) before initialize().
    void setCloudService(McCloudService* service);
    void setVideosUploader(McVideosUploader* uploader);

    void initialize() override;
    void reload() override;
    void processTakes(const QList<McTake*>& takes) override;
    void abortAllTakes() override;
    void exitAllTakeJobs() override;
    void abortTake(const QString& takeId) override;
    QStringList getRunningTakeIds() const override { return {}; }
    bool hasActiveTakes() const override;
    void refreshTakeJobsOutputs(const QList<McTake*>& takes) override;
    bool isJobRunning(const QString& takeId) const override { return m_jobs.contains(takeId); }
    ValidTakeResult isTakeValidForProcessing(McTake* take) const override;
    void checkTakesValidForProcessing(const QList<McTake*>& takes) const override;

    // The take ids that have a job now (tests and the window's summary).
    QStringList jobTakeIds() const { return m_jobs.keys(); }
    // Video ids of the calibration takes first, then of the others; each take's ids in its own order,
    // each id once.
    static QStringList sortedTakeVideoIds(const QList<McTake*>& takes);

public slots:
    void onCloudServiceStatusChanged(bool status);
    void handleVideoUploadCompleted(const QString& videoId, bool success, const QString& cloudFileId,
                                    const QString& error);

private:
    void onServiceRunningChanged();
    bool serviceAvailable() const;
    void updateServiceState();
    void restoreTakeJobs();
    void resumeTakes(const QList<McTake*>& takes);
    void queueTake(McTake* take);
    void scheduleTakes();
    bool allVideosUploaded(const McTake* take) const;
    void startNewTakeJob(McTake* take);
    McCloudTakeJob* createTakeJob(McTake* take);
    void onJobStatus(const QString& takeId, const QString& status, int progress, const QString& msg);
    void onJobFinished(const QString& takeId);
    void stopTakeUploads(const McTake* take);

    QPointer<McCloudService> m_service;
    QPointer<McVideosUploader> m_uploader;
    QHash<QString, McCloudTakeJob*> m_jobs;
    bool m_started = false; // a reload or a service change has set the service state
};
