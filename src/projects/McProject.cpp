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

template <typename V> V* valueOf(const vorn::OrderedMap<QString, V*>& map, const QString& key) {
    V* const* p = map.find(key);
    return p ? *p : nullptr;
}

template <typename V> QList<V*> valuesOf(const vorn::OrderedMap<QString, V*>& map) {
    QList<V*> out;
    out.reserve(map.size());
    for (const auto& e : map)
        out.append(e.second);
    return out;
}

CameraModels* cameraModelsOrNull() {
    try {
        return CameraModels::Instance();
    } catch (const std::exception& e) {
        vorn::log::error("The camera model catalogue is not available: {}", e.what());
        return nullptr;
    }
}

} // namespace

const QStringList& McProject::HiddenCloudModels() {
    static const QStringList names{ZorozModelType::S1, ZorozModelType::S2};
    return names;
}

McProject::McProject(QObject* parent)
    : QObject(parent) {}

McProject::McProject(const McProjectData& data, const QString& projectDir, QObject* parent)
    : McProject(data, projectDir, McProjectServices(), parent) {}

McProject::McProject(const McProjectData& data, const QString& projectDir, const McProjectServices& services,
                     QObject* parent)
    : QObject(parent)
    , m_data(data)
    , m_fileData(data)
    , m_projectDir(QDir::cleanPath(QFileInfo(projectDir).absoluteFilePath()))
    , m_services(services) {
    // 1.
    vorn::ensureDir(dirOf(CalibsDirName));
    vorn::ensureDir(dirOf(TakesDirName));
    vorn::ensureDir(dirOf(ActorProfilesDirName));
    // A write that was killed half-way leaves its temporary beside the file; nothing else would ever
    // remove it.
    vorn::removeAbandonedTemporaries(m_projectDir, true);
    // 2., 3.
    loadActorProfiles();
    loadCalibrations();
    // 4.
    if (!m_data.activeCalibName.isEmpty())
        setActiveCalibration(m_data.activeCalibName);
}

McProject::~McProject() = default;

McVideoManager* McProject::videoManager() const {
    return m_services.videoManager ? m_services.videoManager : McVideoManager::Instance();
}

QString McProject::dirOf(const char* name) const {
    return m_projectDir + QLatin1Char('/') + QString::fromLatin1(name);
}

void McProject::loadActorProfiles() {
    const QFileInfoList files =
        QDir(dirOf(ActorProfilesDirName)).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& fi : files) {
        const QString id = fi.completeBaseName();
        m_actorProfiles.insert(id, new McActorProfile(id, fi.absoluteFilePath(), this));
    }
}

void McProject::loadCalibrations() {
    const QFileInfoList entries =
        QDir(dirOf(CalibsDirName)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString calibId = entry.completeBaseName();
        try {
            McCalibSet* set = McCalibSet::loadDir(entry.absoluteFilePath(), this);
            if (!set) {
                vorn::log::warning("Failed to load calibration {}", calibId);
                continue;
            }
            set->setCalibrationId(entry.fileName());
            vorn::log::info("Loaded calibration {}", calibId);
            m_calibs.insert(calibId, set);
        } catch (const std::exception& e) {
            vorn::log::warning("Failed to load calibration {}: {}", calibId, e.what());
        }
    }
}

QString McProject::getCameraDisplayName() const {
    const auto model = getCameraModel();
    return model ? model->displayName : QString();
}

bool McProject::isActiveValidCloudCalibration() const {
    return m_activeCalib && !m_activeCalib->getCloudVolumeId().isEmpty();
}

std::shared_ptr<const CameraModel> McProject::getCameraModel() const {
    CameraModels* models = cameraModelsOrNull();
    return models ? models->get_cam(m_data.cameraType) : nullptr;
}

bool McProject::isValidVideoResolution(int w, int h) const {
    const auto model = getCameraModel();
    return model && model->width == w && model->height == h;
}

ParsedVideoMeta McProject::parseCameraId(const QString& videoPath) const {
    return parseCameraIdFor(videoPath, m_data.cameraType, m_data.cameraNumber);
}

ParsedVideoMeta McProject::parseCameraIdFor(const QString& videoPath, const QString& cameraType,
                                            int cameraNumber) {
    CameraModels* models = cameraModelsOrNull();
    const auto model = models ? models->get_cam(cameraType) : nullptr;
    // A project without a known number of cameras (-1) has no camera-number rule to apply.
    std::optional<int> numberOfCameras;
    if (cameraNumber > 0)
        numberOfCameras = cameraNumber;
    return VideoFileParser::parseForProject(videoPath, model.get(), numberOfCameras);
}

bool McProject::checkValidActionTakeTrackingData(const McTake* take) const {
    if (!take || !take->run())
        return false;
    const ActionLocalRunData* data = take->run()->asActionLocalData();
    if (!data || data->getRunId().isEmpty())
        return false;
    try {
        // Computed only: a check must not make the folder it looks into.
        return data->checkValidTrackingData(
            vorn::paths::takeLocalRunDir(m_data.projectId, take->getTakeId(), data->getRunId()));
    } catch (const std::exception& e) {
        vorn::log::warning("Cannot check the tracking data of take {}: {}", take->getTakeId(), e.what());
        return false;
    }
}

void McProject::initialize() {
    if (m_projectDir.isEmpty())
        return;
    videoManager()->loadProjectVideos(m_data.projectId);
    loadTakes();
}

void McProject::loadTakes() {
    if (m_projectDir.isEmpty())
        return;
    for (McTake* take : valuesOf(m_takes))
        take->deleteLater(); // QML may still hold one until the take list is reset
    m_takes.clear();
    const QString takesDir = dirOf(TakesDirName);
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
        if (m_takes.contains(takeId)) {
            vorn::log::warning("Skipping the take in {}: take id {} is already used by {}", folder, takeId,
                               valueOf(m_takes, takeId)->takeDir());
            continue;
        }
        auto* take = new McTake(folder, m_data.projectId, takeId, &links, this);
        if (!take->isLoaded()) {
            vorn::log::warning("Skipping the take in {}: {}", folder, take->loadError());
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
    return valuesOf(m_calibs);
}

McCalibSet* McProject::getCalibration(const QString& calibId) const {
    return valueOf(m_calibs, calibId);
}

QList<McActorProfile*> McProject::getActorProfiles() const {
    return valuesOf(m_actorProfiles);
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
    return vorn::uniqueName(QStringLiteral("take_"), taken, m_takes.size() + 1);
}

QString McProject::ensureUniqueTakeName(const QString& name) const {
    const auto taken = [&](const QString& candidate) {
        return std::any_of(m_takes.begin(), m_takes.end(),
                           [&](const auto& e) { return e.second->getTakeName() == candidate; });
    };
    return vorn::uniqueName(name, taken);
}

bool McProject::isTakeNameUnique(const QString& takeId, const QString& takeName) const {
    return std::none_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.first != takeId && e.second->getTakeName() == takeName;
    });
}

McTake* McProject::createTake(const QString& takeType, const QString& takeName) {
    // Called from an import task the take is made on the project's thread, where it must live.
    if (QThread::currentThread() != thread())
        return vorn::GuiThread::run([&] { return createTake(takeType, takeName); });
    if (m_projectDir.isEmpty()) {
        vorn::log::error("Cannot create a take in a project without a folder");
        return nullptr;
    }
    const QString takeId = genUniqueTakeId();
    const QString name = ensureUniqueTakeName(takeName.isEmpty() ? takeId : takeName);
    if (!McTake::isSafeTakeName(name)) {
        vorn::log::error("Cannot create a take named '{}': the name cannot be a file name", name);
        return nullptr;
    }
    QString takeDir;
    try {
        // A new folder, never one that is there already (or a link to another take's folder).
        const QString takes = vorn::ensureDir(dirOf(TakesDirName));
        takeDir = takes + QStringLiteral("/.") + takeId;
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
        delete take;
        return nullptr;
    }
    take->setCreatedDate(vorn::getCurrentDate());
    take->setTakeName(name);
    take->setTakeType(takeType);
    if (CameraModels::is_timecode_synced(m_data.cameraType)) {
        take->getSettingsAction()->setIsSyncVideoWithClaps(false);
        take->getSettingsExtrinsic()->setIsSyncVideoWithClaps(false);
    }
    if (takeType == ActionType)
        take->getSettingsAction()->setZorozModel(getIsCloudMode() && m_services.cloudAccount
                                                     ? m_services.cloudAccount->getDefaultZorozMultiCamModel()
                                                     : ZorozModelType::M1);
    take->save();
    m_takes.insert(takeId, take);
    emit numTakesChanged();
    return take;
}

bool McProject::removeTake(const QString& takeId) {
    McTake* take = getTake(takeId);
    if (!take) {
        vorn::log::error("Failed to remove take {}. No take with Id found", takeId);
        return false;
    }
    const QString link = take->getSymLinkDir();
    std::error_code ec;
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
    m_takes.remove(takeId);
    take->deleteLater();
    emit numTakesChanged();
    return true;
}

bool McProject::renameTake(const QString& takeId, const QString& newName) {
    McTake* take = getTake(takeId);
    if (!take || !isTakeNameUnique(takeId, newName))
        return false;
    if (!take->setTakeName(newName))
        return false;
    save();
    return true;
}

bool McProject::setActiveCalibration(const QString& calibId) {
    McCalibSet* set = getCalibration(calibId);
    if (!set) {
        vorn::log::warning("Calibration {} not found in project", calibId);
        return false;
    }
    m_data.activeCalibName = calibId;
    m_activeCalib = set;
    vorn::log::info("Loaded active calibration {} for project {}", calibId, m_data.projectId);
    save();
    return true;
}

QString McProject::genUniqueCalibId() const {
    // A folder that failed to load still holds its name: a new set must not be copied into it.
    const auto taken = [&](const QString& id) {
        return m_calibs.contains(id) || QFileInfo::exists(dirOf(CalibsDirName) + QLatin1Char('/') + id);
    };
    return vorn::uniqueName(QStringLiteral("calib_"), taken, m_calibs.size() + 1);
}

QString McProject::addCalibrationFromFolder(const QString& calibDir, McCalibSet* calibSet) {
    // Another process may be storing a calibration too: choosing the id and filling its folder happen
    // under the project lock, so that two never take the same folder.
    std::optional<vorn::LockHolder> holder;
    const auto lock = vorn::FileLock::lockWithin(vorn::FileLock::projectLockPath(m_projectDir),
                                                 vorn::projectfile::kProjectLockTimeoutMs, &holder);
    if (!lock)
        throw std::runtime_error(
            "the project is locked by " +
            (holder ? holder->describe() : QStringLiteral("another process")).toStdString());
    const QString calibId = genUniqueCalibId();
    const QString dest = dirOf(CalibsDirName) + QLatin1Char('/') + calibId;
    vorn::copyFolderContents(calibDir, dest,
                             {QString::fromLatin1(McCalibSet::CalibDirName),
                              QString::fromLatin1(McCalibSet::CalibQualityDirName)});
    calibSet->setFolder(dest);
    if (calibSet->thread() == thread())
        calibSet->setParent(this);
    else
        vorn::log::warning("Calibration {} lives in another thread; it is not parented to the project",
                           calibId);
    calibSet->setCalibrationId(calibId);
    calibSet->save();
    return calibId;
}

bool McProject::reloadSharedState() {
    if (m_projectDir.isEmpty())
        return false;
    const QFileInfoList entries =
        QDir(dirOf(CalibsDirName)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (m_calibs.contains(entry.fileName()))
            continue;
        try {
            // A folder still being filled by its writer has no calibration file yet: it loads next time.
            McCalibSet* set = McCalibSet::loadDir(entry.absoluteFilePath(), this);
            if (!set)
                continue;
            set->setCalibrationId(entry.fileName());
            vorn::log::info("Loaded calibration {} made by another process", entry.fileName());
            m_calibs.insert(entry.fileName(), set);
        } catch (const std::exception& e) {
            vorn::log::warning("Failed to load calibration {}: {}", entry.fileName(), e.what());
        }
    }
    QString error;
    const std::optional<McProjectData> disk = loadMeta(m_projectDir, &error);
    if (!disk)
        return false;
    // Only what changed on disk since this process last saw it; a change of our own stays ours.
    if (disk->activeCalibName == m_fileData.activeCalibName || disk->activeCalibName.isEmpty())
        return false;
    McCalibSet* set = getCalibration(disk->activeCalibName);
    if (!set)
        return false;
    m_fileData.activeCalibName = disk->activeCalibName;
    m_data.activeCalibName = disk->activeCalibName;
    m_activeCalib = set;
    vorn::log::info("Calibration {} became active in another process", disk->activeCalibName);
    return true;
}

void McProject::addNewCalibration(McCalibSet* calibSet) {
    const QString calibId = calibSet->getCalibrationId();
    m_calibs.insert(calibId, calibSet);
    save();
    setActiveCalibration(calibId);
}

QString McProject::saveNewCalibTakeJobResult(McTake* take, const QString& calibOutDir, McCalibSet* calibSet) {
    const QString calibId = addCalibrationFromFolder(calibOutDir, calibSet);
    addNewCalibration(calibSet);
    take->saveExtrinsicRunOutput(calibOutDir, calibSet->getFolder().value_or(QString()));
    return calibId;
}

QString McProject::getCalibrationState() const {
    if (m_activeCalib) {
        const auto& calibs = m_activeCalib->getCameraCalibs();
        const auto all = [&](auto pred) {
            return std::all_of(calibs.begin(), calibs.end(), [&](const auto& e) { return pred(e.second); });
        };
        if (all([](const McCalib* c) { return c->hasRt(); }))
            return QStringLiteral("Extrinsic");
        if (all([](const McCalib* c) { return c->hasK(); }))
            return QStringLiteral("Intrinsic");
    }
    CameraModels* models = cameraModelsOrNull();
    return models && models->is_valid(m_data.cameraType) ? QStringLiteral("Intrinsic")
                                                         : QStringLiteral("None");
}

QStringList McProject::getCameraIds() const {
    return m_activeCalib ? m_activeCalib->getCameraIDs() : QStringList();
}

McActorProfile* McProject::getActorProfile(const QString& actorProfileId) const {
    return valueOf(m_actorProfiles, actorProfileId);
}

bool McProject::isActorProfileLinked(const QString& actorProfileId) const {
    if (!m_actorProfiles.contains(actorProfileId))
        return false;
    return std::any_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.second->getTakeType() == ActionType &&
               e.second->getSettingsAction()->getLinkedActorProfileId() == actorProfileId;
    });
}

bool McProject::isActorProfileUsed(const QString& actorProfileId) const {
    if (!m_actorProfiles.contains(actorProfileId))
        return false;
    return std::any_of(m_takes.begin(), m_takes.end(), [&](const auto& e) {
        return e.second->getTakeType() == ActionType &&
               e.second->getSettingsAction()->isActorProfileUsedByTrackConfig(actorProfileId);
    });
}

bool McProject::deleteActorProfile(const QString& actorProfileId) {
    McActorProfile* profile = getActorProfile(actorProfileId);
    if (!profile) {
        vorn::log::error("Failed to remove actor profile {}. No actor profile with Id found", actorProfileId);
        return false;
    }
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
    const QString path = profile->getFilePath();
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        vorn::log::error("Failed to remove actor profile {}: cannot delete {}", actorProfileId, path);
        return false;
    }
    m_actorProfiles.remove(actorProfileId);
    profile->deleteLater();
    return true;
}

bool McProject::isActorProfileValidName(const QString& name) const {
    if (name == QLatin1String("main"))
        return false;
    return std::none_of(m_actorProfiles.begin(), m_actorProfiles.end(),
                        [&](const auto& e) { return e.second->getActorName() == name; });
}

QString McProject::getActorProfileUniqueName(const QString& name) const {
    const QString base = name.isEmpty() ? QStringLiteral("actor") : name;
    return vorn::uniqueName(base,
                            [this](const QString& candidate) { return !isActorProfileValidName(candidate); });
}

bool McProject::updateActorProfileName(const QString& actorProfileId, const QString& name) {
    McActorProfile* profile = getActorProfile(actorProfileId);
    if (!profile) {
        vorn::log::error("Failed to set actor profile name. Actor profile {} not found", actorProfileId);
        return false;
    }
    if (profile->getActorName() == name)
        return false;
    if (!profile->isLoaded()) {
        vorn::log::error("Failed to set actor profile name. Actor profile {} did not load: {}",
                         actorProfileId, profile->loadError());
        return false;
    }
    profile->setActorName(getActorProfileUniqueName(name));
    return true;
}

QString McProject::createActorProfile(const QString& name) {
    const QString dir = dirOf(ActorProfilesDirName) + QLatin1Char('/');
    const auto pathOf = [&](const QString& id) { return dir + id + QStringLiteral(".json"); };
    // Anything on disk under a candidate's file name (a folder, a link) keeps that id taken too.
    const QString id = vorn::uniqueName(
        QString(),
        [&](const QString& candidate) {
            return m_actorProfiles.contains(candidate) || vorn::entryExists(pathOf(candidate));
        },
        1);
    auto* profile = new McActorProfile(id, pathOf(id), this);
    profile->setActorName(name);
    m_actorProfiles.insert(id, profile);
    // A profile whose file did not load keeps that file as it is, for the user to mend.
    for (McActorProfile* p : valuesOf(m_actorProfiles))
        if (p->isLoaded())
            p->save();
    return id;
}

void McProject::saveActionTakeJobResult(McTake* take, const QString& runOutputDir) {
    if (!take || runOutputDir.isEmpty() || !QFileInfo(runOutputDir).isDir())
        return;
    take->saveActionRunOutput(runOutputDir);
    const QString profileId = take->getSettingsAction()->getLinkedActorProfileId();
    McActorProfile* profile = profileId.isEmpty() ? nullptr : getActorProfile(profileId);
    if (!profile)
        return;
    const QString dir = QDir(runOutputDir).filePath(McRunSubDirNames::ActorProfile);
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        vorn::log::error("No actor profile files found in {}", dir);
        return;
    }
    if (files.size() > 1) {
        vorn::log::error("Multiple actor profile files found in {}", dir);
        return;
    }
    Json skeleton;
    try {
        skeleton =
            vorn::formats::readJsonFile(QFile::encodeName(files.first().absoluteFilePath()).toStdString(),
                                        vorn::formats::FileKind::ActorProfile);
    } catch (const std::exception& e) {
        vorn::log::error("Actor profile {} not imported: {}", profileId, e.what());
        return;
    }
    if (!profile->setSkeleton(skeleton))
        return;
    profile->setIsReady(true);
    profile->setSourceTakeId(take->getTakeId());
    profile->setSourceTakeRunId(take->runData() ? take->runData()->getRunId() : QString());
    vorn::log::info("Actor profile \"{}\" imported", profileId);
}

bool McProject::getIsChangeableZorozModel() const {
    return !getIsCloudMode() ||
           (m_services.cloudAccount && m_services.cloudAccount->getCanChangeMultiCamZorozModel());
}

QList<McZorozModel> McProject::listZorozModels(bool cloudMode) {
    if (cloudMode)
        throw std::runtime_error("the cloud service is not available");
    return {McZorozModel{ZorozModelType::M1, true, false, QStringLiteral("m1")},
            McZorozModel{ZorozModelType::M2, true, false, QStringLiteral("m2")}};
}

QList<McRig> McProject::listRigs(bool cloudMode) {
    QList<McRig> out;
    if (cloudMode)
        return out; // not signed in: the cloud lists no rigs
    const auto addFrom = [&](const QString& dir, const QString& source) {
        for (const QFileInfo& fi :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
            McRig rig;
            rig.name = fi.completeBaseName();
            rig.source = source;
            rig.isLocal = true;
            rig.readableName = rig_map_to_readable_name(rig.name);
            out << rig;
        }
    };
    addFrom(vorn::getDefaultRigRootDir(), QStringLiteral("default"));
    addFrom(vorn::getUserRigDir(), QStringLiteral("user"));
    // Stable: on equal names the default rig, added first, stays first.
    std::stable_sort(out.begin(), out.end(), [](const McRig& a, const McRig& b) { return a.name < b.name; });
    return out;
}

void McProject::retrieveZorozModels(bool ignoreCache) {
    if (ignoreCache) {
        m_zorozModels.clear();
        m_zorozModelsFilled = false;
    }
    if (m_zorozModelsFilled) {
        emit zorozModelsUpdated();
        return;
    }
    const bool cloud = getIsCloudMode();
    McBaseWorker::start(
        [cloud] {
            QVariantList maps;
            for (const McZorozModel& m : listZorozModels(cloud))
                maps << m.toVariantMap();
            return QVariant(maps);
        },
        this,
        [this](const QVariant& value) {
            m_zorozModels.clear();
            for (const QVariant& v : value.toList()) {
                const QVariantMap m = v.toMap();
                m_zorozModels << McZorozModel{m.value("modelType").toString(), m.value("isLocal").toBool(),
                                              m.value("isCloud").toBool(),
                                              m.value("readableName").toString()};
            }
            m_zorozModelsFilled = true;
            emit zorozModelsUpdated();
        },
        [this](const vorn::errors::VornError& e) {
            vorn::log::error("Failed to fetch mocap models: {}", e.what());
            m_zorozModels.clear();
            m_zorozModelsFilled = false;
            emit zorozModelsUpdated();
        });
}

void McProject::retrieveRigs(bool ignoreCache) {
    if (ignoreCache) {
        m_rigs.clear();
        m_rigsFilled = false;
    }
    if (m_rigsFilled) {
        emit rigsUpdated();
        return;
    }
    const bool cloud = getIsCloudMode();
    McBaseWorker::start(
        [cloud] {
            QVariantList maps;
            for (const McRig& r : listRigs(cloud))
                maps << r.toVariantMap();
            return QVariant(maps);
        },
        this,
        [this](const QVariant& value) {
            m_rigs.clear();
            for (const QVariant& v : value.toList())
                m_rigs << McRig::fromVariantMap(v.toMap());
            m_rigsFilled = true;
            emit rigsUpdated();
        },
        [this](const vorn::errors::VornError& e) {
            vorn::log::error("Failed to fetch rigs: {}", e.what());
            m_rigs.clear();
            emit rigsUpdated();
        });
}

QVariantList McProject::zorozModelMaps() const {
    QVariantList out;
    for (const McZorozModel& m : m_zorozModels)
        out << m.toVariantMap();
    return out;
}

QVariantList McProject::rigMaps() const {
    QVariantList out;
    for (const McRig& r : m_rigs)
        out << r.toVariantMap();
    return out;
}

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
