#pragma once
// Local processing: the queue of takes waiting for this computer (a take is queued when its run record
// says "Queued"; the queued time orders them), one job at a time, the jobs' statuses relayed, finished
// calibrations and action results handed on, and whether local processing is possible at all, which
// follows the inference-engine generation given at start-up.

#include "IMcTakeJobsManager.h"

#include <QHash>
#include <QPointer>

#include <functional>

class McProject;
class McTakeRunJob;
class ModelGenState;

class McTakeRunsLocalManager : public IMcTakeJobsManager {
    Q_OBJECT
public:
    explicit McTakeRunsLocalManager(QObject* parent = nullptr);
    ~McTakeRunsLocalManager() override;

    // The generation whose outcome decides the service state; before one is given the service is not
    // available ("AI model is not ready").
    void setModelGenState(ModelGenState* state);

    // Makes the job for a take (tests give jobs that run faster); by default the job of the take's kind.
    using JobFactory = std::function<McTakeRunJob*(McTake* take, McProject* project)>;
    void setJobFactory(JobFactory factory) { m_jobFactory = std::move(factory); }

    void initialize() override;
    void reload() override;
    void processTakes(const QList<McTake*>& takes) override;
    void abortAllTakes() override;
    void exitAllTakeJobs() override;
    void abortTake(const QString& takeId) override;
    QStringList getRunningTakeIds() const override { return m_jobs.keys(); }
    bool hasActiveTakes() const override;
    void refreshTakeJobsOutputs(const QList<McTake*>& takes) override;
    bool isJobRunning(const QString& takeId) const override { return m_jobs.contains(takeId); }
    ValidTakeResult isTakeValidForProcessing(McTake* take) const override;
    void checkTakesValidForProcessing(const QList<McTake*>&) const override {}

    // "run_" and the local time as YYYYMMDDHHMMSS.
    static QString newRunId();
    // Of the queued takes, the one to start next: calibration takes first, then action takes that
    // create an actor profile, then the other action takes; the oldest queued of the first non-empty
    // group. Null when none is queued.
    static McTake* pickNextTake(const QList<McTake*>& takes);

    void updateServiceState();

private:
    void queueTake(McTake* take);
    void startNextJob();
    void abortOne(McTake* take);
    void onJobStatus(const QString& takeId, const QString& status, int progress, const QString& msg);

    QHash<QString, McTakeRunJob*> m_jobs;
    int m_numConcurrentTakes = 1;
    QPointer<ModelGenState> m_gen;
    JobFactory m_jobFactory;
};
