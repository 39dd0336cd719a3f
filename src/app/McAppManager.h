#pragma once
// The application-level front for QML: the known projects of the projects folder, creating and opening
// projects (the active project of McContext), the launch list and the recent names, version and platform
// questions, and the orderly shutdown when the main window closes.

#include "McProjectData.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "McProject.h"
class McProjectListModel;

class McAppManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(McProject* project READ getProject NOTIFY projectChanged)
    Q_PROPERTY(QObject* projectModels READ projectModelsObject CONSTANT)

public:
    static McAppManager* Instance();
    // The application uses Instance(); tests may make managers of their own. Scans the projects folder.
    explicit McAppManager(QObject* parent = nullptr);

    McProject* getProject() const;
    McProjectListModel* projectModels() const { return m_projectModel; }
    // Name -> record of every project found by the scan or created since.
    QMap<QString, McProjectData> knownProjects() const { return m_projects; }

    // True when the project was made and opened. Refused (logged, nothing created, nothing closed):
    // a name that is not a plain folder name, no "cameraType", a "cameraNumber" that is not a positive
    // whole number, a "runMode" other than "Local" or "Cloud".
    Q_INVOKABLE bool createProject(const QVariantMap& newProjectParams);
    // True when the project of that name in the projects folder opened.
    Q_INVOKABLE bool openProject(const QString& projectName);
    // True only when a project opened (the project of the folder's "projectName" in the projects folder).
    Q_INVOKABLE bool openProjectFromPath(const QString& projectPath);
    Q_INVOKABLE bool isValidProjectPath(const QString& projectPath) const;
    Q_INVOKABLE void saveProject();
    Q_INVOKABLE QStringList getRecentProjectNames() const;
    Q_INVOKABLE QString getNewProjectNameCandidate() const;
    Q_INVOKABLE bool isPlatformSupportLocalProcessing() const;
    Q_INVOKABLE QString getDefaultProjectRunMode() const;
    Q_INVOKABLE QString getDefaultDiagnosticDirUri() const;
    Q_INVOKABLE QString getDefaultDiagnosticDir() const;
    Q_INVOKABLE QString getRootDirUri() const;
    Q_INVOKABLE QString getVersion() const;
    Q_INVOKABLE QString getAppVersion() const { return getVersion(); }
    Q_INVOKABLE QString getEngineVersion() const;
    Q_INVOKABLE QString getApiSdkVersion() const;
    Q_INVOKABLE bool getIsDevApi() const;
    Q_INVOKABLE bool isDevCloudApi() const { return getIsDevApi(); }
    Q_INVOKABLE QString getVersionDate() const { return QStringLiteral("2021-09-01"); }
    Q_INVOKABLE bool isNvidiaDriverWorking() const;
    // Starts the orderly shutdown 1000 ms from now (the closing dialog is drawn first). A second call
    // while one is pending or running does nothing.
    Q_INVOKABLE void triggerShutdown();

    // What the shutdown timer runs: the player and the runs manager quit, then the GUI thread waits for
    // the thread pool to run empty while it keeps serving steps that tasks hand to it.
    void shutdown();

    // "project_" + (known projects + 1), growing while taken.
    QString genUniqueProjectName() const;
    // The name when free, else the first free of name_1, name_2, ...
    QString ensureUniqueProjectName(const QString& name) const;
    // Every project of the projects folder, by name (a later folder wins a name); broken ones logged.
    static QMap<QString, McProjectData> scanProjectsDir();

signals:
    void projectOpened(const QString& projectName);
    // A project did not open: the reason, as logged (one line, or a line and its cause).
    void projectOpenFailed(const QString& message);
    void projectChanged();
    void shutdownStarted();
    void shutdownFinished();

private:
    QObject* projectModelsObject() const;
    bool isNameTaken(const QString& name) const;
    // Writes the new project's folders and file under a hidden temporary name beside projectDir, then
    // renames it to projectDir (never over an existing entry). Throws; on failure nothing stays.
    static void buildProjectFolder(const McProjectData& data, const QString& projectDir);
    void resetListModel();
    // What the projects this manager opens are given: the application's video manager and cloud account.
    static McProjectServices projectServices();
    // Makes project the active one; the project this manager made before it is freed once none of its
    // tasks is out (unless something made it active again meanwhile).
    void activate(McProject* project);

    QMap<QString, McProjectData> m_projects;
    QPointer<McProject> m_madeProject; // the last project this manager made
    McProjectListModel* m_projectModel;
    bool m_shutdownTriggered = false;
};
