/*
 * Keeps records of the projects on disk, creates or opens one of them as the active project, and
 * winds the application down at the end. A scan reads the metadata of the visible project folders
 * into m_projects, which fills the list model; a created project is added to both. Creating and
 * opening end alike: a McProject is constructed, activate() hands it to McContext and lets go of
 * the one made before, the project manager is told, and the signals go out last. Opening and the
 * recent names read the metadata from disk again instead of relying on m_projects.
 */
#include "McAppManager.h"

#include "Dates.h"
#include "FileIo.h"
#include "FileOps.h"
#include "FileUrls.h"
#include "GpuInfo.h"
#include "GuiThread.h"
#include "Log.h"
#include "McApiConfig.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectListModel.h"
#include "McProjectManager.h"
#include "McSyncMediaPlayer.h"
#include "McTakeRunCloudJobs.h"
#include "McTakeRunsManager.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "ProjectFolderName.h"
#include "SystemInfo.h"
#include "UniqueName.h"
#include "Versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// createProject compares run modes with these two spellings exactly, so "local" in lower case is
// refused.
QString runModeLocal() {
    return QStringLiteral("Local");
}
QString runModeCloud() {
    return QStringLiteral("Cloud");
}

} // namespace

// The first call scans the projects folder and must come after the application object exists,
// since that becomes the parent and deletes the manager with itself. The static pointer is not
// cleared then, so nothing may call this afterwards.
McAppManager* McAppManager::Instance() {
    static McAppManager* instance = new McAppManager(QCoreApplication::instance());
    return instance;
}

McAppManager::McAppManager(QObject* parent)
    : QObject(parent)
    , m_projectModel(new McProjectListModel(this)) {
    vorn::log::info("Creating McAppManager");
    try {
        vorn::getProjectsDir();
    } catch (const std::exception& e) {
        // Logged and not rethrown, so the application still starts; scanProjectsDir() catches the
        // same error itself and then yields an empty list.
        vorn::log::error("Cannot create the projects folder: {}", e.what());
    }
    vorn::log::info("Backend created");
    m_projects = scanProjectsDir();
    resetListModel();
}

McProjectServices McAppManager::projectServices() {
    McProjectServices services;
    services.videoManager = McVideoManager::Instance();
    services.cloudAccount = McCloudService::Instance();
    return services;
}

// The active project is kept in McContext; m_madeProject only remembers what this manager made
// last, and the two can differ.
McProject* McAppManager::getProject() const {
    return McContext::Instance()->getProject();
}

// Defined here because the conversion to QObject needs the complete model class, which the header
// only declares.
QObject* McAppManager::projectModelsObject() const {
    return m_projectModel;
}

QMap<QString, McProjectData> McAppManager::scanProjectsDir() {
    QMap<QString, McProjectData> found;
    QString root;
    try {
        root = vorn::getProjectsDir();
    } catch (const std::exception& e) {
        vorn::log::error("Cannot read the projects folder: {}", e.what());
        return found;
    }
    // Projects that a killed process was still building.
    vorn::removeAbandonedTemporaries(root, false);
    // Folder order: by name. Hidden folders (the log folder) are not projects.
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString dir = QDir(root).filePath(entry);
        // Skipped silently: a folder that does not look like a project is no error, unlike one
        // whose metadata fails to load below.
        if (!isProjectDir(dir))
            continue;
        QString why;
        const std::optional<McProjectData> data = loadMeta(dir, &why);
        if (!data) {
            vorn::log::error("Failed to load project metadata {}", dir);
            if (!why.isEmpty())
                vorn::log::error("{}", why);
            continue;
        }
        // The key is the name in the metadata, not the folder's. If folders "a" and "b" both say
        // "walk", "b" is read later and replaces the record of "a".
        found.insert(data->projectName, *data);
    }
    return found;
}

void McAppManager::resetListModel() {
    m_projectModel->resetProjects(m_projects.values());
}

// Both checks are needed: a record's name may differ from its folder's name, and a folder may
// exist without a record.
bool McAppManager::isNameTaken(const QString& name) const {
    if (m_projects.contains(name))
        return true;
    // A folder that is not (or no longer) a loadable project is not overwritten either: its files might
    // be a project that only needs mending.
    try {
        return vorn::entryExists(vorn::getProjectDir(name));
    } catch (const std::exception&) {
        // The name counts as free here. createProject asks for the same folder again inside its
        // own try block, and refuses there if that still throws.
        return false;
    }
}

// With three known projects the first candidate is project_4; if a folder of that name exists,
// project_5 follows.
QString McAppManager::genUniqueProjectName() const {
    return vorn::uniqueName(
        QStringLiteral("project_"), [this](const QString& name) { return isNameTaken(name); },
        m_projects.size() + 1);
}

// If "walk" is taken, "walk_1" is tried next, so asking for an existing name leads to a new
// project under another name, not to a refusal.
QString McAppManager::ensureUniqueProjectName(const QString& name) const {
    return vorn::uniqueName(name, [this](const QString& candidate) { return isNameTaken(candidate); });
}

QString McAppManager::getNewProjectNameCandidate() const {
    return genUniqueProjectName();
}

bool McAppManager::createProject(const QVariantMap& params) {
    // Everything is checked before the current project is closed: a refused request changes nothing.
    const QString cameraType = params.value(QStringLiteral("cameraType")).toString();
    if (cameraType.isEmpty()) {
        vorn::log::error("createProject: no camera type given; no project created");
        return false;
    }
    bool numberOk = false;
    const QVariant numberValue = params.value(QStringLiteral("cameraNumber"));
    const int cameraNumber = numberValue.toInt(&numberOk);
    // The last comparison catches fractions: a double of 2.5 is converted to a whole number with
    // numberOk true, and only comparing it with the original value shows the loss. A text that is
    // no number already fails through numberOk.
    if (!numberOk || cameraNumber <= 0 || numberValue.toDouble() != double(cameraNumber)) {
        vorn::log::error("createProject: invalid camera number {}; no project created",
                         numberValue.toString());
        return false;
    }
    QString runMode = params.value(QStringLiteral("runMode")).toString();
    if (runMode.isEmpty())
        runMode = runModeCloud();
    // An empty mode has become Cloud by now, on each platform; a caller that wants
    // getDefaultProjectRunMode() has to pass it in.
    if (runMode != runModeLocal() && runMode != runModeCloud()) {
        vorn::log::error("createProject: invalid run mode {}; no project created", runMode);
        return false;
    }
    QString captureAreaSize = params.value(QStringLiteral("captureAreaSize")).toString();
    if (captureAreaSize.isEmpty())
        captureAreaSize = QStringLiteral("normal");
    const QString requested = params.value(QStringLiteral("projectName")).toString();
    // An empty name passes, because it asks for a generated one.
    if (!requested.isEmpty() && !vorn::isValidProjectFolderName(requested)) {
        vorn::log::error("createProject: invalid project name {}: a project name must be a plain folder name "
                         "not beginning with \".\"; no project created",
                         requested);
        return false;
    }

    // The final name may differ from the requested one, so id, folder, record and the
    // projectOpened signal all take it from here.
    const QString name = ensureUniqueProjectName(requested.isEmpty() ? genUniqueProjectName() : requested);
    McProjectData data;
    data.projectId = name;
    data.projectName = name;
    data.cameraType = cameraType;
    data.captureAreaSize = captureAreaSize;
    data.cameraNumber = cameraNumber;
    data.creationTime = vorn::getCurrentDate();
    data.lastUsedTime = data.creationTime;
    data.runMode = runMode;

    // The project is built under a hidden temporary name and renamed into place when it is whole: a
    // kill on the way leaves no folder that holds the name without a project file (the temporary is
    // removed at the next scan), and whatever fails, fails before the current project is closed.
    QString projectDir;
    McProject* project = nullptr;
    // Tells the catch block whether projectDir is ours to delete. Before the rename the path may
    // belong to somebody else or still be empty, and QDir treats an empty path as the current
    // directory.
    bool placed = false;
    try {
        projectDir = vorn::getProjectDir(name);
        buildProjectFolder(data, projectDir);
        placed = true;
        // Constructed while the old project is still active, so an exception here leaves that one
        // untouched.
        project = new McProject(data, projectDir, projectServices(), this);
    } catch (const std::exception& e) {
        vorn::log::error("Failed to create project {}: {}; no project created", name, e.what());
        if (placed)
            QDir(projectDir).removeRecursively(); // the folder was ours: it was renamed into a free name
        return false;
    }

    // The old project is closed while McContext still holds it; activate() replaces it only
    // afterwards.
    McProjectManager::Instance()->onCloseActiveProject();
    project->initialize();
    activate(project);
    m_projects.insert(name, data);
    // Record and list are updated before the signals, so a directly connected handler already
    // finds the new project in the model.
    resetListModel();
    McProjectManager::Instance()->onInitActiveProject();
    emit projectOpened(name);
    emit projectChanged();
    return true;
}

void McAppManager::activate(McProject* project) {
    // Must be read before m_madeProject is overwritten. As a QPointer it turns null if the old
    // project was deleted elsewhere, which the test below relies on.
    const QPointer<McProject> previous = m_madeProject;
    m_madeProject = project;
    McContext::Instance()->updateActiveProject(project);
    // McContext is asked after the update, so a project that is still the active one is not
    // released. Passing the same project again releases nothing either.
    if (previous && previous != project && McContext::Instance()->getProject() != previous)
        previous->releaseWhenIdle();
}

void McAppManager::buildProjectFolder(const McProjectData& data, const QString& projectDir) {
    // The temporary is a sibling of the target because a rename cannot cross file systems. Its
    // leading dot hides it from the folder listing in scanProjectsDir().
    const QString projects = QFileInfo(projectDir).absolutePath();
    const QString temp =
        QFile::decodeName(vorn::formats::temporaryNameFor(
                              QFile::encodeName(projects + QStringLiteral("/.new_project")).toStdString())
                              .c_str());
    // mkdir fails on an existing folder, which proves that this call made the temporary. The throw
    // stands outside the try block, so a folder made by somebody else is never removed by the
    // cleanup.
    if (!QDir().mkdir(temp))
        throw vorn::FileSystemError("cannot create the folder " + temp.toStdString());
    try {
        for (const char* sub :
             {McProject::CalibsDirName, McProject::TakesDirName, McProject::ActorProfilesDirName})
            vorn::ensureDir(temp + QLatin1Char('/') + QString::fromLatin1(sub));
        // Metadata must be written before the rename, so that the final name never shows a project
        // without its file.
        saveMeta(data, temp);
        // Never over anything that appeared under the name meanwhile (rename would replace an empty
        // folder).
        const QByteArray from = QFile::encodeName(temp);
        const QByteArray to = QFile::encodeName(projectDir);
        // The kernel checks and renames in one step: if the target exists, the call fails with
        // EEXIST and both folders stay as they are.
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // File systems without the flag: look first, then rename (a narrow window, as before).
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            if (vorn::entryExists(projectDir)) {
                // rc is still non-zero from the first attempt, so setting errno is enough for the
                // shared check below to throw with the right reason.
                errno = EEXIST;
            } else {
                rc = ::rename(from.constData(), to.constData());
            }
        }
        if (rc != 0)
            throw vorn::FileSystemError("cannot move the new project to " + projectDir.toStdString() + ": " +
                                        std::strerror(errno));
    } catch (...) {
        QDir(temp).removeRecursively();
        // Rethrown so that createProject can log the cause; its placed flag is still false, so it
        // deletes nothing more.
        throw;
    }
}

bool McAppManager::openProject(const QString& projectName) {
    vorn::log::info("openProject: {}", projectName);
    // Each refusal is logged and handed to the window with the same words (projectOpenFailed).
    auto fail = [&](const QString& reason) {
        for (const QString& line : reason.split(QLatin1Char('\n')))
            vorn::log::error("{}", line);
        vorn::log::error("Failed to load project metadata {}", projectName);
        emit projectOpenFailed(reason);
        return false;
    };
    // A name is a folder of the projects folder, never a path to somewhere else.
    if (!vorn::isValidProjectFolderName(projectName))
        return fail(QStringLiteral("Project %1 not found").arg(projectName));
    QString projectDir;
    try {
        projectDir = vorn::getProjectDir(projectName);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Cannot read the projects folder: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!QFileInfo(projectDir).isDir())
        return fail(QStringLiteral("Project %1 not found").arg(projectName));
    QString why;
    // Read from disk and not from m_projects, so a folder added or edited since the scan opens
    // with its present contents.
    const std::optional<McProjectData> data = loadMeta(projectDir, &why);
    if (!data) {
        QString reason = QStringLiteral("Failed to load project metadata %1").arg(projectDir);
        if (!why.isEmpty())
            reason += QLatin1Char('\n') + why;
        return fail(reason);
    }
    McProject* project = nullptr;
    try {
        // If the constructor throws, nothing has been activated yet and the current project stays
        // in place.
        project = new McProject(*data, projectDir, projectServices(), this);
    } catch (const std::exception& e) {
        return fail(
            QStringLiteral("Failed to open project %1: %2").arg(projectName, QString::fromUtf8(e.what())));
    }
    activate(project);
    McProjectManager::Instance()->onInitActiveProject();
    emit projectOpened(projectName);
    emit projectChanged();
    vorn::log::info("Loaded project {}", projectName);
    return true;
}

bool McAppManager::openProjectFromPath(const QString& projectPath) {
    vorn::log::info("openProject: {}", projectPath);
    const QString dir = vorn::file_url_to_local_path(projectPath);
    QString why;
    // An empty path is not handed to loadMeta; it ends in the same refusal, only without a cause
    // in why.
    const std::optional<McProjectData> data = dir.isEmpty() ? std::nullopt : loadMeta(dir, &why);
    if (!data) {
        QString reason = QStringLiteral("Project not found at path %1").arg(dir);
        if (!why.isEmpty())
            reason += QLatin1Char('\n') + why;
        for (const QString& line : reason.split(QLatin1Char('\n')))
            vorn::log::error("{}", line);
        emit projectOpenFailed(reason);
        return false;
    }
    // Only the name is taken from the path. If the folder /data/copy holds the projectName "walk",
    // the folder "walk" inside the projects folder is opened. Further refusals are logged and
    // signalled by openProject itself.
    return openProject(data->projectName);
}

// Checks only that metadata loads from the path. openProjectFromPath() can still fail after a true
// result, as it looks for the name in the projects folder.
bool McAppManager::isValidProjectPath(const QString& projectPath) const {
    const QString dir = vorn::file_url_to_local_path(projectPath);
    return !dir.isEmpty() && loadMeta(dir).has_value();
}

void McAppManager::saveProject() {
    McProject* project = getProject();
    if (!project) {
        vorn::log::info("no active project to save");
        return;
    }
    project->save();
}

QStringList McAppManager::getRecentProjectNames() const {
    // A fresh scan on each call, so the last-used times are those saved on disk; it also clears
    // abandoned temporaries, as each scan does.
    QList<McProjectData> records = scanProjectsDir().values();
    const McProject* active = getProject();
    // The active project is left out by name. records is a local copy, so m_projects keeps its
    // entry.
    if (active)
        records.erase(
            std::remove_if(records.begin(), records.end(),
                           [&](const McProjectData& r) { return r.projectName == active->getProjectName(); }),
            records.end());
    McProjectListModel::sortByLastUsedNewestFirst(records);
    QStringList names;
    for (const McProjectData& r : records)
        names << r.projectName;
    return names;
}

bool McAppManager::isPlatformSupportLocalProcessing() const {
#if defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

QString McAppManager::getDefaultProjectRunMode() const {
    return isPlatformSupportLocalProcessing() ? runModeLocal() : runModeCloud();
}

QString McAppManager::getDefaultDiagnosticDir() const {
    try {
        return vorn::getDefaultDiagnosticDir();
    } catch (const std::exception& e) {
        vorn::log::error("Cannot create the diagnostics folder: {}", e.what());
        // Empty means that no folder is available; getDefaultDiagnosticDirUri() tests for it.
        return QString();
    }
}

QString McAppManager::getDefaultDiagnosticDirUri() const {
    const QString dir = getDefaultDiagnosticDir();
    if (dir.isEmpty())
        return QString();
    // A failure here is only logged, and the caller still gets the address of the parent folder.
    if (!QDir(dir).mkpath(QStringLiteral("files")))
        vorn::log::error("Cannot create the folder {}", QDir(dir).filePath(QStringLiteral("files")));
    return QUrl::fromLocalFile(dir).toString();
}

QString McAppManager::getRootDirUri() const {
    try {
        return QUrl::fromLocalFile(vorn::getRootDir()).toString();
    } catch (const std::exception& e) {
        vorn::log::error("Cannot create the root folder: {}", e.what());
        return QString();
    }
}

QString McAppManager::getVersion() const {
    return vorn::getAppVersion();
}

QString McAppManager::getEngineVersion() const {
    // A missing key gives an empty string, not an error.
    return vorn::getSystemInfo().value(QStringLiteral("vorn_engine_version")).toString();
}

QString McAppManager::getApiSdkVersion() const {
    return vorn::getApiSdkVersion();
}

bool McAppManager::getIsDevApi() const {
    return McApiConfig::instance().isTestApi;
}

bool McAppManager::isNvidiaDriverWorking() const {
    // A missing "driver_ok" entry reads as false, so an unknown state counts as not working.
    return vorn::checkNvidiaGpu(vorn::getGpuMap()).value(QStringLiteral("driver_ok")).toBool();
}

void McAppManager::triggerShutdown() {
    if (m_shutdownTriggered) {
        vorn::log::info("Shutdown already triggered");
        return;
    }
    // Never reset, so the timer is armed once at most. shutdown() itself does not test the flag
    // and would run again if called directly.
    m_shutdownTriggered = true;
    vorn::log::info("Triggering shutdown");
    QTimer::singleShot(1000, this, &McAppManager::shutdown);
}

// Blocks its caller until both waits are over. The two quit handlers must run first, so that the
// player and the runs manager know of the exit before the wait for the remaining tasks begins.
void McAppManager::shutdown() {
    vorn::log::info("Shutting down the application");
    emit shutdownStarted();
    McSyncMediaPlayer::Instance()->handleAppQuit();
    McTakeRunsManager::Instance()->handleAppQuit();
    // Tasks may hand steps to the GUI thread while we wait: those are served here, so neither side
    // waits for the other for ever.
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
    // Cloud jobs work on threads of their own: they end within a second of the exit request, or after
    // the call they are in.
    McCloudTakeJob::waitForJobThreads();
    vorn::log::info("Shutting down finished");
    // Comes after both waits, so a receiver may take the pool tasks and the cloud job threads as
    // ended.
    emit shutdownFinished();
}
