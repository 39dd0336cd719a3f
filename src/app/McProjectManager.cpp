/*
 * Carries out what the user does with the active project's takes, actor profiles and calibrations,
 * and passes each result on twice: to the change sink for the list models and as a signal for
 * others. The project itself belongs to McContext and is fetched anew by each method, so the
 * methods cope with having none. m_activeTake is the one take loaded for editing. Run results
 * arrive from McTakeRunsManager once initialize() has connected it, and a timer picks up what
 * other processes did to the same project.
 */
#include "McProjectManager.h"

#include "BaseRunData.h"
#include "CamCalibData.h"
#include "Dates.h"
#include "DiagnosisGenWorker.h"
#include "FileIo.h"
#include "FileLock.h"
#include "FileUrls.h"
#include "JsonFile.h"
#include "Log.h"
#include "McActorProfile.h"
#include "McCalibSet.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectChangeSink.h"
#include "McTake.h"
#include "McTakeRunsManager.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "McZorozEditSession.h"
#include "Paths.h"
#include "TakeType.h"
#include "TakeVideosImportHelper.h"
#include "Versions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Takes carry their type as text, so the comparisons below use the text forms.
const QString ActionType = takeTypeValue(TakeType::Action);
const QString ExtrinsicType = takeTypeValue(TakeType::Extrinsic);
const QString IntrinsicType = takeTypeValue(TakeType::Intrinsic);

} // namespace

McProjectManager* McProjectManager::Instance() {
    static McProjectManager* instance = new McProjectManager(QCoreApplication::instance());
    return instance;
}

// m_views points at the do-nothing sink from the start, so the methods can call it without a null
// check.
McProjectManager::McProjectManager(QObject* parent)
    : QObject(parent)
    , m_noViews(std::make_unique<McProjectChangeSink>())
    , m_views(m_noViews.get()) {
    vorn::log::info("Creating McProjectManager");
    connect(McContext::Instance(), &McContext::activeProjectChanged, this,
            &McProjectManager::onActiveProjectChanged);
}

McProjectManager::~McProjectManager() = default;

// Null brings back the do-nothing sink. A sink passed in is kept as a bare pointer, so its owner
// has to call this with null before deleting it.
void McProjectManager::setViews(McProjectChangeSink* views) {
    m_views = views ? views : m_noViews.get();
}

McProjectChangeSink* McProjectManager::views() const {
    return m_views;
}

void McProjectManager::initialize() {
    vorn::log::info("Initializing McProjectManager");
    // A second call would create another timer and connect the run signals twice, so that each
    // completed run was handled two times.
    if (m_initialized)
        return;
    m_initialized = true;
    // Polled rather than watched: a change made on another host of a shared file system sends no
    // notification here.
    m_sharedStateTimer = new QTimer(this);
    // A lock or calibration change made elsewhere shows after about two seconds at most, plus the
    // time of the check.
    m_sharedStateTimer->setInterval(2000);
    connect(m_sharedStateTimer, &QTimer::timeout, this, &McProjectManager::checkSharedState);
    m_sharedStateTimer->start();
    McTakeRunsManager* runs = McTakeRunsManager::Instance();
    connect(runs, &McTakeRunsManager::extrinsicCalibRunCompleted, this,
            &McProjectManager::onExtrinsicCalibJobCompleted);
    connect(runs, &McTakeRunsManager::takeRunStatusChanged, this, &McProjectManager::onTakeRunStatusChanged);
    connect(runs, &McTakeRunsManager::actionRunCompleted, this, &McProjectManager::onActionTakeRunCompleted);
}

McProject* McProjectManager::getProject() const {
    return McContext::Instance()->getProject();
}

McCalibSet* McProjectManager::getActiveCalib() const {
    McProject* p = getProject();
    return p ? p->getActiveCalibration() : nullptr;
}

QObject* McProjectManager::actorProfilesModel() const {
    return m_views->actorProfilesModel();
}

// Has to run while the context still holds the project to be closed, since it asks for the active
// one.
void McProjectManager::onCloseActiveProject() {
    McProject* p = getProject();
    if (!p)
        return;
    vorn::log::info("Closing project {}", p->getProjectId());
    p->save();
    McTakeRunsManager::Instance()->onCloseActiveProject();
    if (p->getIsCloudMode())
        McCloudService::Instance()->deactivate();
}

// Counterpart of onCloseActiveProject: stamps the project as used, saves it, and then brings up
// its runs and, in cloud mode, the cloud service.
void McProjectManager::onInitActiveProject() {
    McProject* p = getProject();
    if (!p)
        return;
    p->setLastUsedTime(vorn::getCurrentDate());
    p->save();
    McTakeRunsManager::Instance()->onInitActiveProject();
    if (p->getIsCloudMode())
        McCloudService::Instance()->activate();
}

// Names the other process that holds the take's lock. The text is empty when the lock is free,
// when this process holds it, and when the take is unknown, so callers can read empty as "no one
// else".
QString McProjectManager::getTakeLockHolder(const QString& takeId) const {
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take)
        return {};
    const std::optional<vorn::LockHolder> holder =
        vorn::FileLock::holderOf(vorn::FileLock::takeLockPath(take->takeDir()));
    return holder && !holder->isThisProcess() ? holder->describe() : QString();
}

// Compares each take's lock with the holder remembered from the last check and reports the
// differences, then takes over shared project data that changed.
void McProjectManager::checkSharedState() {
    McProject* p = getProject();
    if (!p) {
        // Without a project nothing is remembered, so holders of a closed project cannot be
        // mistaken for those of the next.
        m_takeLockHolders.clear();
        return;
    }
    for (McTake* take : p->getTakes()) {
        const QString takeId = take->getTakeId();
        const QString holder = getTakeLockHolder(takeId);
        // A take with no entry reads as an empty holder, so a free take that was free before is
        // skipped. A lock passing straight from one process to another still counts as a change.
        if (holder == m_takeLockHolders.value(takeId))
            continue;
        const bool released = holder.isEmpty();
        if (released) {
            m_takeLockHolders.remove(takeId);
            // The other process has written the run's end into the record.
            try {
                // A record that cannot be read is logged and the loop goes on; the take must still
                // be shown as released.
                take->run()->tryLoad();
            } catch (const std::exception& e) {
                vorn::log::warning("Cannot read the run record of take {}: {}", takeId, e.what());
            }
            updateTakeValidForRun(take);
        } else {
            m_takeLockHolders.insert(takeId, holder);
        }
        vorn::log::info("Take {} {}", takeId,
                        released ? QStringLiteral("was released by another process")
                                 : QStringLiteral("is locked by ") + holder);
        m_views->takeLockChanged(takeId, holder);
        emit takeLockChanged(takeId, holder);
    }
    // The calibration decides which takes can run, so after a reload all of them are judged again
    // and the loaded take's videos are listed anew.
    if (p->reloadSharedState()) {
        for (McTake* t : p->getTakes())
            updateTakeValidForRun(t);
        if (m_activeTake)
            fillActiveTakeModels();
        emit activeCalibrationChanged(p->getActiveCalibration()->getCalibrationId());
    }
}

// Rebuilds everything the screens show for the new project. The loaded take is closed first, as it
// belongs to the previous project.
void McProjectManager::onActiveProjectChanged() {
    McProject* p = getProject();
    vorn::log::info("Context active project has been changed. {}", p ? p->getProjectId() : QString());
    closeTake();
    if (!p) {
        m_views->resetTakes({});
        resetTakeModels();
        m_views->resetActorProfiles({});
        return;
    }
    // Must come before the takes and profiles are read below.
    p->initialize();
    QStringList ids;
    QStringList others;
    // Extrinsic takes go to the top of the list, and both groups keep the project's order: action
    // A, extrinsic B, action C are listed as B, A, C.
    for (McTake* t : p->getTakes())
        (t->getTakeType() == ExtrinsicType ? ids : others) << t->getTakeId();
    m_views->resetTakes(ids + others);
    resetTakeModels();
    // Done after the rows exist, because a changed validity is sent to the take list as a change
    // of that row.
    for (McTake* t : p->getTakes())
        updateTakeValidForRun(t);
    m_views->resetActorProfiles(p->getActorProfileIds());
    // Takes that another process works on show so from the start.
    m_takeLockHolders.clear();
    // With the remembered holders cleared, each take locked elsewhere counts as newly locked and
    // is reported right away instead of at the next timer tick.
    checkSharedState();
}

void McProjectManager::resetTakeModels() {
    m_views->clearTakeVideos();
    m_views->clearCameraViews();
}

// Empties both models before filling them, so it can be called again after any change without
// doubling rows. With no take loaded they stay empty.
void McProjectManager::fillActiveTakeModels() {
    resetTakeModels();
    if (!m_activeTake)
        return;
    const TakeCameraVideos videos = McVideoManager::Instance()->getTakeCameraVideos(m_activeTake);
    QStringList cams;
    for (const auto& e : videos)
        cams << e.first;
    // Gives the rows a fixed order by camera id, whatever order the container has.
    std::sort(cams.begin(), cams.end());
    for (const QString& cam : cams) {
        // The id was collected from this same container, so the search finds it.
        McTakeVideo* video = *videos.find(cam);
        m_views->addTakeVideo(video->getVideoId());
        m_views->addCameraView(cam, video->getVideoId());
    }
}

// Makes the take the active one. Loading the take that is already active does nothing and emits
// nothing.
void McProjectManager::loadTake(const QString& takeId) {
    McProject* p = getProject();
    if (!p) {
        vorn::log::error("No active project to load take");
        return;
    }
    if (m_activeTake && m_activeTake->getTakeId() == takeId) {
        vorn::log::info("Take {} is already loaded", takeId);
        return;
    }
    McTake* take = p->getTake(takeId);
    if (!take) {
        vorn::log::error("Failed to load take {}. No take with Id found", takeId);
        return;
    }
    m_activeTake = take;
    // The models are filled before takeLoaded goes out, so slots find the new take's videos in
    // place.
    fillActiveTakeModels();
    m_views->resetActorProfiles(p->getActorProfileIds());
    vorn::log::info("Take loaded: {}", takeId);
    emit takeLoaded(takeId);
}

// Does not touch the models; onActiveProjectChanged empties them itself after calling this.
void McProjectManager::closeTake() {
    if (!m_activeTake) {
        m_activeTake = nullptr; // a take deleted under us leaves a null pointer, not a dangling one
        return;
    }
    // The id is copied before the pointer is cleared, and the pointer is cleared before the
    // signal, so slots already see no active take.
    const QString takeId = m_activeTake->getTakeId();
    m_activeTake = nullptr;
    emit takeClosed(takeId);
    vorn::log::info("Take closed: {}", takeId);
}

void McProjectManager::changeTakeType(const QString& takeType) {
    if (!m_activeTake) {
        vorn::log::error("No active take to change type: {}", takeType);
        return;
    }
    const QString takeId = m_activeTake->getTakeId();
    if (m_activeTake->getTakeType() == takeType) {
        vorn::log::info("Take: {}: Take type already set to {}", takeId, takeType);
        return;
    }
    m_activeTake->setTakeType(takeType);
    // What a take needs in order to run depends on its type, so the stored validity is worked out
    // again before the change is announced.
    updateTakeValidForRun(m_activeTake);
    emit takeTypeChanged(takeId, takeType);
    m_views->takeChanged(takeId);
    vorn::log::info("Take: {}: Take type changed to {}", takeId, takeType);
}

// Takes "takeType" and "takeName" from the map and returns the new take, or null when there is no
// project or the project could not create one. The project keeps the take; callers just borrow the
// pointer.
McTake* McProjectManager::createTake(const QVariantMap& takeParams) {
    McProject* p = getProject();
    if (!p) {
        vorn::log::error("No active project to create a take");
        return nullptr;
    }
    QString takeType = takeParams.value(QStringLiteral("takeType")).toString();
    // Used when the key is missing altogether: the first take of a project becomes extrinsic and
    // later ones action, since an action take needs the calibration an extrinsic one yields. An
    // empty type that was passed is handed on as it is.
    if (!takeParams.contains(QStringLiteral("takeType"))) {
        takeType = p->getNumTakes() == 0 ? ExtrinsicType : ActionType;
        vorn::log::error("No take type provided. Set Take Type to {}", takeType);
    }
    const QString takeName = takeParams.value(QStringLiteral("takeName")).toString();
    McTake* take = p->createTake(takeType, takeName);
    if (!take)
        return nullptr;
    // The row is added before the validity update, which may already send a change for it.
    m_views->addTake(take->getTakeId());
    updateTakeValidForRun(take);
    emit takeCreated(take->getTakeId());
    return take;
}

// Refuses a take that is loaded here, unknown, locked by another process or running. The checks go
// from the loaded take to the run status, and the last one refuses without a log line.
bool McProjectManager::isTakeValidToRemove(const QString& takeId) const {
    if (m_activeTake && m_activeTake->getTakeId() == takeId) {
        vorn::log::info("Cannot remove a take while its being loaded {}", takeId);
        return false;
    }
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take) {
        vorn::log::error("Failed to remove take {}. No take with Id found", takeId);
        return false;
    }
    // Another process is writing into the take's folder.
    if (const QString holder = getTakeLockHolder(takeId); !holder.isEmpty()) {
        vorn::log::info("Cannot remove take {} while {} processes it", takeId, holder);
        return false;
    }
    return take->getRunStatus() != QLatin1String("Running");
}

// The models and listeners are told after the project has removed the take, so a refusal leaves
// the row standing. There is no return value; callers find out with hasTake.
void McProjectManager::removeTake(const QString& takeId) {
    if (!isTakeValidToRemove(takeId))
        return;
    if (!getProject()->removeTake(takeId))
        return;
    m_views->removeTake(takeId);
    emit takeRemoved(takeId);
}

bool McProjectManager::hasTake(const QString& takeId) const {
    McProject* p = getProject();
    return p && p->getTake(takeId);
}

McTake* McProjectManager::getTake(const QVariant& takeId) const {
    // Accepts a string and nothing else: a number or an undefined value from QML is logged and
    // gives null instead of being converted to an id.
    if (takeId.typeId() != QMetaType::QString) {
        vorn::log::error("Invalid takeId type: {}", takeId.toString());
        return nullptr;
    }
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId.toString()) : nullptr;
    if (!take)
        vorn::log::error("No take found with ID: {}", takeId.toString());
    return take;
}

// An intrinsic take can run without any calibration. The other two types need an active set that
// covers all their cameras, and unknown types cannot run.
bool McProjectManager::isTakeValidForRun(const QString& takeId) const {
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take)
        return false;
    const QString type = take->getTakeType();
    if (type == IntrinsicType)
        return true;
    if (type != ActionType && type != ExtrinsicType)
        return false;
    McCalibSet* set = p->getActiveCalibration();
    if (!set)
        return false;
    const QStringList cams = take->getCamIds();
    // Action takes need hasRt for each camera, extrinsic ones just hasK. If camera A has both and
    // camera B has K alone, the action take is refused and the extrinsic one accepted. A take
    // without cameras passes, as all_of is true for an empty list.
    return std::all_of(cams.begin(), cams.end(), [&](const QString& cam) {
        const McCalib* c = set->getCalibration(cam);
        return c && (type == ActionType ? c->hasRt() : c->hasK());
    });
}

// Stores the validity and refreshes the row only when it differs, so calling this for all takes
// after a calibration change redraws just those affected.
void McProjectManager::updateTakeValidForRun(McTake* take) {
    if (!take)
        return;
    const bool valid = isTakeValidForRun(take->getTakeId());
    if (valid == take->getIsValidForRun())
        return;
    take->setIsValidForRun(valid);
    m_views->takeChanged(take->getTakeId());
}

void McProjectManager::importTakeVideos(const QStringList& videoSourcePaths) {
    McProject* p = getProject();
    if (!m_activeTake || !p) {
        vorn::log::error("No active take to add videos");
        return;
    }
    QStringList paths;
    for (const QString& s : videoSourcePaths)
        paths << vorn::file_url_to_local_path(s);
    // The helper is given the take's id rather than its pointer, so the import is tied to the take
    // that was active at the start.
    auto* helper = new TakeVideosImportHelper(this, p, m_activeTake->getTakeId(), paths);
    helper->start();
}

// Writes the run's state into the take first and refreshes the row second, so the row shows the
// new values.
void McProjectManager::onTakeRunStatusChanged(const QString& takeId, const QString& status, int progress,
                                              const QString& msg) {
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take) {
        vorn::log::error("Failed to update run status for take {}. No take with Id found", takeId);
        return;
    }
    take->updateRunStatus(QString(), status, progress, msg);
    m_views->takeChanged(takeId);
}

// Stores the finished calibration in the project, then updates what depends on it. The set names
// the take it came from, and without that take nothing is stored.
void McProjectManager::onExtrinsicCalibJobCompleted(const QString& calibOutDir, McCalibSet* calibSet) {
    vorn::log::info("New extrinsic calibration completed from take: {}", calibOutDir);
    McProject* p = getProject();
    if (!p || !calibSet)
        return;
    McTake* take = p->getTake(calibSet->getSourceTakeId());
    if (!take)
        return;
    QString calibId;
    try {
        // On an exception the method returns before the cleanup at its end, so the run's output
        // directory is not cleaned up and no one is told of a new calibration.
        calibId = p->saveNewCalibTakeJobResult(take, calibOutDir, calibSet);
    } catch (const std::exception& e) {
        vorn::log::error("Failed to store the calibration of take {}: {}", take->getTakeId(), e.what());
        return;
    }
    // A new calibration can make takes of any camera setup ready to run, not just the one it came
    // from.
    for (McTake* t : p->getTakes())
        updateTakeValidForRun(t);
    if (take == m_activeTake) {
        emit activeTakeResultChanged(take->getTakeId());
        fillActiveTakeModels();
    }
    emit activeCalibrationChanged(calibId);
    // Comes last, after the result was stored from this directory.
    McTake::cleanUpResultDir(calibOutDir, ExtrinsicType);
}

void McProjectManager::onActionTakeRunCompleted(const QString& takeId, const QString& runOutputDir) {
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take) {
        vorn::log::error("Failed to update run status for take {}. No take with Id found", takeId);
        return;
    }
    // Stored before the signals, so that slots and the refilled models read the new result.
    p->saveActionTakeJobResult(take, runOutputDir);
    // A run of a take linked to an actor profile also refreshes that profile's row; an empty id
    // means there is no link.
    const QString profileId = take->getSettingsAction()->getLinkedActorProfileId();
    if (!profileId.isEmpty()) {
        m_views->actorProfileChanged(profileId);
        emit actorProfileChanged(profileId);
    }
    if (take == m_activeTake) {
        emit activeTakeResultChanged(takeId);
        fillActiveTakeModels();
    }
    McTake::cleanUpResultDir(runOutputDir, ActionType);
}

QString McProjectManager::createActorProfile(const QString& profileName) {
    McProject* p = getProject();
    if (!p) {
        vorn::log::error("No active project to create an actor profile");
        return {};
    }
    // The name is made unique within the project first, so the profile may end up with another
    // name than the one asked for. The returned id is what identifies it.
    const QString id = p->createActorProfile(p->getActorProfileUniqueName(profileName));
    m_views->addActorProfile(id);
    emit actorProfileCreated(id);
    return id;
}

void McProjectManager::updateActorProfileName(const QString& actorProfileId, const QString& newName) {
    McProject* p = getProject();
    // Nothing is announced unless the project accepted the new name.
    if (p && p->updateActorProfileName(actorProfileId, newName)) {
        emit actorProfileChanged(actorProfileId);
        m_views->actorProfileChanged(actorProfileId);
    }
}

// False means that there is no project or that it did not delete the profile; the row then stays.
bool McProjectManager::deleteActorProfile(const QString& actorProfileId) {
    McProject* p = getProject();
    if (!p || !p->deleteActorProfile(actorProfileId))
        return false;
    m_views->removeActorProfile(actorProfileId);
    emit actorProfileDeleted(actorProfileId);
    return true;
}

// A camera without a calibration, a project without an active set and no project at all read the
// same: the "empty" status text.
QString McProjectManager::getCalibStatus(const QString& cameraId) const {
    McCalibSet* set = getActiveCalib();
    const McCalib* calib = set ? set->getCalibration(cameraId) : nullptr;
    return calib ? calib->calibStatus() : calibStatusText(CalibStatus::Empty);
}

// Setting the current value emits nothing, which stops two-way bindings from calling each other in
// circles.
void McProjectManager::setDrawBBoxTrackCfgId(int id) {
    if (id == m_drawBBoxTrackCfgId)
        return;
    m_drawBBoxTrackCfgId = id;
    emit drawBBoxTrackCfgIdChanged(id);
}

int McProjectManager::getMaxActorLimit() const {
    bool ok = false;
    // Spaces around the number are ignored: " 4 " gives 4, while an unset variable or a text such
    // as "four" gives the default of 10.
    const int n = qEnvironmentVariable("MAX_ACTOR_LIMIT").trimmed().toInt(&ok);
    return ok ? n : 10;
}

// Being set is enough and the value is not read, so ENABLE_LARGE_CAPTURE_AREA=0 turns the option
// on as well.
bool McProjectManager::isSupportLargeCaptureAreaSize() const {
    return qEnvironmentVariableIsSet("ENABLE_LARGE_CAPTURE_AREA");
}

// Puts application, camera and cloud details ahead of the take's own summary and returns them as
// JSON text. An empty text means the take was not found, which both the export and the clipboard
// copy test for.
QString McProjectManager::getTakeDiagnosticInfo(const QString& takeId) const {
    McProject* p = getProject();
    McTake* take = p ? p->getTake(takeId) : nullptr;
    if (!take) {
        vorn::log::error("Failed to get take diagnostic file name. No take with Id found");
        return {};
    }
    Json summary = Json::object();
    summary["VornProVersion"] = vorn::getAppVersion().toStdString();
    summary["ApiSdkVersion"] = vorn::getApiSdkVersion().toStdString();
    summary["CameraModel"] = p->getCameraType().toStdString();
    summary["CloudClientId"] =
        p->getIsCloudMode() ? McCloudService::Instance()->clientId().toStdString() : std::string("N/A");
    const Json own = take->getDiagnosticSummaryInfo();
    // Merged key by key at the top level; a key the take shares with the entries above replaces
    // their value in place.
    for (auto it = own.begin(); it != own.end(); ++it)
        summary[it.key()] = it.value();
    return QString::fromStdString(vorn::formats::dumpJson(summary, 4));
}

QString McProjectManager::exportTakeDiagnosticFile(const QString& takeId, const QString& outDirUri) const {
    const QString text = getTakeDiagnosticInfo(takeId);
    if (text.isEmpty())
        return {};
    // The project and take exist here, since the text would have been empty without them.
    McTake* take = getProject()->getTake(takeId);
    const QString dir = vorn::file_url_to_local_path(outDirUri);
    // A take named "walk" gives take_walk_diagnostic_info_ followed by fourteen digits of local
    // time, so exports made in different seconds do not share a name.
    const QString path = QDir(dir).filePath(
        QStringLiteral("take_") + take->getTakeName() + QStringLiteral("_diagnostic_info_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".json"));
    try {
        vorn::formats::writeFileAtomically(QFile::encodeName(path).toStdString(), text.toStdString());
    } catch (const std::exception& e) {
        vorn::log::error("Failed to write the take diagnostic file {}: {}", path, e.what());
        return {};
    }
    return path;
}

// Shares the text of the exported file. The clipboard belongs to QGuiApplication, so under a plain
// QCoreApplication the method logs and stops.
void McProjectManager::copyTakeInfoToClipboard(const QString& takeId) const {
    const QString text = getTakeDiagnosticInfo(takeId);
    if (text.isEmpty()) {
        vorn::log::error("Failed to get take diagnostic info for {}", takeId);
        return;
    }
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        vorn::log::error("No clipboard without a display");
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    vorn::log::info("Copied take info to clipboard");
}

// Runs one generation at a time on the thread pool. Refusals are sent through
// diagnosisGenCompleted too, so a caller waiting for that signal gets its answer in those cases as
// well.
void McProjectManager::generateDiagnosticData(const QString& takeId, const QString& outputDirUri,
                                              bool withVideos) {
    McProject* project = getProject();
    if (!project) {
        vorn::log::warning("No active project. No diagnostic data generated");
        emit diagnosisGenCompleted(false, QString(),
                                   QStringLiteral("No active project. No diagnostic data generated"));
        return;
    }
    if (m_diagnosis) {
        vorn::log::warning("Diagnostic data generation already in progress");
        emit diagnosisGenCompleted(false, QString(),
                                   QStringLiteral("Diagnostic data generation already in progress"));
        return;
    }
    // Lives on the manager's thread and relays the worker's signals. While m_diagnosis points to
    // it, a generation counts as running.
    auto* signalsObject = new DiagnosisGenSignals(this);
    m_diagnosis = signalsObject;
    connect(signalsObject, &DiagnosisGenSignals::progressUpdated, this,
            &McProjectManager::diagnosisGenProgressUpdated);
    connect(signalsObject, &DiagnosisGenSignals::completed, this,
            [this, signalsObject](bool success, const QString& filePath, const QString& error) {
                // Cleared before the completion is passed on, so a slot may start the next
                // generation straight away.
                if (m_diagnosis == signalsObject)
                    m_diagnosis = nullptr;
                // Deleted later, not now: this code runs inside one of the object's own signals.
                signalsObject->deleteLater();
                vorn::log::info("Diagnostic data generation completed: success={}, filePath={}, error={}",
                                success, filePath, error);
                emit diagnosisGenCompleted(success, filePath, error);
            });
    vorn::log::info("Started diagnostic data generation: withVideos={}", withVideos);
    // The worker receives ids and a path instead of the project object, which stays on this
    // thread.
    QThreadPool::globalInstance()->start(
        new DiagnosisGenWorker(project->getProjectId(), takeId.isEmpty() ? QString() : takeId, withVideos,
                               vorn::file_url_to_local_path(outputDirUri), signalsObject));
}

// Opens the take's latest run data in an editor session. There is one session for the whole
// manager, held in m_editSession until it reports "FINISHED" or fails to start.
void McProjectManager::startEditSession(const QString& takeId) {
    if (m_editSession) {
        vorn::log::warning("An edit session is already active.");
        return;
    }
    McProject* project = getProject();
    McTake* take = project ? project->getTake(takeId) : nullptr;
    if (!take) {
        vorn::log::error("No take found with ID: {}", takeId);
        return;
    }
    try {
        // An editor session works on the output of a run, so a take without one is turned into an
        // error that the catch below logs.
        const QString runId = take->runData() ? take->runData()->getRunId() : QString();
        if (runId.isEmpty())
            throw std::runtime_error("the take has no run");
        const QString runDir = vorn::paths::takeLocalRunDir(project->getProjectId(), takeId, runId);
        auto* session = new McZorozEditSession(project->getProjectId(), takeId, this);
        // Set before the process starts, so that the status handler and the catch block find the
        // session if something happens during the start.
        m_editSession = session;
        connect(session, &McZorozEditSession::sessionStatusChanged, this,
                &McProjectManager::onZorozEditSessionStatusChanged);
        session->startProcess(SessionParams{runDir});
    } catch (const std::exception& e) {
        vorn::log::error("Failed to start edit session: {}", e.what());
        // Null when the failure came before the session was made. Otherwise it is disconnected
        // first, so late status changes do not reach the manager, and it is left to delete itself
        // when it has ended.
        if (m_editSession) {
            m_editSession->disconnect(this);
            m_editSession->deleteWhenEnded();
            m_editSession = nullptr;
            m_views->editSessionChanged(QString(), QString());
        }
    }
}

void McProjectManager::onZorozEditSessionStatusChanged(const QString& takeId, const QString& status) {
    // Views get the final "FINISHED" as well, before the two empty values below tell them that no
    // session is active.
    m_views->editSessionChanged(takeId, status);
    if (status != QLatin1String("FINISHED"))
        return;
    // A finished session is never reused: the next edit makes a new one.
    if (auto* session = qobject_cast<McZorozEditSession*>(sender())) {
        session->disconnect(this);
        session->deleteWhenEnded();
    }
    // From here startEditSession accepts a new take.
    m_editSession = nullptr;
    m_views->editSessionChanged(QString(), QString());
}

// Reads a calibration from a folder and stores it in the project as a set of its own. Until
// addNewCalibration takes the set over, this method has to delete it on failure.
void McProjectManager::importCalibration(const QString& calibUriDir) {
    McProject* p = getProject();
    if (!p) {
        vorn::log::warning("No active project to import calibration");
        return;
    }
    const QString folder = vorn::file_url_to_local_path(calibUriDir);
    McCalibSet* set = importCalibrationFromUri(folder, p);
    if (!set) {
        vorn::log::error(
            "Failed to import calibration from {}. The folder holds no readable calibration file", folder);
        return;
    }
    // An id and a folder of its own, as a calibration run's set gets, so that it is there after a restart.
    const QString calibId = p->genUniqueCalibId();
    try {
        // The folder is named after the new id, and both have to be assigned before save() writes
        // the set.
        set->setFolder(p->getProjectDir() + QStringLiteral("/calibs/") + calibId);
        set->setCalibrationId(calibId);
        set->save();
    } catch (const std::exception& e) {
        vorn::log::error("Failed to import calibration from {}. {}", folder, e.what());
        // Removes whatever was written before the failure, so no half-stored set remains in the
        // project's calibs folder.
        QDir(p->getProjectDir() + QStringLiteral("/calibs/") + calibId).removeRecursively();
        delete set;
        return;
    }
    p->addNewCalibration(set);
    // Runs after the set was added, because validity is judged against the project's active
    // calibration.
    for (McTake* t : p->getTakes())
        updateTakeValidForRun(t);
    emit activeCalibrationChanged(calibId);
    p->save();
}
