/*
 * Works out where the program keeps projects, takes, runs, temporary files, settings and rigs.
 * Most getters of the project tree create the folder they name, each building on its parent's
 * getter, so asking for a run folder makes the whole chain above it. The functions in the paths
 * namespace give the same locations without creating anything, for callers that only want to look.
 * Both sets spell out the folder names separately, so a change to one must be made in the other.
 */
#include "Paths.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

// Returns its argument so that calls can be nested. mkpath makes missing parents too, and a link
// to a folder counts as a folder.
QString ensureDir(const QString& path) {
    if (QFileInfo(path).isDir())
        return path;
    if (!QDir().mkpath(path))
        throw FileSystemError("Cannot create the folder " + path.toStdString());
    return path;
}

namespace {

QString join(const QString& a, const QString& b) {
    return a + QLatin1Char('/') + b;
}

// A hidden folder created on use: made, then hidden once, when it did not exist before.
QString ensureHidden(const QString& path) {
    // Must be read before ensureDir, after which the folder exists in any case. On Windows hiding
    // starts a process, so it is done only for a new folder.
    const bool existed = QFileInfo(path).isDir();
    ensureDir(path);
    if (!existed)
        ensureHiddenDir(path);
    return path;
}

} // namespace

QString getRootDir() {
    return ensureDir(join(QDir::homePath(), QStringLiteral("vornia")));
}
QString getProjectsDir() {
    return ensureDir(join(getRootDir(), QStringLiteral("projects")));
}
QString getUserCamsModelsDir() {
    return ensureDir(join(getRootDir(), QStringLiteral("camera_models")));
}
QString getDefaultDiagnosticDir() {
    return ensureDir(join(getRootDir(), QStringLiteral("diagnostics")));
}
// Creates the projects folder but not the project's own, so the result may not exist yet.
QString getProjectDir(const QString& projectId) {
    return join(getProjectsDir(), projectId);
}
QString getProjectMetaDir(const QString& projectId) {
    return ensureHidden(join(getProjectDir(projectId), QStringLiteral(".meta")));
}
QString getProjectTakesDir(const QString& projectId) {
    return ensureDir(join(getProjectDir(projectId), QStringLiteral("takes")));
}
QString getProjectCalibsDir(const QString& projectId) {
    return ensureDir(join(getProjectDir(projectId), QStringLiteral("calibs")));
}
QString getProjectActorProfilesDir(const QString& projectId) {
    return ensureDir(join(getProjectDir(projectId), QStringLiteral("actor_profiles")));
}
QString getProjectVideosDir(const QString& projectId) {
    return ensureDir(join(getProjectDir(projectId), QStringLiteral("videos")));
}
// Take "t1" of project "p1" lives in <home>/vornia/projects/p1/takes/.t1. The dot is added here,
// so takeId is passed without it.
QString getProjectTakeDir(const QString& projectId, const QString& takeId) {
    return ensureHiddenDir(ensureDir(join(getProjectTakesDir(projectId), QLatin1Char('.') + takeId)));
}
QString getLogDir() {
    return ensureHiddenDir(ensureDir(join(getProjectsDir(), QStringLiteral(".logs"))));
}
QString getTakeLocalRunsRootDir(const QString& projectId, const QString& takeId) {
    return ensureHiddenDir(
        ensureDir(join(getProjectTakeDir(projectId, takeId), QStringLiteral(".runs_local"))));
}
QString getTakeCloudRunsRootDir(const QString& projectId, const QString& takeId) {
    return ensureHiddenDir(
        ensureDir(join(getProjectTakeDir(projectId, takeId), QStringLiteral(".runs_cloud"))));
}
// Creates the run folder and everything above it; use paths::takeLocalRunDir to ask about a run
// without making it.
QString getTakeLocalRunDir(const QString& projectId, const QString& takeId, const QString& runId) {
    return ensureDir(join(getTakeLocalRunsRootDir(projectId, takeId), runId));
}
QString getTakeCloudRunDir(const QString& projectId, const QString& takeId, const QString& runId) {
    return ensureDir(join(getTakeCloudRunsRootDir(projectId, takeId), runId));
}

namespace {

// Why `path` is not a folder that this user alone can write to; empty when it is one. A missing folder
// is made so (0700).
QString privateDirFault(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat rather than stat, so that a link is seen as a link and not as the folder it points to.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return QString::fromLocal8Bit(std::strerror(errno));
        // EEXIST means that another process made the entry since the first lstat. That is no
        // failure here, because the entry still goes through all the checks below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return QString::fromLocal8Bit(std::strerror(errno));
        // The first lstat failed and filled nothing in, so st has to be read again before it is
        // examined.
        if (::lstat(native.constData(), &st) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // Looks at write bits only: mode 0755 passes, while 0775 fails on its group bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others can write to it");
    return {};
}

} // namespace

// Tries <temp>/name, then the same name with the user id added, such as "vornia-1000", which lets
// several users share one temp folder. The second goes through the same checks, and when it fails
// too this throws rather than return a folder that did not pass.
QString privateTempDir(const QString& name) {
    const QString preferred = join(QDir::tempPath(), name);
    QString fault = privateDirFault(preferred);
    if (fault.isEmpty())
        return preferred;
    const QString own = preferred + QLatin1Char('-') + QString::number(::geteuid());
    vorn::log::warning("The temporary folder {} is not used ({}): using {}", preferred, fault, own);
    fault = privateDirFault(own);
    if (fault.isEmpty())
        return own;
    throw FileSystemError("No private temporary folder: " + own.toStdString() + " cannot be used (" +
                          fault.toStdString() + ")");
}

QString getQmlAnimationsRootDir() {
    return ensureDir(join(privateTempDir(QStringLiteral("vornia")), QStringLiteral("qml_animations")));
}
// Only the folder is made; the file itself may not exist.
QString getTrtGenProgressFilePath() {
    return join(privateTempDir(QStringLiteral("trt_gen_log")), QStringLiteral("trt_gen_progress.txt"));
}

QString getAppDataDir() {
    // Without an application object the organisation and application names are still ours.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("Vornia"));
    // Both names become part of AppDataLocation, so they must be set before it is asked for. They
    // are set for the whole process, and names already given are kept.
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("Vornia"));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
// Creates the "creds" folder, not the file.
QString getCredentialsFilePath() {
    return join(ensureDir(join(getAppDataDir(), QStringLiteral("creds"))),
                QStringLiteral("credentials.json"));
}
// A sibling of the program's own data folder: absolutePath drops the last part, so
// ".../Vornia/Vornia" leads to ".../Vornia/ZorozApp". Nothing is created.
QString getEngineAppDataDir() {
    return join(QFileInfo(getAppDataDir()).absolutePath(), QStringLiteral("ZorozApp"));
}
QString getEngineModelsDir() {
    return join(getEngineAppDataDir(), QStringLiteral("models"));
}

// The result ends with a slash in every branch, so callers can append a name directly; an override
// of "/opt/v" becomes "/opt/v/".
QString getInstallRootDir() {
    const QString overridden = qEnvironmentVariable("VORN_INSTALL_ROOT");
    if (!overridden.isEmpty())
        return overridden.endsWith('/') ? overridden : overridden + '/';
#if defined(Q_OS_WIN)
    return QStringLiteral("C:/Program Files/vornia/");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("/Applications/vornia/");
#else
    return QStringLiteral("/usr/local/vornia/");
#endif
}

QString getProgramDataDir() {
    // Beside the program (the build tree and a portable install), or ../share/vornia (an installed layout).
    const QString appDir = QCoreApplication::applicationDirPath();
    // The "settings" folder is the mark by which a data folder is recognised; rigs and scene are
    // then taken from the same place.
    if (QFileInfo(join(appDir, QStringLiteral("settings"))).isDir())
        return appDir;
    // A program in /opt/v/bin gives /opt/v/share/vornia; cleanPath removes the "..".
    const QString shared = QDir::cleanPath(join(appDir, QStringLiteral("../share/vornia")));
    if (QFileInfo(join(shared, QStringLiteral("settings"))).isDir())
        return shared;
    // Neither place has the mark: the program's folder is still returned, so the paths built on it
    // may not exist.
    return appDir;
}
QString getSettingsDir() {
    return join(getProgramDataDir(), QStringLiteral("settings"));
}
QString getPredefinedCameraModelPath() {
    return join(getSettingsDir(), QStringLiteral("camera_models.yaml"));
}
QString getRigRootDir() {
    return join(getProgramDataDir(), QStringLiteral("rig"));
}
QString getDefaultRigRootDir() {
    return join(getRigRootDir(), QStringLiteral("default"));
}
QString getUserRigDir() {
    return join(getRigRootDir(), QStringLiteral("user"));
}
// Accepts exactly "default" or "user", case included, and throws std::invalid_argument for the
// rest, an empty source among them. Whether the rig's folder exists is not checked.
QString getRigDir(const QString& name, const QString& source) {
    if (source == QLatin1String("default"))
        return join(getDefaultRigRootDir(), name);
    if (source == QLatin1String("user"))
        return join(getUserRigDir(), name);
    throw std::invalid_argument("Invalid rig source: " + source.toStdString());
}
QString getSceneDir() {
    return join(getProgramDataDir(), QStringLiteral("scene"));
}

// Failing to hide is only logged, never thrown, and the path is returned either way, so the
// getters above go on with a visible folder.
QString ensureHiddenDir(const QString& path) {
#if defined(Q_OS_WIN)
    QProcess p;
    p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) { a->flags |= 0x08000000; });
    p.start(QStringLiteral("attrib"), {QStringLiteral("+H"), QDir::toNativeSeparators(path)});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        log::warning("Unable to hide directory '{}': attrib failed", path);
#elif defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    // Here the leading dot alone hides a folder, so there is nothing to do but check the name.
    if (!QFileInfo(path).fileName().startsWith('.'))
        log::error("Unable to hide directory '{}' on macOS/Linux. The directory name must start with .",
                   path);
#else
    log::warning("Unable to hide directory '{}' on unknown platform '{}'.", path, QSysInfo::kernelType());
#endif
    return path;
}

namespace paths {

// Must name the same folder as getRootDir, which also creates it; every function below except the
// two that take a takeDir builds on this one.
QString rootDir() {
    return join(QDir::homePath(), QStringLiteral("vornia"));
}
QString projectsDir() {
    return join(rootDir(), QStringLiteral("projects"));
}
QString projectTakesDir(const QString& projectId) {
    return join(join(projectsDir(), projectId), QStringLiteral("takes"));
}
QString projectTakeDir(const QString& projectId, const QString& takeId) {
    // The same leading dot as in getProjectTakeDir; without it an existing take would not be
    // found.
    return join(projectTakesDir(projectId), QLatin1Char('.') + takeId);
}
QString takeLocalRunsRootDir(const QString& projectId, const QString& takeId) {
    return join(projectTakeDir(projectId, takeId), QStringLiteral(".runs_local"));
}
QString takeCloudRunsRootDir(const QString& projectId, const QString& takeId) {
    return join(projectTakeDir(projectId, takeId), QStringLiteral(".runs_cloud"));
}
QString takeLocalRunDir(const QString& projectId, const QString& takeId, const QString& runId) {
    return join(takeLocalRunsRootDir(projectId, takeId), runId);
}
QString takeCloudRunDir(const QString& projectId, const QString& takeId, const QString& runId) {
    return join(takeCloudRunsRootDir(projectId, takeId), runId);
}
// Starts from a take folder the caller already has, so the take need not lie under projectsDir.
// The run folder may not exist.
QString localRunDirIn(const QString& takeDir, const QString& runId) {
    return join(join(takeDir, QStringLiteral(".runs_local")), runId);
}
QString cloudRunDirIn(const QString& takeDir, const QString& runId) {
    return join(join(takeDir, QStringLiteral(".runs_cloud")), runId);
}

} // namespace paths

} // namespace vorn
