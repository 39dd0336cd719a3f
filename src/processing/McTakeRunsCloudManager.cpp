/*
 * Queues takes for the cloud, starts their jobs once the videos are uploaded and passes job
 * signals on as take status changes. There is no separate queue: scheduleTakes() reads the
 * statuses in the project afresh whenever takes are added, an upload succeeds, a run ends or the
 * service comes on. Calibrations go first, and action takes wait until none is queued or running.
 * m_jobs maps a take id to the job that currently speaks for it, and signals from other jobs are
 * ignored. initialize() has to follow the setting of service and uploader, since it makes the
 * connections.
 */
#include "McTakeRunsCloudManager.h"

#include "ActiveProject.h"
#include "BaseRunData.h"
#include "ExtrinsicCloudRunData.h"
#include "FileLock.h"
#include "FileOps.h"
#include "Log.h"
#include "McCalibSet.h"
#include "McCloudService.h"
#include "McProject.h"
#include "McTake.h"
#include "McTakeRunCloudJobs.h"
#include "McTakeVideo.h"
#include "McVideosUploader.h"
#include "Paths.h"
#include "RunErrors.h"
#include "RunStatus.h"
#include "RunType.h"
#include "TakeRunMode.h"
#include "TakeType.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QDateTime>
#include <QFileInfo>

#include <fmt/format.h>

#include <algorithm>

namespace {

// Sets these failures apart: restoreTakeJobs() puts such a take back in the queue, where other
// recoverable failures are resumed.
const QString UploadFailedCode = QStringLiteral("VN_080_002_0005");

QString errorCodeOf(const McTake* take) {
    const BaseRunData* d = take->runData();
    return d ? d->getErrorCode() : QString();
}

} // namespace

McTakeRunsCloudManager::McTakeRunsCloudManager(QObject* parent)
    : IMcTakeJobsManager(parent) {}

McTakeRunsCloudManager::~McTakeRunsCloudManager() {
    for (McCloudTakeJob* job : std::as_const(m_jobs))
        job->requestExit();
}

// Drops the old service's connections but makes none to the new one; that takes another
// initialize().
void McTakeRunsCloudManager::setCloudService(McCloudService* service) {
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
}

void McTakeRunsCloudManager::setVideosUploader(McVideosUploader* uploader) {
    if (m_uploader)
        disconnect(m_uploader, nullptr, this, nullptr);
    m_uploader = uploader;
}

// The unique connections allow repeated calls, for example after a service or uploader was
// replaced, without a slot running twice per signal.
void McTakeRunsCloudManager::initialize() {
    if (m_uploader)
        connect(m_uploader, &McVideosUploader::uploadCompleted, this,
                &McTakeRunsCloudManager::handleVideoUploadCompleted, Qt::UniqueConnection);
    if (m_service) {
        connect(m_service, &McCloudService::cloudServiceStatusChanged, this,
                &McTakeRunsCloudManager::onCloudServiceStatusChanged, Qt::UniqueConnection);
        // So that the warning follows a sign-in that starts or ends.
        connect(m_service, &McCloudService::isRunningChanged, this,
                &McTakeRunsCloudManager::onServiceRunningChanged, Qt::UniqueConnection);
    }
    vorn::log::info("McTakeRunsCloudManager initialized");
    // Until the first reload or service change: not available, without a warning.
    setServiceIsAvailable(false, QString());
}

void McTakeRunsCloudManager::onServiceRunningChanged() {
    // False until the first updateServiceState(), so an early change does not put up a warning
    // before the first reload.
    if (m_started)
        updateServiceState();
}

// Being signed in is not enough; the account also needs the multicam permission.
bool McTakeRunsCloudManager::serviceAvailable() const {
    return m_service && m_service->getIsAuthorized() && m_service->getIsMulticamPermission();
}

void McTakeRunsCloudManager::updateServiceState() {
    m_started = true;
    QString warning;
    // A missing service is reported like one that is still starting.
    if (!m_service || m_service->getIsRunning())
        warning = QStringLiteral("Cloud service is starting up.");
    else if (!m_service->getIsAuthorized())
        warning = QStringLiteral("Login to cloud service is required to process takes.");
    const bool available = serviceAvailable();
    // Availability wins over the warning: a service that is authorized and permitted counts as
    // available with an empty text, even while it is still running its sign-in.
    if (available != getServiceIsAvailable() || warning != getWarningMessage())
        setServiceIsAvailable(available, available ? QString() : warning);
}

void McTakeRunsCloudManager::onCloudServiceStatusChanged(bool status) {
    // The signal's flag is combined with the present authorization and permission, so a service
    // that is on but lacks either takes the off branch.
    const bool available = status && serviceAvailable();
    vorn::log::info("McTakeRunsCloudManager: cloudService status changed: {}", available);
    if (available) {
        vorn::log::info("McTakeRunsCloudManager: cloudService is on. reloading take jobs");
        // Restoring comes first, so that scheduling sees the takes put back in the queue and skips
        // those that have just got a job again.
        restoreTakeJobs();
        scheduleTakes();
    } else {
        vorn::log::info("McTakeRunsCloudManager: cloudService is off. exit all jobs and stop uploads");
        exitAllTakeJobs();
    }
    updateServiceState();
}

void McTakeRunsCloudManager::reload() {
    restoreTakeJobs();
    updateServiceState();
}

// Picks up takes left over from an earlier session or connection. Takes that had not got past the
// queue or the upload are queued again; running or aborting takes, and those failed with one of
// three codes, get a job at once. Completed and aborted takes and other failures stay as they are.
void McTakeRunsCloudManager::restoreTakeJobs() {
    McProject* p = project();
    if (!p || !p->getIsCloudMode())
        return;
    QList<McTake*> requeue;
    QList<McTake*> resume;
    for (McTake* take : p->getTakes()) {
        const QString status = take->getRunStatus();
        const QString code = errorCodeOf(take);
        // Another process that still lives works on it (its lock goes with it): not interrupted.
        if (const auto holder = vorn::FileLock::holderOf(vorn::FileLock::takeLockPath(take->takeDir()));
            holder && !holder->isThisProcess()) {
            vorn::log::info("Take {} is {} in {}; left as it is", take->getTakeId(), status,
                            holder->describe());
            continue;
        }
        if (status == RunStatus::QUEUED || (status == RunStatus::FAILED && code == UploadFailedCode))
            requeue << take;
        else if (status == RunStatus::RUNNING || status == RunStatus::ABORTING ||
                 (status == RunStatus::FAILED &&
                  (code == QLatin1String("VN_080_001_0001") || code == QLatin1String("VN_080_001_0005") ||
                   code == QLatin1String("VN_080_002_0002"))))
            resume << take;
    }
    for (McTake* take : std::as_const(requeue)) {
        // Turns a failed upload back into a queued take; for a take that was already queued this
        // changes nothing, but the signal still goes out.
        if (BaseRunData* d = take->runData())
            d->setStatus(RunStatus::QUEUED);
        emit takeRunStatusChanged(take->getTakeId(), RunStatus::QUEUED, 0, QStringLiteral("Is Queued"));
    }
    resumeTakes(resume);
    if (m_uploader)
        m_uploader->uploadVideos(sortedTakeVideoIds(requeue + resume));
}

// Unlike startNewTakeJob(), this leaves the run id, status and settings in the run record as they
// are.
void McTakeRunsCloudManager::resumeTakes(const QList<McTake*>& takes) {
    for (McTake* take : takes) {
        if (!take)
            continue;
        // A second job would replace the first in m_jobs, and the first one's signals would then
        // be ignored. Queued takes are left to scheduleTakes().
        if (m_jobs.contains(take->getTakeId()) || take->getRunStatus() == RunStatus::QUEUED) {
            vorn::log::warning("Take {} is already running or in queue", take->getTakeId());
            continue;
        }
        if (McCloudTakeJob* job = createTakeJob(take))
            job->start(take);
    }
}

// Completed takes are accepted too, since resumeTakes() turns down just those that are queued or
// already have a job.
void McTakeRunsCloudManager::refreshTakeJobsOutputs(const QList<McTake*>& takes) {
    resumeTakes(takes);
}

// Calibration videos lead, because action takes wait for calibrations. An id shared by several
// takes keeps its first place: an action take with v1, v2 and a calibration with v2, v3 give v2,
// v3, v1.
QStringList McTakeRunsCloudManager::sortedTakeVideoIds(const QList<McTake*>& takes) {
    QStringList ids;
    auto add = [&](bool calib) {
        for (const McTake* take : takes) {
            if (!take || isCalibTake(take) != calib)
                continue;
            for (const QString& id : take->getVideoIds())
                if (!ids.contains(id))
                    ids << id;
        }
    };
    add(true);
    add(false);
    return ids;
}

void McTakeRunsCloudManager::processTakes(const QList<McTake*>& takes) {
    QList<McTake*> queued;
    for (McTake* take : takes) {
        if (!take)
            continue;
        queueTake(take);
        queued << take;
    }
    if (m_uploader)
        m_uploader->uploadVideos(sortedTakeVideoIds(queued));
    // Takes whose videos are already in the cloud can start in this same call; the others wait for
    // the uploader's signal.
    scheduleTakes();
}

void McTakeRunsCloudManager::queueTake(McTake* take) {
    const QString takeId = take->getTakeId();
    const QString status = take->getRunStatus();
    // Tested before initRunData(), which would otherwise set up a new record in the middle of a
    // run.
    if (m_jobs.contains(takeId) || status == RunStatus::RUNNING || status == RunStatus::QUEUED) {
        vorn::log::warning("Take {} is already running", takeId);
        return;
    }
    take->run()->initRunData(isCalibTake(take) ? RunType::ExtrinsicCloud : RunType::ActionCloud);
    // Fetched after initRunData(), since a pointer taken earlier might belong to the previous
    // record.
    BaseRunData* d = take->runData();
    d->setStatus(RunStatus::QUEUED);
    // Seconds with a fraction (1500 ms gives 1.5), so that takes queued within the same second
    // still sort by time.
    d->setQueuedTime(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    emit takeRunStatusChanged(takeId, RunStatus::QUEUED, 0, QStringLiteral("Is Queued"));
}

bool McTakeRunsCloudManager::allVideosUploaded(const McTake* take) const {
    McProject* p = project();
    if (!p)
        return false;
    const QStringList ids = take->getVideoIds();
    // The loop below would pass an empty list, and a take with nothing to process would be
    // started.
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        // A video the project does not know counts as not uploaded, which keeps the take waiting.
        McTakeVideo* video = p->getVideo(id);
        if (!video || !video->isCloudUploaded())
            return false;
    }
    return true;
}

void McTakeRunsCloudManager::scheduleTakes() {
    McProject* p = project();
    if (!p || !p->getIsCloudMode())
        return;
    auto ready = [&](bool calib) {
        QList<McTake*> out;
        for (McTake* take : p->getTakes()) {
            // The two kinds are tested separately, so a take that is neither calibration nor
            // action is in neither list. The m_jobs test keeps a take from being started twice.
            if ((calib ? !isCalibTake(take) : !isActionTake(take)) ||
                take->getRunStatus() != RunStatus::QUEUED || m_jobs.contains(take->getTakeId()) ||
                !allVideosUploaded(take))
                continue;
            out << take;
        }
        // Equal times keep the project's order.
        std::stable_sort(out.begin(), out.end(),
                         [](const McTake* a, const McTake* b) { return queuedTime(a) < queuedTime(b); });
        return out;
    };
    const QList<McTake*> calibs = ready(true);
    if (!calibs.isEmpty()) {
        // One calibration is started per pass, the one queued longest. A further one is considered
        // in the next pass, for example when this one ends.
        startNewTakeJob(calibs.first());
        return;
    }
    // Reached when no calibration can start now. One that is still waiting for its uploads holds
    // the action takes back just like a running one.
    for (McTake* take : p->getTakes())
        if (isCalibTake(take) &&
            (take->getRunStatus() == RunStatus::QUEUED || take->getRunStatus() == RunStatus::RUNNING))
            return; // action takes wait for the calibrations
    const QList<McTake*> actions = ready(false);
    // Limits the starts in one pass, not the jobs alive: with a limit of 2 and five takes ready,
    // two start now and the others are left for later passes.
    for (int i = 0; i < std::min<int>(kMaxActionJobsPerPass, int(actions.size())); ++i)
        startNewTakeJob(actions.at(i));
}

void McTakeRunsCloudManager::startNewTakeJob(McTake* take) {
    vorn::log::info("McTakeRunsCloudManager: Starting take run: tid = {}, tname = {}, ttype = {}",
                    take->getTakeId(), take->getTakeName(), take->getTakeType());
    // Made before the record is touched, because the record takes its run id from the job. When
    // this fails the take stays queued and a later pass tries again.
    McCloudTakeJob* job = createTakeJob(take);
    if (!job)
        return;
    take->saveRunSettings();
    BaseRunData* d = take->runData();
    const QString msg = QStringLiteral("Preparing to process take on cloud");
    d->setRunMode(TakeRunMode::Cloud);
    d->setRunId(job->getRunId());
    // Set before start(), so that the job's own updates come after it and a scheduling pass no
    // longer finds the take queued.
    d->updateStatusProgress(RunStatus::RUNNING, 0, msg);
    emit takeRunStatusChanged(take->getTakeId(), RunStatus::RUNNING, 0, msg);
    job->start(take);
}

McCloudTakeJob* McTakeRunsCloudManager::createTakeJob(McTake* take) {
    McProject* p = project();
    if (!p)
        return nullptr;
    // A run id is a second's time: within the same second the next second is taken, so that a new run
    // never lands in an earlier run's folder.
    QDateTime when = QDateTime::currentDateTime();
    QString runId;
    for (;;) {
        runId = QStringLiteral("run_") + when.toString(QStringLiteral("yyyyMMddHHmmss"));
        // This check may only name the folder, not make it; otherwise no id would ever be free.
        // addSecs() carries over, so a taken 235959 is followed by 000000 of the next day.
        if (!QFileInfo::exists(vorn::paths::takeCloudRunDir(p->getProjectId(), take->getTakeId(), runId)))
            break;
        when = when.addSecs(1);
    }
    QString runDir;
    try {
        // Here the folder is wanted for real. On failure no job has been made or entered in m_jobs
        // yet, so there is nothing to undo.
        runDir = vorn::getTakeCloudRunDir(p->getProjectId(), take->getTakeId(), runId);
    } catch (const std::exception& e) {
        vorn::log::error("Cannot make the cloud run folder of take {}: {}", take->getTakeId(), e.what());
        return nullptr;
    }
    McCloudTakeJob* job = nullptr;
    if (isActionTake(take))
        job = new McActionTakeCloudJob(take, runId, runDir, m_service, this);
    else
        job = new McCalibTakeCloudJob(take, runId, runDir, m_service, this);
    connect(job, &McCloudTakeJob::runStatusChanged, this, &McTakeRunsCloudManager::onJobStatus);
    connect(job, &McCloudTakeJob::runFinished, this, &McTakeRunsCloudManager::onJobFinished);
    // A job told to exit is no longer in the map; it still goes once its work has ended.
    connect(job, &McCloudTakeJob::runFinished, job, &QObject::deleteLater);
    // From here on the job's signals are accepted; onJobStatus() drops those of a job that is not
    // the one stored for its take.
    m_jobs.insert(take->getTakeId(), job);
    return job;
}

void McTakeRunsCloudManager::onJobStatus(const QString& takeId, const QString& status, int progress,
                                         const QString& msg) {
    // Null when the method is called directly, as for a failed upload or the abort of a queued
    // take. The steps that need a job are then skipped, while the status still goes out and
    // scheduling still follows.
    auto* job = qobject_cast<McCloudTakeJob*>(sender());
    if (job && m_jobs.value(takeId) != job)
        return; // a job told to exit, or an earlier run's
    McTake* take = vorn::activeProjectTake(takeId);
    // The results are announced before the COMPLETED status, so directly connected listeners have
    // the calibration or run folder by the time they hear of the end.
    if (job && take && status == RunStatus::COMPLETED) {
        const QString runDir = job->getRunDir();
        if (isCalibTake(take)) {
            if (McCalibSet* set = McCalibSet::loadDir(runDir, this)) {
                // Null when the record is not of the cloud calibration kind; the volume id is then
                // left empty.
                const ExtrinsicCloudRunData* e = take->run()->asExtrinsicCloudData();
                set->setCloudVolumeId(e ? e->getCloudCalibVolumeId() : QString());
                set->setSourceTakeId(takeId);
                set->setSourceTakeRunId(take->runData() ? take->runData()->getRunId() : QString());
                emit extrinsicCalibRunCompleted(runDir, set);
            } else {
                vorn::log::error("Failed to load calibration data from {}", runDir);
            }
        } else {
            emit actionRunCompleted(takeId, runDir);
        }
    }
    const bool ended =
        status == RunStatus::COMPLETED || status == RunStatus::FAILED || status == RunStatus::ABORTED;
    // Before the status goes out: the runs front lets the take's lock go only once no job is left for it,
    // and scheduling must not count it. The job object goes after its end handler.
    if (ended && job)
        m_jobs.remove(takeId);
    emit takeRunStatusChanged(takeId, status, progress, msg);
    // An ended take can clear the way for others: once the last calibration is through, the
    // waiting action takes may start.
    if (ended)
        scheduleTakes();
}

void McTakeRunsCloudManager::onJobFinished(const QString& takeId) {
    auto* job = qobject_cast<McCloudTakeJob*>(sender());
    // onJobStatus() may have removed the job already, and a newer job may stand under the same
    // take id; that one must stay.
    if (m_jobs.value(takeId) == job)
        m_jobs.remove(takeId);
}

void McTakeRunsCloudManager::handleVideoUploadCompleted(const QString& videoId, bool success,
                                                        const QString& cloudFileId, const QString& error) {
    Q_UNUSED(videoId)
    Q_UNUSED(cloudFileId)
    Q_UNUSED(error)
    if (success) {
        scheduleTakes();
        return;
    }
    vorn::log::info("McTakeRunsCloudManager: trying to stop takes with failed uploads: {}",
                    QDateTime::currentDateTime().toString(Qt::ISODate));
    McProject* p = project();
    if (!p)
        return;
    // The failed video is not looked up by its id; each queued take is judged by the upload states
    // of its own videos.
    for (McTake* take : p->getTakesByStatus(RunStatus::QUEUED)) {
        bool pending = false;
        bool failed = false;
        for (const QString& id : take->getVideoIds()) {
            McTakeVideo* video = p->getVideo(id);
            if (!video)
                continue;
            pending |= video->getUploadStatus() == UploadStatus::Queued ||
                       video->getUploadStatus() == UploadStatus::Uploading;
            failed |= video->getUploadStatus() == UploadStatus::Failed;
        }
        // A take fails here once at least one of its videos has failed and none is queued or
        // uploading. One failed and one uploaded video fail it; one failed and one still uploading
        // do not.
        if (pending || !failed)
            continue;
        BaseRunData* d = take->runData();
        // onJobStatus() sends signals but does not write the record, so status and code are stored
        // first. The code is what lets restoreTakeJobs() queue the take again.
        d->setStatus(RunStatus::FAILED);
        d->setErrorCode(UploadFailedCode);
        onJobStatus(take->getTakeId(), RunStatus::FAILED, 100,
                    QStringLiteral("Take run failed due to failed video upload"));
    }
}

void McTakeRunsCloudManager::stopTakeUploads(const McTake* take) {
    if (m_uploader && take)
        m_uploader->stopUploads(take->getVideoIds());
}

void McTakeRunsCloudManager::abortTake(const QString& takeId) {
    McTake* take = vorn::activeProjectTake(takeId);
    if (!take) {
        vorn::log::warning("Take {} not found in cloud job manager", takeId);
        return;
    }
    if (McCloudTakeJob* job = m_jobs.value(takeId)) {
        // The job gives the final status later through onJobStatus(), so for now the take is
        // ABORTING. A queued take has no job to wait for and becomes ABORTED right away in the
        // other branch.
        job->requestAbort();
        if (BaseRunData* d = take->runData())
            d->setStatus(RunStatus::ABORTING);
        emit takeRunStatusChanged(takeId, RunStatus::ABORTING, 100, QString());
    } else if (take->getRunStatus() == RunStatus::QUEUED) {
        if (BaseRunData* d = take->runData())
            d->setStatus(RunStatus::ABORTED);
        // Also starts a scheduling pass, so action takes that were held back by this calibration
        // can move on.
        onJobStatus(takeId, RunStatus::ABORTED, 100, QStringLiteral("Take run aborted"));
    }
    stopTakeUploads(take);
}

void McTakeRunsCloudManager::abortAllTakes() {
    McProject* p = project();
    // The ids are collected before the first abort, because abortTake() changes statuses and can
    // start other takes through scheduling. A take started that way is already in the list and is
    // then aborted through its job.
    QStringList ids = m_jobs.keys();
    if (p)
        for (McTake* take : p->getTakesByStatus(RunStatus::QUEUED))
            if (!ids.contains(take->getTakeId()))
                ids << take->getTakeId();
    for (const QString& id : std::as_const(ids))
        abortTake(id);
}

// Leaves the statuses in the run records as they are, so that restoreTakeJobs() can pick the takes
// up when the service is back.
void McTakeRunsCloudManager::exitAllTakeJobs() {
    vorn::log::info("McTakeRunsCloudManager: exitAllTakeJobs started");
    for (McCloudTakeJob* job : std::as_const(m_jobs))
        job->requestExit();
    // With the map empty, late signals from these jobs are ignored. The objects delete themselves
    // on runFinished.
    m_jobs.clear();
    if (m_uploader)
        m_uploader->stopUploads({});
    vorn::log::info("McTakeRunsCloudManager: exitAllTakeJobs done");
}

bool McTakeRunsCloudManager::hasActiveTakes() const {
    McProject* p = project();
    // Takes still waiting for an upload or a calibration count as active, though they have no job
    // yet.
    return !m_jobs.isEmpty() || (p && !p->getTakesByStatus(RunStatus::QUEUED).isEmpty());
}

ValidTakeResult McTakeRunsCloudManager::isTakeValidForProcessing(McTake* take) const {
    return checkTakeForRun(take, &McCalibTakeCloudJob::checkValidForRun,
                           &McActionTakeCloudJob::checkValidForRun, QStringLiteral("Invalid take type: "));
}

void McTakeRunsCloudManager::checkTakesValidForProcessing(const QList<McTake*>& takes) const {
    McProject* p = project();
    QStringList paths;
    for (const McTake* take : takes) {
        if (!take || !p)
            continue;
        for (const QString& id : take->getVideoIds())
            if (McTakeVideo* video = p->getVideo(id))
                paths << video->getVideoPath();
    }
    // Leaves 100 MB of headroom: if the videos need 900 MB, exactly 1000 MB free passes and 999.9
    // MB throws.
    const double required = vorn::calcRequiredDiskSpaceMb(paths) + 100.0;
    const double free = vorn::calcFreeDiskSpaceMb(vorn::getProjectsDir());
    if (required > free)
        throw vorn::errors::VornError(
            vorn::errors::VnDesktopErrorCode::VN_080_001_0006(), vorn::errors::Info(),
            fmt::format("Not enough disk space available.Require at least {:.1f} MB. Free space: {:.1f} MB.",
                        required, free));
}
