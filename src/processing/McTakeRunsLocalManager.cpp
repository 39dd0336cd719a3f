/*
 * Runs takes on this computer one at a time, with the queue held in the takes' own run records
 * rather than in a list here. A request prepares the record, marks it queued and tries to start a
 * job; when a job reports its end, the slot is freed and the next queued take is started, so the
 * queue moves on by itself. m_jobs holds the jobs that occupy a slot, and a status from a job no
 * longer in it is ignored. The generation state has to be set before initialize(), which connects
 * to it. After a project is loaded, reload() clears up the states that an ended process left in
 * the records.
 */
#include "McTakeRunsLocalManager.h"

#include "FileLock.h"

#include "ActiveProject.h"
#include "BaseRunData.h"
#include "Log.h"
#include "McCalibSet.h"
#include "McProject.h"
#include "McTake.h"
#include "McTakeRunLocalJobs.h"
#include "ModelGenState.h"
#include "Paths.h"
#include "RunErrors.h"
#include "RunStatus.h"
#include "RunType.h"
#include "TakeRunMode.h"
#include "TakeType.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString Aborted = QStringLiteral("Aborted");
const QString JobNotRunning = QStringLiteral("Job is not running");

// An action take without action settings counts as one that creates no profile, so pickNextTake
// puts it in the last group.
bool createsProfile(const McTake* take) {
    return take->getSettingsAction() &&
           take->getSettingsAction()->settingsData().actionTakeMode == ActionTakeMode::ActorProfile;
}

} // namespace

McTakeRunsLocalManager::McTakeRunsLocalManager(QObject* parent)
    : IMcTakeJobsManager(parent) {
    // The calibration test comes first, and a take of neither kind gives null, which startNextJob
    // has to handle.
    m_jobFactory = [](McTake* take, McProject* project) -> McTakeRunJob* {
        if (isCalibTake(take))
            return new McTakeRunCalibJob(take, project);
        if (isActionTake(take))
            return new McTakeRunActionJob(take, project);
        return nullptr;
    };
}

McTakeRunsLocalManager::~McTakeRunsLocalManager() {
    // Jobs still working end on their own exit request; their objects go when they report the end.
    exitAllTakeJobs();
}

// Drops the connections to the earlier generation but makes none to the new one; that happens in
// initialize(), so a state given later is not followed until initialize() runs again.
void McTakeRunsLocalManager::setModelGenState(ModelGenState* state) {
    if (m_gen)
        disconnect(m_gen, nullptr, this, nullptr);
    m_gen = state;
}

void McTakeRunsLocalManager::initialize() {
    if (m_gen) {
        // Qt::UniqueConnection keeps a second initialize() from connecting the same signal twice,
        // which would run the update twice for one change.
        connect(m_gen, &ModelGenState::finished, this, &McTakeRunsLocalManager::updateServiceState,
                Qt::UniqueConnection);
        // Also when it starts, so that a take refused meanwhile says that the models are being checked.
        connect(m_gen, &ModelGenState::started, this, &McTakeRunsLocalManager::updateServiceState,
                Qt::UniqueConnection);
    }
    vorn::log::info("McTakeRunsLocalManager initialized");
    updateServiceState();
}

// Works the state out afresh from the generation's flags, so it can be called at any moment. The
// failed case is tested before the plain finished one, because a failed generation is finished too
// and would otherwise count as available. If the generation object is destroyed, the QPointer
// becomes null and the last branch applies.
void McTakeRunsLocalManager::updateServiceState() {
    if (m_gen && m_gen->getFinished() && m_gen->getError())
        setServiceIsAvailable(false, QStringLiteral("Error: ") + m_gen->getErrorMessage() +
                                         QStringLiteral("\nSuggestion: Please make sure the Nvidia driver is "
                                                        "up to date and your GPU is supported."));
    else if (m_gen && m_gen->getFinished())
        setServiceIsAvailable(true);
    else if (m_gen && m_gen->getRunning())
        setServiceIsAvailable(false, QStringLiteral("Checking AI model availability"));
    else
        setServiceIsAvailable(false, QStringLiteral("AI model is not ready"));
}

// Goes through the records of the active project for takes that still claim to be queued, running
// or aborting. Left as queued, such a take would be picked by the next startNextJob() and would
// keep hasActiveTakes() true.
void McTakeRunsLocalManager::reload() {
    if (McProject* p = project()) {
        for (McTake* take : p->getTakes()) {
            const QString status = take->getRunStatus();
            if (status != RunStatus::RUNNING && status != RunStatus::QUEUED && status != RunStatus::ABORTING)
                continue;
            // Another process that still lives is running it (its lock goes with it): not interrupted.
            if (const auto holder = vorn::FileLock::holderOf(vorn::FileLock::takeLockPath(take->takeDir()));
                holder && !holder->isThisProcess()) {
                vorn::log::info("Take {} is {} in {}; left as it is", take->getTakeId(), status,
                                holder->describe());
                continue;
            }
            // Reached when no holder of the take's lock is found, or when the holder is this
            // process. The record is changed and saved before the signal, so listeners see the new
            // state.
            if (BaseRunData* d = take->runData())
                d->setStatus(Aborted);
            take->save();
            emit takeRunStatusChanged(take->getTakeId(), Aborted, 100, Aborted);
        }
    }
    updateServiceState();
}

// The id has a resolution of one second, so two calls within the same second return the same text.
// processTakes() therefore builds its id itself and tests it against the run folders.
QString McTakeRunsLocalManager::newRunId() {
    return QStringLiteral("run_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Starts a fresh run for the given takes: a new run record, a free run id, saved settings, then
// the queue. Starting is tried once after the loop, so the order of pickNextTake() decides among
// all the takes queued here and not the order of the list.
void McTakeRunsLocalManager::processTakes(const QList<McTake*>& takes) {
    McProject* p = project();
    for (McTake* take : takes) {
        if (!take)
            continue;
        // A take that runs or waits keeps the record its run works with.
        if (m_jobs.contains(take->getTakeId()) || take->getRunStatus() == RunStatus::QUEUED) {
            queueTake(take); // logs why nothing happens
            continue;
        }
        McTakeRun* run = take->run();
        run->initRunData(isCalibTake(take) ? RunType::ExtrinsicLocal : RunType::ActionLocal);
        BaseRunData* data = run->data();
        data->setRunMode(TakeRunMode::Local);
        // A run id is a second's time: within the same second the next second is taken, so that a
        // new run never lands in an earlier run's folder.
        QDateTime when = QDateTime::currentDateTime();
        QString runId = QStringLiteral("run_") + when.toString(QStringLiteral("yyyyMMddHHmmss"));
        // The step is made on the time, not on the text, so it carries over correctly: if the
        // folder ending in 5959 exists, the next id tried ends in 0000 of the following hour.
        // Without a project there is no folder to test and the first id stands.
        while (p &&
               QFileInfo::exists(vorn::paths::takeLocalRunDir(p->getProjectId(), take->getTakeId(), runId))) {
            when = when.addSecs(1);
            runId = QStringLiteral("run_") + when.toString(QStringLiteral("yyyyMMddHHmmss"));
        }
        data->setRunId(runId);
        take->saveRunSettings();
        data->setStartNewRun(true);
        queueTake(take);
    }
    startNextJob();
}

// Queues takes for their existing run: the record and run id are kept, and the start-new-run flag
// is cleared where processTakes() sets it. A take without a run record is passed over silently.
void McTakeRunsLocalManager::refreshTakeJobsOutputs(const QList<McTake*>& takes) {
    for (McTake* take : takes) {
        if (!take || !take->runData())
            continue;
        if (take->runData()->getRunId().isEmpty()) {
            // Nothing to bring up to date: the take has never run.
            vorn::log::warning("Take {} has no run to refresh", take->getTakeId());
            continue;
        }
        // The flag must not change under a run that is waiting or working, so this test comes
        // before it is cleared; queueTake() then merely logs.
        if (m_jobs.contains(take->getTakeId()) || take->getRunStatus() == RunStatus::QUEUED) {
            queueTake(take);
            continue;
        }
        take->runData()->setStartNewRun(false);
        queueTake(take);
    }
    startNextJob();
}

// Queueing is a change of the run record; no list is kept here. The caller must make sure that the
// take has run data, as it is used without a test. The queued time is in seconds with a fraction,
// so takes queued within one second can still be ordered.
void McTakeRunsLocalManager::queueTake(McTake* take) {
    const QString takeId = take->getTakeId();
    if (m_jobs.contains(takeId)) {
        vorn::log::warning("Take {} is already running", takeId);
        return;
    }
    if (take->getRunStatus() == RunStatus::QUEUED) {
        vorn::log::info("Take {} is already in queue", takeId);
        return;
    }
    BaseRunData* data = take->runData();
    data->setStatus(RunStatus::QUEUED);
    data->setQueuedTime(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    emit takeRunStatusChanged(takeId, RunStatus::QUEUED, 0, QStringLiteral("Is Queued"));
}

McTake* McTakeRunsLocalManager::pickNextTake(const QList<McTake*>& takes) {
    // Index 0 is for calibration, 1 for profile-creating actions, 2 for other actions. Age counts
    // only within a group: with an action queued at 100, a profile action at 150 and a calibration
    // at 200, the calibration is returned, then on later calls the profile action, then the
    // action.
    McTake* best[3] = {nullptr, nullptr, nullptr};
    for (McTake* take : takes) {
        if (!take || take->getRunStatus() != RunStatus::QUEUED)
            continue;
        int group = -1;
        if (isCalibTake(take))
            group = 0;
        else if (isActionTake(take))
            group = createsProfile(take) ? 1 : 2;
        else
            continue;
        // Equal times keep the project's order.
        if (!best[group] || queuedTime(take) < queuedTime(best[group]))
            best[group] = take;
    }
    for (McTake* take : best)
        if (take)
            return take;
    return nullptr;
}

// Starts at most one job per call. With a limit of one job this is enough, since onJobStatus()
// calls it again whenever a job ends.
void McTakeRunsLocalManager::startNextJob() {
    if (m_jobs.size() >= m_numConcurrentTakes) {
        vorn::log::info("Max running takes reached: {}", m_numConcurrentTakes);
        return;
    }
    McProject* p = project();
    if (!p)
        return;
    McTake* take = pickNextTake(p->getTakes());
    if (!take)
        return;
    McTakeRunJob* job = m_jobFactory(take, p);
    // pickNextTake() returns only calibration and action takes, for which the default factory
    // makes a job; a factory given through setJobFactory() may still return null.
    if (!job) {
        vorn::log::error("Unknown take type: {}", take->getTakeType());
        return;
    }
    job->setParent(this);
    // Entered before the start, because onJobStatus() drops statuses of jobs it does not find
    // here, and a status may come while start_run() is still working.
    m_jobs.insert(take->getTakeId(), job);
    connect(job, &McTakeRunJob::runStatusChanged, this, &McTakeRunsLocalManager::onJobStatus);
    // The body may still be ending the engine after its last status: the object goes after that.
    connect(job, &McTakeRunJob::jobFinished, job, &QObject::deleteLater);
    job->start_run();
}

// Must be reached through a job's signal, since sender() decides whether the status belongs to the
// take's current job.
void McTakeRunsLocalManager::onJobStatus(const QString& takeId, const QString& status, int progress,
                                         const QString& msg) {
    McTakeRunJob* job = m_jobs.value(takeId);
    if (!job || sender() != job)
        return; // a job told to exit, or an earlier run's
    // The take may be missing if the active project has changed. The status is then not recorded
    // here, but the job's slot is still freed below and the status still passed on.
    McTake* take = vorn::activeProjectTake(takeId);
    if (take && take->runData())
        take->runData()->setStatus(status);
    vorn::log::info("Local job status: takeId={}, status={}, progress={}, msg={}", takeId, status, progress,
                    msg);
    if (status == RunStatus::COMPLETED || status == RunStatus::FAILED || status == RunStatus::ABORTED) {
        const QString runDir = job->getRunDir();
        if (status == RunStatus::COMPLETED && job->getTakeType() == takeTypeValue(TakeType::Extrinsic)) {
            if (McCalibSet* set = McCalibSet::loadDir(runDir, this)) {
                // The source take and run are filled in before the signal, so receivers can tell
                // where the calibration came from.
                set->setSourceTakeId(takeId);
                set->setSourceTakeRunId(take && take->runData() ? take->runData()->getRunId() : QString());
                emit extrinsicCalibRunCompleted(runDir, set);
            } else {
                vorn::log::error("Failed to load calibration data from {}", runDir);
            }
        } else if (status == RunStatus::COMPLETED && job->getTakeType() == takeTypeValue(TakeType::Action)) {
            emit actionRunCompleted(takeId, runDir);
        } else if (status == RunStatus::COMPLETED) {
            vorn::log::error("Unknown take type: {}", job->getTakeType());
        }
        // Removed before startNextJob(), which would otherwise find the limit reached and leave
        // the queue standing. It also has to precede the signal below, because McTakeRunsManager
        // keeps the take's lock while isJobRunning() is true.
        m_jobs.remove(takeId);
        startNextJob();
    }
    emit takeRunStatusChanged(takeId, status, progress, msg);
}

void McTakeRunsLocalManager::abortTake(const QString& takeId) {
    vorn::log::info("GUI: abortTakeRun called: {}", takeId);
    if (McTake* take = vorn::activeProjectTake(takeId))
        abortOne(take);
}

// A working job is only asked to stop and stays in m_jobs until it reports its end, so its slot is
// not given away early. A queued take has no job and is changed directly. For a take in neither
// state nothing is emitted.
void McTakeRunsLocalManager::abortOne(McTake* take) {
    const QString takeId = take->getTakeId();
    if (McTakeRunJob* job = m_jobs.value(takeId)) {
        job->requestAbort();
    } else if (take->getRunStatus() == RunStatus::QUEUED) {
        take->runData()->setStatus(Aborted);
    } else {
        return;
    }
    emit takeRunStatusChanged(takeId, Aborted, 100, JobNotRunning);
}

void McTakeRunsLocalManager::abortAllTakes() {
    McProject* p = project();
    // keys() returns a copy, so a job that leaves m_jobs during the loop does not disturb the
    // iteration.
    for (const QString& takeId : m_jobs.keys()) {
        m_jobs.value(takeId)->requestAbort();
        emit takeRunStatusChanged(takeId, Aborted, 100, JobNotRunning);
    }
    if (!p)
        return;
    for (McTake* take : p->getTakes()) {
        // A job just started may not have reported a status yet, so its take can still read as
        // queued; it was dealt with in the loop above.
        if (take->getRunStatus() != RunStatus::QUEUED || m_jobs.contains(take->getTakeId()))
            continue;
        take->runData()->setStatus(Aborted);
        emit takeRunStatusChanged(take->getTakeId(), Aborted, 100, JobNotRunning);
    }
}

void McTakeRunsLocalManager::exitAllTakeJobs() {
    for (McTakeRunJob* job : std::as_const(m_jobs))
        job->requestExit();
    // With the map empty, later statuses of these jobs are ignored by onJobStatus(): they neither
    // change the records nor start the next queued take.
    m_jobs.clear();
}

// Waiting takes count as active too, and they are found through the project's records, not through
// m_jobs.
bool McTakeRunsLocalManager::hasActiveTakes() const {
    McProject* p = project();
    if (!p)
        return false;
    return !m_jobs.isEmpty() || !p->getTakesByStatus(RunStatus::QUEUED).isEmpty();
}

ValidTakeResult McTakeRunsLocalManager::isTakeValidForProcessing(McTake* take) const {
    return checkTakeForRun(take, &McTakeRunCalibJob::checkValidForRun, &McTakeRunActionJob::checkValidForRun,
                           QStringLiteral("Unknown take type: "));
}
