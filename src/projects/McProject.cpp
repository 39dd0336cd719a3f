/*
 * Ties a project's takes, calibration sets, actor profiles, video checks and model lists together
 * behind one QObject. Construction with project data makes the folders, loads profiles and
 * calibrations and activates the stored set; initialize then loads videos and takes. Takes are
 * kept here in m_takes, while the other areas are passed on to the object that does the work.
 * m_data is this process's view of the project and m_fileData what it last saw in the file; save
 * and reloadSharedState use the pair to share that file with other processes.
 */
#include "McProject.h"

#include "FileLock.h"
#include "SharedProjectFile.h"

#include "ActionLocalRunData.h"
#include "CameraModels.h"
#include "Dates.h"
#include "FileOps.h"
#include "GuiThread.h"
#include "JsonFile.h"
#include "Log.h"
#include "McActorProfile.h"
#include "McBaseWorker.h"
#include "McCalibSet.h"
#include "McRunSubDirNames.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "TakeNameLinks.h"
#include "TakeType.h"
#include "UniqueName.h"
#include "VideoFileParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const QString ActionType = takeTypeValue(TakeType::Action);
const QString ExtrinsicType = takeTypeValue(TakeType::Extrinsic);

// find gives a pointer to the stored value, or null for an absent key; this reduces it to the
// plain pointer, so that callers have one null to check.
template <typename V> V* valueOf(const vorn::OrderedMap<QString, V*>& map, const QString& key) {
    V* const* p = map.find(key);
    return p ? *p : nullptr;
}

// The list is a copy in map order, so a caller can go through it while the map changes.
template <typename V> QList<V*> valuesOf(const vorn::OrderedMap<QString, V*>& map) {
    QList<V*> out;
    out.reserve(map.size());
    for (const auto& e : map)
        out.append(e.second);
    return out;
}

} // namespace

const QStringList& McProject::HiddenCloudModels() {
    return ProjectModelLists::HiddenCloudModels();
}

// A project without a folder: m_projectDir stays empty, and save, initialize, loadTakes,
// createTake and reloadSharedState test for that and return early. The stores and lists exist all
// the same, so the methods that pass calls on to them need no null check.
McProject::McProject(QObject* parent)
    : QObject(parent)
    , m_videoChecks(QString(), QString(), -1)
    , m_calibs(std::make_unique<CalibrationStore>(this, QString()))
    , m_actorProfiles(std::make_unique<ActorProfileStore>(this, QString()))
    , m_lists(new ProjectModelLists(false, nullptr, this)) {
    connectLists();
}

McProject::McProject(const McProjectData& data, const QString& projectDir, QObject* parent)
    : McProject(data, projectDir, McProjectServices(), parent) {}

// dirOf reads m_projectDir, so that member must be declared before m_calibs and m_actorProfiles:
// members are initialised in the order of their declaration, not in the order written here. The
// path is made absolute, so that a change of the working directory does not move the project.
McProject::McProject(const McProjectData& data, const QString& projectDir, const McProjectServices& services,
                     QObject* parent)
    : QObject(parent)
    , m_data(data)
    , m_fileData(data)
    , m_projectDir(QDir::cleanPath(QFileInfo(projectDir).absoluteFilePath()))
    , m_services(services)
    , m_videoChecks(data.projectId, data.cameraType, data.cameraNumber)
    , m_calibs(std::make_unique<CalibrationStore>(this, dirOf(CalibsDirName)))
    , m_actorProfiles(std::make_unique<ActorProfileStore>(this, dirOf(ActorProfilesDirName)))
    , m_lists(new ProjectModelLists(getIsCloudMode(), services.cloudAccount, this)) {
    connectLists();
    // The folders are made before the stores list them, and the calibration sets must be loaded
    // before the stored active one can be looked up.
    makeFolders();
    m_actorProfiles->load();
    m_calibs->load();
    activateStoredCalibration();
}

// Passes the signals of the lists on as the project's own, so that users of zorozModelMaps and
// rigMaps need to know only the project.
void McProject::connectLists() {
    connect(m_lists, &ProjectModelLists::zorozModelsUpdated, this, &McProject::zorozModelsUpdated);
    connect(m_lists, &ProjectModelLists::rigsUpdated, this, &McProject::rigsUpdated);
}

void McProject::makeFolders() {
    vorn::ensureDir(dirOf(CalibsDirName));
    vorn::ensureDir(dirOf(TakesDirName));
    vorn::ensureDir(dirOf(ActorProfilesDirName));
    // A write that was killed half-way leaves its temporary beside the file; nothing else would ever
    // remove it.
    vorn::removeAbandonedTemporaries(m_projectDir, true);
}

// A stored name without a loaded set is logged and stays in m_data. A set that is found goes
// through setActiveCalibration, so opening such a project also saves it.
void McProject::activateStoredCalibration() {
    if (!m_data.activeCalibName.isEmpty())
        setActiveCalibration(m_data.activeCalibName);
}

// Ends the project's life once no background task is running. m_released makes a second call do
// nothing, so the idle signal is connected once at most.
void McProject::releaseWhenIdle() {
    if (m_released)
        return;
    m_released = true;
    if (m_lists->tasksInFlight() == 0) {
        deleteLater();
        return;
    }
    vorn::log::info("Project {} is released once its {} background tasks have ended", m_data.projectId,
                    m_lists->tasksInFlight());
    // A deferred delete is needed here: the signal comes from m_lists, which belongs to this
    // project and must not be destroyed while it is still emitting.
    connect(m_lists, &ProjectModelLists::idle, this, &QObject::deleteLater);
}

McProject::~McProject() = default;

// A manager given at construction takes precedence; otherwise the shared instance serves.
McVideoManager* McProject::videoManager() const {
    return m_services.videoManager ? m_services.videoManager : McVideoManager::Instance();
}

McTakeVideo* McProject::getVideo(const QString& videoId) const {
    return videoManager()->getVideo(videoId);
}

QString McProject::dirOf(const char* name) const {
    return m_projectDir + QLatin1Char('/') + QString::fromLatin1(name);
}

// An unknown camera model gives an empty name.
QString McProject::getCameraDisplayName() const {
    const auto model = getCameraModel();
    return model ? model->displayName : QString();
}

bool McProject::isActiveValidCloudCalibration() const {
    const McCalibSet* active = m_calibs->active();
    return active && !active->getCloudVolumeId().isEmpty();
}

std::shared_ptr<const CameraModel> McProject::getCameraModel() const {
    return m_videoChecks.cameraModel();
}

bool McProject::isValidVideoResolution(int w, int h) const {
    return m_videoChecks.isValidResolution(w, h);
}

ParsedVideoMeta McProject::parseCameraId(const QString& videoPath) const {
    return m_videoChecks.parse(videoPath);
}

ParsedVideoMeta McProject::parseCameraIdFor(const QString& videoPath, const QString& cameraType,
                                            int cameraNumber) {
    return ProjectVideoChecks::parseFor(videoPath, cameraType, cameraNumber);
}

bool McProject::checkValidActionTakeTrackingData(const McTake* take) const {
    return m_videoChecks.hasValidTrackingData(take);
}

// Takes are not loaded by the constructor, so getTake finds nothing on disk until this has run.
void McProject::initialize() {
    if (m_projectDir.isEmpty())
        return;
    videoManager()->loadProjectVideos(m_data.projectId);
    loadTakes();
}

// Can be called again: it drops the current takes and builds new objects from disk, so take
// pointers from before the call must not be kept. A take folder that cannot be read is logged and
// skipped, and the others still load.
void McProject::loadTakes() {
    if (m_projectDir.isEmpty())
        return;
    for (McTake* take : valuesOf(m_takes))
        take->deleteLater(); // QML may still hold one until the take list is reset
    m_takes.clear();
    const QString takesDir = dirOf(TakesDirName);
    // createTake gives take folders a leading dot, which makes them hidden on Unix, so the Hidden
    // flag is needed to list them. Sorting by name makes the result the same on each run.
    const QFileInfoList entries =
        QDir(takesDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    TakeNameLinks links(takesDir); // one listing for every take's link upkeep
    for (const QFileInfo& entry : entries) {
        // The name links point at take folders: following them would load each take twice.
        if (vorn::isLink(entry.absoluteFilePath()))
            continue;
        const QString folder = entry.absoluteFilePath();
        const QString metaPath = McTake::TakeMetaPath(folder);
        if (!QFileInfo::exists(metaPath)) {
            vorn::log::info("Take meta file not found in {}", folder);
            continue;
        }
        QString takeId;
        try {
            const Json j = vorn::formats::readJsonFile(QFile::encodeName(metaPath).toStdString(),
                                                       vorn::formats::FileKind::TakeFile);
            // Anything but an object yields end() and is skipped like a missing key. A file with
            // {"takeId": 7} is skipped too, as the id must be a string.
            const auto it = j.is_object() ? j.find("takeId") : j.end();
            if (it == j.end() || !it->is_string()) {
                vorn::log::warning("Failed to load takeId from {}", metaPath);
                continue;
            }
            takeId = QString::fromStdString(it->get<std::string>());
        } catch (const std::exception& e) {
            vorn::log::warning("Skipping the take in {}: {}", folder, e.what());
            continue;
        }
        // The first folder in name order keeps the id. If .take_1 and .take_1_copy both say
        // "take_1", the copy is skipped and the log names the folder that won.
        if (m_takes.contains(takeId)) {
            vorn::log::warning("Skipping the take in {}: take id {} is already used by {}", folder, takeId,
                               valueOf(m_takes, takeId)->takeDir());
            continue;
        }
        // links is a local of this call, so a take must not use the pointer after loading has
        // ended.
        auto* take = new McTake(folder, m_data.projectId, takeId, &links, this);
        if (!take->isLoaded()) {
            vorn::log::warning("Skipping the take in {}: {}", folder, take->loadError());
            // The take has not been entered in m_takes or announced, so it needs no deferred
            // delete.
            delete take;
            continue;
        }
        m_takes.insert(takeId, take);
    }
    vorn::log::info("Project {}: loaded {} takes", m_data.projectId, m_takes.size());
    emit numTakesChanged();
}

McTake* McProject::getTake(const QString& takeId) const {
    return valueOf(m_takes, takeId);
}

QList<McTake*> McProject::getTakes() const {
    return valuesOf(m_takes);
}

QList<McCalibSet*> McProject::getCalibrations() const {
    return m_calibs->all();
}

McCalibSet* McProject::getCalibration(const QString& calibId) const {
    return m_calibs->get(calibId);
}

QList<McActorProfile*> McProject::getActorProfiles() const {
    return m_actorProfiles->all();
}

QList<McTake*> McProject::getTakesByStatus(const QString& status) const {
    QList<McTake*> out;
    for (McTake* t : valuesOf(m_takes))
        if (t->getRunStatus() == status)
            out << t;
    return out;
}

QList<McTake*> McProject::getTakesByTypeStatus(const QString& takeType, const QString& status) const {
    QList<McTake*> out;
    for (McTake* t : valuesOf(m_takes))
        if (t->getTakeType() == takeType && t->getRunStatus() == status)
            out << t;
    return out;
}

QString McProject::genUniqueTakeId() const {
    // What is on disk counts as well as what loaded: a take folder whose file did not load, a leftover
    // folder, a link or a file named like the take folder, or a name link that the new take's default
    // name would meet.
    const QString takes = dirOf(TakesDirName) + QLatin1Char('/');
    const auto taken = [&](const QString& id) {
        return m_takes.contains(id) || vorn::entryExists(takes + QLatin1Char('.') + id) ||
               vorn::entryExists(takes + id);
    };
    // Counting starts at the number of takes plus one and does not look for gaps: with take_1 and
    // take_3 loaded it starts at take_3, finds it taken and gives take_4.
    return vorn::uniqueName(QStringLiteral("take_"), taken, m_takes.size() + 1);
}

// A name that no loaded take has comes back unchanged; otherwise a number is added until it is
// free.
QString McProject::ensureUniqueTakeName(const QString& name) const {
    const auto taken = [&](const QString& candidate) {
        return std::any_of(m_takes.begin(), m_takes.end(),
                           [&](const auto& e) { return e.second->getTakeName() == candidate; });
    };
    return vorn::uniqueName(name, taken);
}

// The take itself is left out, so the name it already has counts as unique for it.
bool McProject::isTakeNameUnique(const QString& takeId, const QString& takeName) const {
    return std::none_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.first != takeId && e.second->getTakeName() == takeName;
    });
}

// Returns null, with a log entry, when the take cannot be made. The take enters m_takes and is
// announced only after its fields are set and saved, so receivers of numTakesChanged see it
// complete.
McTake* McProject::createTake(const QString& takeType, const QString& takeName) {
    // Called from an import task the take is made on the project's thread, where it must live.
    if (QThread::currentThread() != thread())
        return vorn::GuiThread::run([&] { return createTake(takeType, takeName); });
    if (m_projectDir.isEmpty()) {
        vorn::log::error("Cannot create a take in a project without a folder");
        return nullptr;
    }
    const QString takeId = genUniqueTakeId();
    // Without a name the take is called after its id, and that name goes through the uniqueness
    // check as well.
    const QString name = ensureUniqueTakeName(takeName.isEmpty() ? takeId : takeName);
    // Tested before anything is made on disk, so a refused name leaves no folder behind.
    if (!McTake::isSafeTakeName(name)) {
        vorn::log::error("Cannot create a take named '{}': the name cannot be a file name", name);
        return nullptr;
    }
    QString takeDir;
    try {
        // A new folder, never one that is there already (or a link to another take's folder).
        const QString takes = vorn::ensureDir(dirOf(TakesDirName));
        takeDir = takes + QStringLiteral("/.") + takeId;
        // mkdir returns false for a folder that exists, which catches one made by someone else
        // since the id was chosen. The exception is caught just below and ends in a null result.
        if (!QDir(takes).mkdir(QLatin1Char('.') + takeId))
            throw vorn::FileSystemError("Cannot create the folder " + takeDir.toStdString());
        vorn::ensureHiddenDir(takeDir);
    } catch (const std::exception& e) {
        vorn::log::error("Cannot create the folder of take {}: {}", takeId, e.what());
        return nullptr;
    }
    auto* take = new McTake(takeDir, m_data.projectId, takeId, this);
    if (!take->isLoaded()) {
        vorn::log::error("Cannot create take {}: {}", takeId, take->loadError());
        // The folder made above stays on disk, so genUniqueTakeId counts this id as taken from now
        // on.
        delete take;
        return nullptr;
    }
    take->setCreatedDate(vorn::getCurrentDate());
    take->setTakeName(name);
    take->setTakeType(takeType);
    // Cameras synchronised by timecode start with clap synchronisation off, in the action and the
    // extrinsic settings alike, whichever type the take has.
    if (CameraModels::is_timecode_synced(m_data.cameraType)) {
        take->getSettingsAction()->setIsSyncVideoWithClaps(false);
        take->getSettingsExtrinsic()->setIsSyncVideoWithClaps(false);
    }
    // The account's default model applies only in cloud mode with an account present; local mode,
    // or cloud mode without an account, gives M1.
    if (takeType == ActionType)
        take->getSettingsAction()->setZorozModel(getIsCloudMode() && m_services.cloudAccount
                                                     ? m_services.cloudAccount->getDefaultZorozMultiCamModel()
                                                     : ZorozModelType::M1);
    take->save();
    m_takes.insert(takeId, take);
    emit numTakesChanged();
    return take;
}

// Removes the name link, the folder and then the object. Both paths are read from the take while
// it is still in use.
bool McProject::removeTake(const QString& takeId) {
    McTake* take = getTake(takeId);
    if (!take) {
        vorn::log::error("Failed to remove take {}. No take with Id found", takeId);
        return false;
    }
    const QString link = take->getSymLinkDir();
    std::error_code ec;
    // The isLink test keeps a real file or folder at that path from being removed. fs::remove
    // deletes the link and not its target, and the UTF-16 path keeps names with non-ASCII letters
    // intact.
    if (vorn::isLink(link) && fs::remove(fs::path(link.toStdU16String()), ec) && !ec) {
        vorn::log::info("Symlink removed: {}", link);
    } else {
        vorn::log::info("Symlink not found: {}", link);
    }
    const QString folder = take->takeDir();
    if (QFileInfo(folder).isDir()) {
        vorn::log::info("Removing take content in folder: {}", folder);
        QDir(folder).removeRecursively(); // links inside are removed, never followed
    }
    // The take leaves the map before the signal, so receivers no longer find it, while deleteLater
    // keeps pointers they still hold valid until the event loop runs again.
    m_takes.remove(takeId);
    take->deleteLater();
    emit numTakesChanged();
    return true;
}

// False for an unknown id, a name that another take has, or one that setTakeName refuses; in these
// cases the project is not saved.
bool McProject::renameTake(const QString& takeId, const QString& newName) {
    McTake* take = getTake(takeId);
    if (!take || !isTakeNameUnique(takeId, newName))
        return false;
    if (!take->setTakeName(newName))
        return false;
    save();
    return true;
}

// m_data changes only after the store has switched, so an unknown id leaves both the active set
// and the stored name alone.
bool McProject::setActiveCalibration(const QString& calibId) {
    if (!m_calibs->setActive(calibId, m_data.projectId))
        return false;
    m_data.activeCalibName = calibId;
    save();
    return true;
}

QString McProject::genUniqueCalibId() const {
    return m_calibs->genUniqueId();
}

QString McProject::addCalibrationFromFolder(const QString& calibDir, McCalibSet* calibSet) {
    // Another process may be storing a calibration too: choosing the id and filling its folder happen
    // under the project lock, so that two never take the same folder.
    std::optional<vorn::LockHolder> holder;
    // The lock is a local held until the return, so it covers the choice of the id as well as the
    // copying.
    const auto lock = vorn::FileLock::lockWithin(vorn::FileLock::projectLockPath(m_projectDir),
                                                 vorn::projectfile::kProjectLockTimeoutMs, &holder);
    // Throws rather than returning an empty id, so saveNewCalibTakeJobResult stops before it
    // registers a set without a folder. Callers have to expect the exception.
    if (!lock)
        throw std::runtime_error(
            "the project is locked by " +
            (holder ? holder->describe() : QStringLiteral("another process")).toStdString());
    return m_calibs->addFromFolder(calibDir, calibSet);
}

// True only when another process changed the active calibration and it was taken over here; newly
// loaded sets alone give false. Say m_fileData has calib_1 and m_data calib_2: a file still saying
// calib_1 leaves calib_2 active, while one saying calib_3 makes calib_3 active.
bool McProject::reloadSharedState() {
    if (m_projectDir.isEmpty())
        return false;
    // Must come before the switch below, because setActive finds only sets that are already
    // loaded.
    for (const QString& id : m_calibs->loadNew())
        vorn::log::info("Loaded calibration {} made by another process", id);
    QString error;
    const std::optional<McProjectData> disk = loadMeta(m_projectDir, &error);
    if (!disk)
        return false;
    // Only what changed on disk since this process last saw it; a change of our own stays ours.
    if (disk->activeCalibName == m_fileData.activeCalibName || disk->activeCalibName.isEmpty())
        return false;
    // The set may not be loadable yet. m_fileData then keeps its old name, so the next call sees
    // the difference again and retries.
    if (!m_calibs->setActive(disk->activeCalibName, m_data.projectId))
        return false;
    // Both copies take the new name: m_fileData so that the next call sees no change, m_data so
    // that this process no longer holds the old one.
    m_fileData.activeCalibName = disk->activeCalibName;
    m_data.activeCalibName = disk->activeCalibName;
    vorn::log::info("Calibration {} became active in another process", disk->activeCalibName);
    return true;
}

// Expects a set that already has its id from addCalibrationFromFolder. It has to be inserted
// first, since setActiveCalibration looks that id up in the store.
void McProject::addNewCalibration(McCalibSet* calibSet) {
    m_calibs->insert(calibSet);
    save();
    setActiveCalibration(calibSet->getCalibrationId());
}

// Each step needs the one before: the copy gives calibSet its id and folder, the set is registered
// under that id, and the take then records the project's folder of the set. If the project lock
// cannot be had, the exception leaves the take and the active set untouched.
QString McProject::saveNewCalibTakeJobResult(McTake* take, const QString& calibOutDir, McCalibSet* calibSet) {
    const QString calibId = addCalibrationFromFolder(calibOutDir, calibSet);
    addNewCalibration(calibSet);
    take->saveExtrinsicRunOutput(calibOutDir, calibSet->getFolder().value_or(QString()));
    return calibId;
}

QString McProject::getCalibrationState() const {
    return m_calibs->calibrationState(m_data.cameraType);
}

QStringList McProject::getCameraIds() const {
    return m_calibs->cameraIds();
}

McActorProfile* McProject::getActorProfile(const QString& actorProfileId) const {
    return m_actorProfiles->get(actorProfileId);
}

// Linked means that an action take's own settings name the profile, whereas isActorProfileUsed
// asks their track configurations. For both, an id without a profile gives false.
bool McProject::isActorProfileLinked(const QString& actorProfileId) const {
    if (!m_actorProfiles->contains(actorProfileId))
        return false;
    return std::any_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.second->getTakeType() == ActionType &&
               e.second->getSettingsAction()->getLinkedActorProfileId() == actorProfileId;
    });
}

bool McProject::isActorProfileUsed(const QString& actorProfileId) const {
    if (!m_actorProfiles->contains(actorProfileId))
        return false;
    return std::any_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.second->getTakeType() == ActionType &&
               e.second->getSettingsAction()->isActorProfileUsedByTrackConfig(actorProfileId);
    });
}

// A profile that is linked or used is kept, since removing it would leave a take naming an id that
// is gone. The link is tested first, so a profile that is both is reported as linked.
bool McProject::deleteActorProfile(const QString& actorProfileId) {
    if (!m_actorProfiles->contains(actorProfileId))
        return m_actorProfiles->remove(actorProfileId); // logs that there is none
    if (isActorProfileLinked(actorProfileId)) {
        vorn::log::error("Failed to remove actor profile {}. Actor profile is linked to a take",
                         actorProfileId);
        return false;
    }
    if (isActorProfileUsed(actorProfileId)) {
        vorn::log::error("Failed to remove actor profile {}. Actor profile is used by a track config",
                         actorProfileId);
        return false;
    }
    return m_actorProfiles->remove(actorProfileId);
}

bool McProject::isActorProfileValidName(const QString& name) const {
    return m_actorProfiles->isValidName(name);
}

QString McProject::getActorProfileUniqueName(const QString& name) const {
    return m_actorProfiles->uniqueName(name);
}

bool McProject::updateActorProfileName(const QString& actorProfileId, const QString& name) {
    return m_actorProfiles->rename(actorProfileId, name);
}

QString McProject::createActorProfile(const QString& name) {
    return m_actorProfiles->create(name);
}

// Stores the run's output in the take first and then passes the measured skeleton to the linked
// actor profile. A null take or a missing folder ends the call with nothing changed.
void McProject::saveActionTakeJobResult(McTake* take, const QString& runOutputDir) {
    if (!take || runOutputDir.isEmpty() || !QFileInfo(runOutputDir).isDir())
        return;
    take->saveActionRunOutput(runOutputDir);
    // A take without a linked profile passes an empty id, for which importSkeleton returns false
    // and changes nothing. Without run data the profile records an empty run id.
    m_actorProfiles->importSkeleton(take->getSettingsAction()->getLinkedActorProfileId(), runOutputDir,
                                    take->getTakeId(),
                                    take->runData() ? take->runData()->getRunId() : QString());
}

// Local mode allows the change outright; in cloud mode the account decides, and without an account
// the answer is no.
bool McProject::getIsChangeableZorozModel() const {
    return !getIsCloudMode() ||
           (m_services.cloudAccount && m_services.cloudAccount->getCanChangeMultiCamZorozModel());
}

QList<McZorozModel> McProject::listZorozModels(bool cloudMode, const McCloudAccount* account) {
    return ProjectModelLists::listZorozModels(cloudMode, account);
}

QList<McRig> McProject::listRigs(bool cloudMode, const McCloudAccount* account) {
    return ProjectModelLists::listRigs(cloudMode, account);
}

void McProject::retrieveZorozModels(bool ignoreCache) {
    m_lists->retrieveZorozModels(ignoreCache);
}

void McProject::retrieveRigs(bool ignoreCache) {
    m_lists->retrieveRigs(ignoreCache);
}

// Converts the models m_lists holds at this moment and starts no retrieval; retrieveZorozModels
// does that.
QVariantList McProject::zorozModelMaps() const {
    QVariantList out;
    for (const McZorozModel& m : m_lists->zorozModels())
        out << m.toVariantMap();
    return out;
}

QVariantList McProject::rigMaps() const {
    QVariantList out;
    for (const McRig& r : m_lists->rigs())
        out << r.toVariantMap();
    return out;
}

// Passes on both the wanted state and the state last seen in the file, which lets own changes be
// told from those of another process. A project without a folder gives false, and so does a failed
// write, which is logged rather than thrown.
bool McProject::save() {
    if (m_projectDir.isEmpty())
        return false;
    try {
        vorn::projectfile::saveShared(m_data, m_fileData, m_projectDir);
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Failed to save project {}: {}", m_data.projectId, e.what());
        return false;
    }
}
