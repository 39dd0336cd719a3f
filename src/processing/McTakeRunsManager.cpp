/*
 * Gives the application one entry point for processing takes and passes each request to the local
 * or the cloud manager, chosen anew from the active project's mode. Before takes are handed over
 * for a run or a refresh, their folders are locked against other processes, and m_runLocks
 * remembers what was locked. Statuses come back from both managers through one slot, which lets
 * the lock go at the end of a run, updates the take's record and then passes the status on.
 * Results and service changes are relayed unchanged.
 */
#include "McTakeRunsManager.h"

#include "ActiveProject.h"
#include "BaseRunData.h"
#include "FileLock.h"
#include "Log.h"
#include "McTake.h"
#include "McTakeRunsCloudManager.h"
#include "McTakeRunsLocalManager.h"
#include "RunErrors.h"
#include "RunStatus.h"
#include "TakeType.h"
#include "UnavailableTakeJobsManager.h"
#include "VornError.h"

#include <QCoreApplication>

// Created on the first call and owned by the application object, so it should be called only while
// that object exists: the static pointer is not reset when the application deletes its children.
McTakeRunsManager* McTakeRunsManager::Instance() {
    static McTakeRunsManager* instance = new McTakeRunsManager(
        QCoreApplication::instance(), new McTakeRunsLocalManager(), new McTakeRunsCloudManager());
    return instance;
}

McTakeRunsManager::McTakeRunsManager(QObject* parent, IMcTakeJobsManager* localManager,
                                     IMcTakeJobsManager* cloudManager)
    : QObject(parent) {
    // Local first, then cloud.
    m_local = localManager ? localManager
                           : new UnavailableTakeJobsManager(
                                 QStringLiteral("Local"), UnavailableTakeJobsManager::localWarningMessage());
    m_local->setParent(this);
    m_cloud = cloudManager ? cloudManager
                           : new UnavailableTakeJobsManager(
                                 QStringLiteral("Cloud"), UnavailableTakeJobsManager::cloudWarningMessage());
    m_cloud->setParent(this);
    connectManager(m_local);
    connectManager(m_cloud);
}

// Both managers stay connected whatever the project's mode is. Only the status goes through a slot
// here, because the lock and the run record depend on it; the other signals are forwarded
// directly.
void McTakeRunsManager::connectManager(IMcTakeJobsManager* manager) {
    connect(manager, &IMcTakeJobsManager::takeRunStatusChanged, this,
            &McTakeRunsManager::onTakeRunStatusChanged);
    connect(manager, &IMcTakeJobsManager::extrinsicCalibRunCompleted, this,
            &McTakeRunsManager::extrinsicCalibRunCompleted);
    connect(manager, &IMcTakeJobsManager::actionRunCompleted, this, &McTakeRunsManager::actionRunCompleted);
    connect(manager, &IMcTakeJobsManager::serviceIsAvailableChanged, this,
            &McTakeRunsManager::serviceIsAvailableChanged);
}

bool McTakeRunsManager::isCloudRunMode() const {
    return vorn::activeProjectIsCloudMode();
}

// Asked again on each use and not stored, so a change of the project's mode takes effect with the
// next call.
IMcTakeJobsManager* McTakeRunsManager::modeManager() const {
    return isCloudRunMode() ? m_cloud : m_local;
}

void McTakeRunsManager::initialize() {
    m_local->initialize();
    m_cloud->initialize();
}

// Only the manager of the project's mode reloads; the other is left as it was.
void McTakeRunsManager::onInitActiveProject() {
    modeManager()->reload();
    // The project may have switched the mode: the property follows the other manager now.
    emit serviceIsAvailableChanged();
}

bool McTakeRunsManager::getServiceIsAvailable() const {
    return modeManager()->getServiceIsAvailable();
}

QString McTakeRunsManager::getServiceWarningMessage() const {
    return modeManager()->getWarningMessage();
}

bool McTakeRunsManager::hasActiveTakes() const {
    return modeManager()->hasActiveTakes();
}

// Keeps one calibration take, the first not completed, and puts it ahead of the action takes.
// Queued and running takes are removed only afterwards, so they still use up the calibration
// place: with calibration A queued, calibration B failed and action C failed, the result is C
// alone.
QList<McTake*> McTakeRunsManager::selectIncompleteTakes(const QList<McTake*>& takes) {
    QList<McTake*> calib;
    QList<McTake*> actions;
    for (McTake* take : takes) {
        if (!take || take->getRunStatus() == RunStatus::COMPLETED)
            continue;
        if (take->getTakeType() == takeTypeValue(TakeType::Extrinsic)) {
            if (calib.isEmpty())
                calib << take;
        } else if (take->getTakeType() == takeTypeValue(TakeType::Action)) {
            actions << take;
        }
    }
    QList<McTake*> out;
    for (McTake* take : calib + actions) {
        const QString status = take->getRunStatus();
        if (status != RunStatus::QUEUED && status != RunStatus::RUNNING)
            out << take;
    }
    return out;
}

QVariantList McTakeRunsManager::getIncompleteTakes() const {
    QVariantList out;
    for (McTake* take : selectIncompleteTakes(vorn::activeProjectTakes()))
        out << QVariant::fromValue(take);
    return out;
}

// A refresh takes the same lock as a new run, so a take that another process holds is not touched.
void McTakeRunsManager::refreshTakeRun(const QString& takeId) {
    McTake* take = vorn::activeProjectTake(takeId);
    if (!take) {
        vorn::log::warning("Take {} not found in project", takeId);
        return;
    }
    const QList<McTake*> kept = lockForRun({take});
    if (!kept.isEmpty())
        modeManager()->refreshTakeJobsOutputs(kept);
}

QVariantMap McTakeRunsManager::isTakeValidForProcessing(const QString& takeId) const {
    McTake* take = vorn::activeProjectTake(takeId);
    if (!take) {
        vorn::log::warning("Take {} not found in project", takeId);
        return ValidTakeResult::invalid(QStringLiteral("Take %1 not found in project").arg(takeId))
            .toVariantMap();
    }
    return modeManager()->isTakeValidForProcessing(take).toVariantMap();
}

// Reads the "msg" entry of the map, so it depends on the key that ValidTakeResult::toVariantMap()
// uses.
QString McTakeRunsManager::getTakeProcessWarningMessage(const QString& takeId) const {
    return isTakeValidForProcessing(takeId).value(QStringLiteral("msg")).toString();
}

// Entries that hold no McTake, null ones included, are dropped without a message, so the result
// can be shorter than the input.
QList<McTake*> McTakeRunsManager::takesFromVariants(const QVariantList& takes) {
    QList<McTake*> out;
    for (const QVariant& v : takes)
        if (auto* take = qobject_cast<McTake*>(v.value<QObject*>()))
            out << take;
    return out;
}

// The managers' check returns nothing and reports a problem by throwing, so reaching the end means
// valid. The local manager's check is empty, which makes the answer valid in local mode. Handlers
// are tried in order, so the specific ones must stay above std::exception to get their own message
// text through.
QVariantMap McTakeRunsManager::checkTakesValidForProcessing(const QVariantList& takes) const {
    try {
        modeManager()->checkTakesValidForProcessing(takesFromVariants(takes));
    } catch (const vorn::errors::VornError& e) {
        vorn::log::error("checkTakesValiForProcessing: {}", e.what());
        return ValidTakeResult::invalid(QString::fromStdString(e.message())).toVariantMap();
    } catch (const McTakeRunCheckError& e) {
        vorn::log::error("checkTakesValiForProcessing: {}", e.msg());
        return ValidTakeResult::invalid(e.msg()).toVariantMap();
    } catch (const std::exception& e) {
        vorn::log::error("checkTakesValiForProcessing: {}", e.what());
        return ValidTakeResult::invalid(QString::fromUtf8(e.what())).toVariantMap();
    }
    return ValidTakeResult{true, QString()}.toVariantMap();
}

// Returns the takes that may go on to the manager. A take that cannot be locked is logged and left
// out, and the others still proceed, so one blocked take does not stop a batch.
QList<McTake*> McTakeRunsManager::lockForRun(const QList<McTake*>& takes) {
    // Without the service nothing is queued, and no run would ever end to let the lock go.
    if (!modeManager()->getServiceIsAvailable())
        return takes;
    QList<McTake*> kept;
    for (McTake* take : takes) {
        if (!take)
            continue;
        const QString takeId = take->getTakeId();
        if (m_runLocks.contains(takeId)) {
            kept << take; // queued or running from here already: the manager says so itself
            continue;
        }
        // An empty result means that the lock is now ours; a value describes who has it. Failing
        // to lock at all comes as an exception and is caught per take.
        std::optional<vorn::LockHolder> holder;
        try {
            holder = vorn::TakeLocks::acquire(take->takeDir());
        } catch (const std::exception& e) {
            vorn::log::error("Take {} not processed: cannot lock it: {}", takeId, e.what());
            continue;
        }
        if (holder) {
            vorn::log::warning("Take {} not processed: it is locked by {}", takeId, holder->describe());
            continue;
        }
        // The folder is stored with the id so that the lock can be released later even when the
        // take is no longer found in the active project.
        m_runLocks.insert(takeId, take->takeDir());
        kept << take;
    }
    return kept;
}

// Does nothing for a take without a remembered lock, so repeated end statuses do no harm.
void McTakeRunsManager::releaseRunLock(const QString& takeId) {
    const auto it = m_runLocks.constFind(takeId);
    if (it == m_runLocks.constEnd())
        return;
    // A run that was only queued may still be starting; it keeps the lock until the manager forgets it.
    if (modeManager()->isJobRunning(takeId))
        return;
    // Released before the erase, since the iterator and the folder it refers to are no longer
    // valid afterwards.
    vorn::TakeLocks::release(it.value());
    m_runLocks.erase(it);
}

// When no take could be locked, the manager is not called at all.
void McTakeRunsManager::processTakes(const QVariantList& takes) {
    const QList<McTake*> kept = lockForRun(takesFromVariants(takes));
    if (!kept.isEmpty())
        modeManager()->processTakes(kept);
}

void McTakeRunsManager::processTake(McTake* take) {
    if (!take) {
        vorn::log::warning("processTake: no take given");
        return;
    }
    const QList<McTake*> kept = lockForRun({take});
    if (!kept.isEmpty())
        modeManager()->processTakes(kept);
}

// The lock is not touched here; it goes when the status reported by the manager reaches
// onTakeRunStatusChanged().
void McTakeRunsManager::abortTakeRun(const QString& takeId) {
    modeManager()->abortTake(takeId);
}

void McTakeRunsManager::abortAllTakes() {
    modeManager()->abortAllTakes();
}

void McTakeRunsManager::handleAppQuit() {
    modeManager()->exitAllTakeJobs();
}

void McTakeRunsManager::onTakeRunStatusChanged(const QString& takeId, const QString& status, int progress,
                                               const QString& msg) {
    // Comes before the take is looked up, so that a run ending after its project was closed still
    // lets its lock go.
    if (status == RunStatus::COMPLETED || status == RunStatus::FAILED || status == RunStatus::ABORTED)
        releaseRunLock(takeId);
    McTake* take = vorn::activeProjectTake(takeId);
    if (!take) {
        vorn::log::warning("Take {} not found in project", takeId);
        return;
    }
    // The record gets status, progress and message before the signal is passed on, so a listener
    // that reads the take finds the values it was just told.
    if (BaseRunData* data = take->runData())
        data->updateStatusProgress(status, progress, msg);
    vorn::log::info("McTakeRunsManager: takeId={}, status={}, progress={}, msg={}", takeId, status, progress,
                    msg);
    emit takeRunStatusChanged(takeId, status, progress, msg);
}
