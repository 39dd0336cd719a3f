#pragma once
// Every folder and file name the application reads or writes. A function whose folder is "created on
// use" creates it (with its parents) and lets a file-system failure reach the caller as FileSystemError.

#include <QString>

#include <stdexcept>

namespace vorn {

class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Per-user tree under $HOME/vornia.
QString getRootDir();
QString getProjectsDir();
QString getUserCamsModelsDir();
QString getDefaultDiagnosticDir();
QString getProjectDir(const QString& projectId);     // not created
QString getProjectMetaDir(const QString& projectId); // ".meta", hidden, created
QString getProjectTakesDir(const QString& projectId);
QString getProjectCalibsDir(const QString& projectId);
QString getProjectActorProfilesDir(const QString& projectId);
QString getProjectVideosDir(const QString& projectId);
QString getProjectTakeDir(const QString& projectId, const QString& takeId);
QString getLogDir();
QString getTakeLocalRunsRootDir(const QString& projectId, const QString& takeId);
QString getTakeCloudRunsRootDir(const QString& projectId, const QString& takeId);
QString getTakeLocalRunDir(const QString& projectId, const QString& takeId, const QString& runId);
QString getTakeCloudRunDir(const QString& projectId, const QString& takeId, const QString& runId);

// System temporary folder. It is shared by every user of the machine, and the program loads the
// converted animations (QML, which can hold script) from it and has the generator write its progress
// into it: its folders are used only when this user alone can write to them.
// privateTempDir(name): temp/<name> when it is a folder of this user that no one else can write to
// (made 0700 when missing), else temp/<name>-<uid> under the same checks; throws FileSystemError
// when neither can be used.
QString privateTempDir(const QString& name);
QString getQmlAnimationsRootDir();
QString getTrtGenProgressFilePath(); // temp/trt_gen_log/trt_gen_progress.txt (folder created)

// Application data (the platform's per-user location for "Vornia"/"Vornia").
QString getAppDataDir();
QString getCredentialsFilePath(); // creds/credentials.json (folder created)
QString getEngineAppDataDir();    // "ZorozApp" beside the application data folder (not created)
QString getEngineModelsDir();     // its "models" folder (not created)

// The install root of the processing engine; VORN_INSTALL_ROOT overrides the platform default.
QString getInstallRootDir();

// Program data delivered with the application, found from the program's own location.
QString getProgramDataDir();
QString getSettingsDir();
QString getPredefinedCameraModelPath();
QString getRigRootDir();
QString getDefaultRigRootDir();
QString getUserRigDir();
QString getRigDir(const QString& name, const QString& source); // throws std::invalid_argument
QString getSceneDir();

// The same paths computed only: nothing is created or hidden. For reads and checks that must not make
// folders; each returns what the creating function of the same name (with "get") returns.
namespace paths {
QString rootDir();
QString projectsDir();
QString projectTakesDir(const QString& projectId);
QString projectTakeDir(const QString& projectId, const QString& takeId);
QString takeLocalRunsRootDir(const QString& projectId, const QString& takeId);
QString takeCloudRunsRootDir(const QString& projectId, const QString& takeId);
QString takeLocalRunDir(const QString& projectId, const QString& takeId, const QString& runId);
QString takeCloudRunDir(const QString& projectId, const QString& takeId, const QString& runId);
// The run folders inside a given take folder.
QString localRunDirIn(const QString& takeDir, const QString& runId);
QString cloudRunDirIn(const QString& takeDir, const QString& runId);
} // namespace paths

// Makes a folder hidden and returns the same path; never fails (logs what it could not do).
QString ensureHiddenDir(const QString& path);

// Creates the folder with its parents; throws FileSystemError when that fails.
QString ensureDir(const QString& path);

} // namespace vorn
