// The application manager over real project folders: the scan, unique names, creating and opening
// projects, recent names, and the orderly shutdown with a busy thread pool; and the list models and the
// runs front reading a real active project.
#include "FileIo.h"
#include "GuiThread.h"
#include "McActorProfile.h"
#include "McActorProfileModel.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McContext.h"
#include "McListModelUpdater.h"
#include "McProject.h"
#include "McProjectData.h"
#include "McProjectListModel.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRunsManager.h"
#include "McTakeVideoModel.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "RunType.h"
#include "TestEnv.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vorn::test::LogCapture;
using vorn::test::TestEnv;
using vorn::test::writeTextFile;

namespace {

// Lists the paths below dir, hidden ones included. The iterator promises no order, so the list is
// sorted; two lists taken before and after a call can then be compared as a whole. Only paths are
// listed, so changed contents do not show.
QStringList treeOf(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// A project folder as another start of the application (or another machine) left it.
void writeProject(const QString& name, const QString& lastUsed) {
    McProjectData d;
    // The name also serves as the id and as the folder, which is how createProject() leaves a
    // project as well.
    d.projectId = name;
    d.projectName = name;
    d.cameraType = "Generic";
    d.cameraNumber = 4;
    d.creationTime = "2024-01-01T10:00:00";
    d.lastUsedTime = lastUsed;
    saveMeta(d, vorn::getProjectDir(name));
}

// The name the atomic writer gives a temporary of target, as written by process pid on host (empty:
// this host).
QString temporaryName(const QString& target, qint64 pid, const QString& host = {}) {
    // Starts from a name made by the writer itself, so that the test follows its format, and then
    // swaps only the process id and, if asked, the host.
    QString name = QString::fromStdString(vorn::formats::temporaryNameFor(target.toStdString()));
    const QString marker = ".tmp-";
    // Points just behind the last marker. The part before it is kept as it is, so the temporary
    // stays in the folder of its target.
    const qsizetype at = name.lastIndexOf(marker) + marker.size();
    QStringList parts = name.mid(at).split('-'); // host, pid, counter, random
    if (!host.isEmpty())
        parts[0] = host;
    parts[1] = QString::number(pid);
    return name.left(at) + parts.join('-');
}

// A process id that no process has any more.
qint64 goneProcessId() {
    // The child leaves through _exit, which skips the exit handlers and static destructors it
    // inherited from the test program. The parent must wait for it: until then the ended child is
    // a zombie whose id still counts as existing.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Parameters that createProject() accepts as they stand. They hold no project name, so the manager
// picks a free one, which is "project_1" in an empty projects folder. Tests copy the map and
// change one key.
const QVariantMap NewProject{{"cameraType", "Generic"}, {"cameraNumber", 4}, {"runMode", "Local"}};

} // namespace

// Runs each case in a folder of its own. init() makes the folder and the owner of the managers,
// the test writes its projects and then calls makeManager(), and cleanup() takes it all down.
// McContext and McProjectManager are single instances that live on from test to test, so whatever
// a test hangs on them has to be taken off again.
class TestAppManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QObject> owner; // parent of the managers of one test (and so of their projects)

    // Called by the tests and not by init(), because making the manager already scans the projects
    // folder: what a test wants found must be on disk before.
    McAppManager* makeManager() { return new McAppManager(owner.get()); }

private slots:
    void initTestCase() {
        // Switches QStandardPaths to its test locations before the project manager, which serves
        // the whole run, is initialized.
        QStandardPaths::setTestModeEnabled(true);
        McProjectManager::Instance()->initialize();
    }
    void init() {
        // The folder comes before the objects that work in it; cleanup() lets them go in the
        // opposite order.
        env = std::make_unique<TestEnv>();
        owner = std::make_unique<QObject>();
    }
    void cleanup() {
        // Tasks a test started (thumbnails of its videos) end before its folder goes, and before the
        // process's end takes the log away from under them.
        QThreadPool::globalInstance()->waitForDone();
        // The projects die with their manager: nothing may keep pointing at them.
        McContext::Instance()->updateActiveProject(nullptr);
        // The project manager outlives the test, while the views it points to may not.
        McProjectManager::Instance()->setViews(nullptr);
        // The managers and their projects are destroyed while the test's folder still exists.
        owner.reset();
        env.reset();
    }

    // Without a requested name the number starts at the count of projects plus one and grows until
    // it is free: "project_2" and "project_3" give a count of 2, "project_3" is taken, so the
    // result is "project_4". A requested name is kept if free, else it gets the first free suffix,
    // "_1" and then "_2".
    void uniqueProjectNames_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        QTest::addRow("count gives the next") << QStringList{"project_1", "project_2"} << ""
                                              << "project_3";
        QTest::addRow("count taken, grows") << QStringList{"project_2", "project_3"} << ""
                                            << "project_4";
        QTest::addRow("named, free") << QStringList{"project_1"} << "Demo"
                                     << "Demo";
        QTest::addRow("named, taken") << QStringList{"Demo"} << "Demo"
                                      << "Demo_1";
        QTest::addRow("named, taken twice") << QStringList{"Demo", "Demo_1"} << "Demo"
                                            << "Demo_2";
    }
    void uniqueProjectNames() {
        QFETCH(QStringList, existing);
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        for (const QString& name : existing)
            writeProject(name, "2024-02-01T10:00:00");
        McAppManager* app = makeManager();
        // The name offered beforehand has to be the one that the creation below arrives at.
        if (requested.isEmpty())
            QCOMPARE(app->getNewProjectNameCandidate(), expected);
        QVariantMap params = NewProject;
        params.insert("projectName", requested);
        QSignalSpy opened(app, &McAppManager::projectOpened);
        QVERIFY(app->createProject(params));
        // No event loop runs between the call and this check, so the signal must be sent before
        // createProject() returns.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), expected);
        QCOMPARE(app->getProject()->getProjectName(), expected);
        // Reads the record back from the folder, so the check does not lean on what the manager
        // holds in memory.
        const std::optional<McProjectData> onDisk = loadMeta(vorn::getProjectDir(expected));
        QVERIFY(onDisk.has_value());
        QCOMPARE(onDisk->projectId, expected);
        QCOMPARE(onDisk->runMode, QString("Local"));
        QCOMPARE(app->knownProjects().size(), existing.size() + 1);
        QCOMPARE(app->projectModels()->rowCount(), existing.size() + 1);
    }

    void brokenFoldersStayOutOfBothLists() {
        // One time has microseconds and the other has none. Both forms must be understood, for the
        // order of the recent names and for the text of the last-used role below.
        writeProject("project_1", "2024-03-01T10:00:00.000001");
        writeProject("project_2", "2024-05-01T10:00:00");
        // Only an id: not a project record.
        QVERIFY(writeTextFile(vorn::getProjectDir("no_name") + "/.meta/meta.json",
                              "{\"projectId\": \"no_name\"}"));
        QDir().mkpath(vorn::getProjectDir("just_a_folder"));
        QVERIFY(writeTextFile(vorn::getProjectsDir() + "/notes.txt", "not a project"));
        // The capture has to begin before the manager is made, since the scan logs its failures
        // during construction.
        LogCapture log;
        McAppManager* app = makeManager();
        QVERIFY(log.contains("Failed to load project metadata " + vorn::getProjectDir("no_name")));
        QVERIFY(log.contains("Creating McAppManager"));
        QVERIFY(log.contains("Backend created"));
        // The known projects come in name order and the recent ones by last use, newest first, so
        // the same two names appear here in opposite orders.
        QCOMPARE(app->knownProjects().keys(), QStringList({"project_1", "project_2"}));
        QCOMPARE(app->getRecentProjectNames(), QStringList({"project_2", "project_1"}));

        McProjectListModel* model = app->projectModels();
        // Checks the model's indexes, counts and signals against Qt's rules as long as it lives,
        // and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(0), McProjectListModel::ProjectNameRole).toString(),
                 QString("project_2"));
        QCOMPARE(model->data(model->index(1), McProjectListModel::CreationTimeRole).toString(),
                 QString("2024-01-01T10:00:00"));
        QCOMPARE(model->data(model->index(1), McProjectListModel::LastUsedTimeRole).toString(),
                 QString("03/01/2024 10:00:00 AM"));
        // Asks by number and not by enumerator, so that a role inserted before this one makes the
        // check fail.
        QCOMPARE(model->roleNames().value(Qt::UserRole + 4), QByteArray("lastUsedTime"));
    }

    void recentNamesNeverListTheActiveProject() {
        writeProject("older", "2024-01-05T10:00:00");
        writeProject("newer", "2024-06-05T10:00:00");
        McAppManager* app = makeManager();
        // Gives "older" the present time as its last use, which the end of this test relies on.
        QVERIFY(app->openProject("older"));
        // Opening makes it the most recent one on disk, yet it is not offered.
        QCOMPARE(app->getRecentProjectNames(), QStringList({"newer"}));
        // A project made outside the application shows up at once.
        writeProject("outside", "2025-01-01T00:00:00");
        // The list is read from disk again on each call: "outside" was written after the manager
        // had scanned, and its 2025 date puts it before "newer".
        QCOMPARE(app->getRecentProjectNames(), QStringList({"outside", "newer"}));
        QVERIFY(app->createProject(NewProject));
        // "older" is no longer active and so is offered again. Its last use is the time of this
        // test, later than the 2025 date of "outside", so it comes first.
        QCOMPARE(app->getRecentProjectNames().first(), QString("older"));
        QVERIFY(!app->getRecentProjectNames().contains(app->getProject()->getProjectName()));
    }

    void createProjectRefusesNamesThatAreNoFolderNames_data() {
        QTest::addColumn<QVariantMap>("params");
        // Copies the valid parameters and replaces one value, so that a refused row can only be
        // due to that value.
        auto with = [](const char* key, const QVariant& value) {
            QVariantMap p = NewProject;
            p.insert(key, value);
            return p;
        };
        QTest::addRow("parent folder") << with("projectName", "..");
        QTest::addRow("dot") << with("projectName", ".");
        QTest::addRow("path") << with("projectName", "a/b");
        QTest::addRow("escape") << with("projectName", "../outside");
        QTest::addRow("backslash") << with("projectName", "a\\b");
        // The NUL is put in as a QChar because one inside a plain literal would end the text
        // there, leaving just "a".
        QTest::addRow("NUL") << with("projectName", QString("a") + QChar(0) + "b");
        QTest::addRow("no camera type") << with("cameraType", "");
        QTest::addRow("camera number text") << with("cameraNumber", "four");
        QTest::addRow("camera number zero") << with("cameraNumber", 0);
        QTest::addRow("unknown run mode") << with("runMode", "Remote");
        QTest::addRow("log folder") << with("projectName", ".logs");
        QTest::addRow("hidden") << with("projectName", ".hidden");
        // Passes every check and fails on the disk: the current project must still be untouched.
        QTest::addRow("too long for a folder name") << with("projectName", QString(300, 'a'));
        // 130 characters would fit, but each é takes two bytes in UTF-8, which makes 260, above
        // the 255 bytes that common Linux file systems allow for one name.
        QTest::addRow("too long in bytes") << with("projectName", QString(130, QChar(0x00e9)));
    }
    void createProjectRefusesNamesThatAreNoFolderNames() {
        QFETCH(QVariantMap, params);
        writeProject("current", "2024-01-05T10:00:00");
        McAppManager* app = makeManager();
        QVERIFY(app->openProject("current"));
        McProject* before = app->getProject();
        // Taken after the opening, which writes to the disk itself, so that a later difference
        // comes from the refused creation.
        const QStringList tree = treeOf(env->home());
        // Closing the current project writes its file again (a new file, by rename): it must not happen.
        const QString metaFile = getMetaFilePath(before->getProjectDir());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(metaFile).constData(), &st), 0);
        // The same inode later on means that the file was not replaced. The list of paths could
        // not show this, as a rewritten file keeps its path.
        const ino_t inode = st.st_ino;
        QSignalSpy opened(app, &McAppManager::projectOpened);
        LogCapture log;
        QVERIFY(!app->createProject(params));
        QCOMPARE(opened.count(), 0);
        // Compares the pointers: the same object must still be active, not a reloaded copy of the
        // project.
        QCOMPARE(app->getProject(), before);
        QCOMPARE(treeOf(env->home()), tree);
        QCOMPARE(::stat(QFile::encodeName(metaFile).constData(), &st), 0);
        QCOMPARE(st.st_ino, inode);
        QVERIFY(!log.contains("Closing project"));
        // Exactly one line must tell of the refusal; on a failure the whole log is printed.
        QVERIFY2(log.lines().filter("no project created").size() == 1, qPrintable(log.lines().join('\n')));
        // And the next request goes through, closing the current project then.
        QVERIFY(app->createProject(NewProject));
        QCOMPARE(::stat(QFile::encodeName(metaFile).constData(), &st), 0);
        QVERIFY(st.st_ino != inode);
    }

    // Temporaries of the atomic writer, and projects still being built, whose process is gone are
    // removed when their folder is next loaded; those of a running process or of another host stay.
    void abandonedTemporariesRemovedOnLoad_data() {
        // Each row names the file or folder being written, who was writing it, and whether the
        // temporary must go. The rows with a gone writer go through the places where a project
        // keeps its files, since each of them has to be searched.
        QTest::addColumn<QString>("target"); // under the projects folder
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("removed");
        QTest::addRow("project file, writer gone") << "p/.meta/meta.json"
                                                   << "gone" << false << true;
        QTest::addRow("take file, writer gone") << "p/takes/.take_1/.meta.json"
                                                << "gone" << false << true;
        QTest::addRow("run record, writer gone") << "p/takes/.take_1/run/.meta.json"
                                                 << "gone" << false << true;
        QTest::addRow("video metadata, writer gone") << "p/videos/t_cam01.json"
                                                     << "gone" << false << true;
        QTest::addRow("actor profile, writer gone") << "p/actor_profiles/1.json"
                                                    << "gone" << false << true;
        QTest::addRow("calibration, writer gone") << "p/calibs/calib_1/calib/cam01.pkl"
                                                  << "gone" << false << true;
        // Lies beside the projects, not inside one, and is a folder, so the removal has to take
        // its contents as well.
        QTest::addRow("project being built, writer gone") << ".new_project"
                                                          << "gone" << true << true;
        QTest::addRow("project file, writer runs") << "p/.meta/meta.json"
                                                   << "running" << false << false;
        QTest::addRow("project being built, writer runs") << ".new_project"
                                                          << "running" << true << false;
        // A process id says nothing about another machine, so whether that writer still runs
        // cannot be found out here and its file stays.
        QTest::addRow("project file, other host") << "p/.meta/meta.json"
                                                  << "other host" << false << false;
        // Has the marker but nothing that tells who wrote it, so the file is left alone.
        QTest::addRow("name without host and pid") << "p/.meta/meta.json"
                                                   << "no pid" << false << false;
    }
    void abandonedTemporariesRemovedOnLoad() {
        QFETCH(QString, target);
        QFETCH(QString, writer);
        QFETCH(bool, isFolder);
        QFETCH(bool, removed);
        writeProject("p", "2024-01-05T10:00:00");
        // A live process lends its id to the "running" rows. It sleeps for 60 seconds, to outlast
        // the checks, and is killed at the end of the test.
        QProcess running;
        running.start("sleep", {"60"});
        QVERIFY(running.waitForStarted());
        const QString targetPath = vorn::getProjectsDir() + "/" + target;
        QString temp;
        // The "other host" case uses the id of an ended process too, so the foreign host name
        // alone can be what keeps that file.
        if (writer == "gone")
            temp = temporaryName(targetPath, goneProcessId());
        else if (writer == "running")
            temp = temporaryName(targetPath, running.processId());
        else if (writer == "other host")
            temp = temporaryName(targetPath, goneProcessId(), "elsewhere.example");
        else
            temp = targetPath + ".tmp-draft";
        // A project being built is a folder with a half-written record inside; the other
        // temporaries are the half-written file itself. The JSON breaks off after the key, as an
        // interrupted write would leave it.
        QVERIFY(writeTextFile(isFolder ? temp + "/.meta/meta.json" : temp, "{\"half\": "));
        // Has a similar name but lacks the ".tmp-" marker, so it must outlive the removal in every
        // row.
        QVERIFY(writeTextFile(vorn::getProjectsDir() + "/p/takes/.take_1/.meta.json.bak", "kept"));

        LogCapture log;
        McAppManager* app = makeManager();
        // The scan and the opening have both run before the checks, so the rows do not fix which
        // of the two removes a temporary.
        QVERIFY(app->openProject("p"));
        QCOMPARE(!QFileInfo::exists(temp), removed);
        QCOMPARE(log.contains("Removed the abandoned temporary " + temp), removed);
        QVERIFY(QFileInfo::exists(vorn::getProjectsDir() + "/p/takes/.take_1/.meta.json.bak"));
        // A project still being built must not be listed, not even in the row where its folder
        // stays.
        QCOMPARE(app->knownProjects().keys(), QStringList({"p"}));
        running.kill();
        running.waitForFinished();
    }

    void openingFailuresChangeNothing() {
        writeProject("real", "2024-01-05T10:00:00");
        McAppManager* app = makeManager();
        QSignalSpy opened(app, &McAppManager::projectOpened);
        QSignalSpy changed(app, &McAppManager::projectChanged);
        LogCapture log;
        QVERIFY(!app->openProject("missing"));
        QVERIFY(log.contains("Project missing not found"));
        QVERIFY(log.contains("Failed to load project metadata missing"));
        // A path does not pass for a name, although the folder it leads to may hold a readable
        // project.
        QVERIFY(!app->openProject("../projects/real"));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(app->getProject(), nullptr);

        // A readable project file outside the projects folder whose name is not a project here: false,
        // so that the launch dialog warns.
        const QString elsewhere = env->path("elsewhere/ghost");
        McProjectData ghost;
        ghost.projectId = ghost.projectName = "ghost";
        saveMeta(ghost, elsewhere);
        // Validity speaks only of a readable project file at the path, not of a project known
        // here. The answer is therefore yes, while opening the same path fails on the next line.
        QVERIFY(app->isValidProjectPath(QUrl::fromLocalFile(elsewhere).toString()));
        QVERIFY(!app->openProjectFromPath(QUrl::fromLocalFile(elsewhere).toString()));
        // The parent of the ghost's folder has no project file of its own, and a project further
        // down does not count. The path is given plainly here and as a file URL elsewhere; both
        // forms are accepted.
        QVERIFY(!app->openProjectFromPath(env->path("elsewhere")));
        QVERIFY(log.contains("Project not found at path " + env->path("elsewhere")));
        QCOMPARE(opened.count(), 0);

        QVERIFY(app->openProjectFromPath(QUrl::fromLocalFile(vorn::getProjectDir("real")).toString()));
        QCOMPARE(opened.count(), 1);
        // The spies have watched since before the first refusal, so a count of 1 belongs to this
        // opening alone.
        QCOMPARE(changed.count(), 1);
        QVERIFY(log.contains("Loaded project real"));
        // Opening sets the last-used time on disk.
        QVERIFY(loadMeta(vorn::getProjectDir("real"))->lastUsedTime > "2024-01-05T10:00:00");
    }

    // Every refused open hands the window the reason it logs. "{env}" stands for the test's folder and
    // "{projects}" for the projects folder.
    void openingFailuresAreTold_data() {
        QTest::addColumn<QString>("call"); // "path" (openProjectFromPath) or "name" (openProject)
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message"); // empty: the project opens
        QTest::addRow("folder without a project file") << "path"
                                                       << "{env}/plain"
                                                       << "Project not found at path {env}/plain";
        // The file exists but breaks off in the middle, so a second line names it. The reader's
        // own words follow there, which is why the test compares only the start of the message.
        QTest::addRow("unreadable project file")
            << "path"
            << "{env}/corrupt"
            << "Project not found at path {env}/corrupt\n{env}/corrupt/.meta/meta.json";
        // The file can be read, so the failure comes one step later, when its name is looked up
        // among the projects. The message therefore speaks of the name and not of the path.
        QTest::addRow("project file of a project not in the projects folder") << "path"
                                                                              << "{env}/ghost"
                                                                              << "Project ghost not found";
        QTest::addRow("unknown name") << "name"
                                      << "missing"
                                      << "Project missing not found";
        QTest::addRow("name that is a path") << "name"
                                             << "../projects/real"
                                             << "Project ../projects/real not found";
        QTest::addRow("project file without a name") << "name"
                                                     << "no_name"
                                                     << "Failed to load project metadata {projects}/no_name";
        // The counterpart to the refusals: a successful opening must not send the failure signal.
        QTest::addRow("a project opens") << "path"
                                         << "{projects}/real" << QString();
    }
    void openingFailuresAreTold() {
        QFETCH(QString, call);
        QFETCH(QString, target);
        QFETCH(QString, message);
        writeProject("real", "2024-01-05T10:00:00");
        QVERIFY(writeTextFile(vorn::getProjectDir("no_name") + "/.meta/meta.json",
                              "{\"projectId\": \"no_name\"}"));
        QDir().mkpath(env->path("plain"));
        QVERIFY(writeTextFile(env->path("corrupt/.meta/meta.json"), "{\"projectName\": "));
        McProjectData ghost;
        ghost.projectId = ghost.projectName = "ghost";
        saveMeta(ghost, env->path("ghost"));
        // Takes the text by value, because replace() changes the string it is called on.
        // chopped(1) drops the closing slash of the folder, so that "{env}/plain" gets one slash
        // and not two.
        const auto fill = [&](QString text) {
            return text.replace("{env}", env->path("").chopped(1))
                .replace("{projects}", vorn::getProjectsDir());
        };
        McAppManager* app = makeManager();
        QSignalSpy told(app, &McAppManager::projectOpenFailed);
        LogCapture log;
        // Only the paths hold placeholders; the names are passed on as written.
        const bool opened =
            call == "path" ? app->openProjectFromPath(fill(target)) : app->openProject(target);
        QCOMPARE(opened, message.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(told.count(), 0);
            return;
        }
        QCOMPARE(told.count(), 1);
        const QString shown = told.first().at(0).toString();
        // The cause of an unreadable file comes from the JSON reader: only its start is fixed.
        QVERIFY2(shown.startsWith(fill(message)), qPrintable(shown));
        // The log is searched line by line, as a message of two lines need not stand in it as one
        // piece.
        for (const QString& line : shown.split('\n'))
            QVERIFY2(log.contains(line), qPrintable(line));
    }

    void platformAndVersionAnswers() {
        McAppManager* app = makeManager();
        QCOMPARE(app->isPlatformSupportLocalProcessing(), true);
        QCOMPARE(app->getDefaultProjectRunMode(), QString("Local"));
        QCOMPARE(app->getVersionDate(), QString("2021-09-01"));
        const QString uri = app->getDefaultDiagnosticDirUri();
        QVERIFY(uri.startsWith("file:"));
        // The folder behind the URI must be there, with its "files" subfolder, by the time the URI
        // is handed out.
        QVERIFY(QFileInfo(QUrl(uri).toLocalFile() + "/files").isDir());
        QCOMPARE(QUrl(app->getRootDirUri()).toLocalFile(), vorn::getRootDir());
        LogCapture log;
        // Without a project, saving must come back with a log line and not reach for a missing
        // object.
        app->saveProject();
        QVERIFY(log.contains("no active project to save"));
    }

    // The closing dialog stays until the long task has ended, and the task's hand-over to the GUI thread
    // is served while the shutdown waits.
    void shutdownWaitsForTheThreadPool() {
        McAppManager* app = makeManager();
        // These flags are atomic because the pool's thread and the GUI thread both use them.
        std::atomic<bool> release{false};
        std::atomic<bool> taskEnded{false};
        std::atomic<bool> handedOver{false};
        // The task can end only after release is set, and only shutdownStarted sets it. The pool
        // is thus sure to be busy when the shutdown begins, whatever the speed of the machine.
        QThreadPool::globalInstance()->start([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Needs the GUI thread to process events. taskEnded is set after the call, so it also
            // shows that the task got past the hand-over.
            vorn::GuiThread::run([&] { handedOver = true; });
            taskEnded = true;
        });
        QSignalSpy started(app, &McAppManager::shutdownStarted);
        bool endedBeforeFinish = false;
        connect(app, &McAppManager::shutdownStarted, this, [&] { release = true; });
        // Keeps the state at the moment of the signal. Reading taskEnded after the wait would not
        // do, as the task could have ended between the signal and the check.
        connect(app, &McAppManager::shutdownFinished, this, [&] { endedBeforeFinish = taskEnded; });
        QSignalSpy finished(app, &McAppManager::shutdownFinished);
        LogCapture log;
        app->triggerShutdown();
        app->triggerShutdown();       // a second close request does not start a second shutdown
        QCOMPARE(started.count(), 0); // the dialog is drawn first
        // Runs the event loop, in which the start, the hand-over and the end take place, for at
        // most 10 seconds.
        QVERIFY(finished.wait(10000));
        QCOMPARE(started.count(), 1);
        QVERIFY(endedBeforeFinish);
        QVERIFY(handedOver);
        const QStringList lines = log.lines();
        QCOMPARE(lines.filter("Triggering shutdown").size(), 1);
        QVERIFY(log.contains("Shutting down the application"));
        QVERIFY(log.contains("Shutting down finished"));
        // Gives anything left of the second close request a chance to run, so that a second finish
        // would be counted below.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
    }

    // A replaced project stays while a pool task of it is out, then is freed; its callback ran on the
    // live object. One without tasks goes at once.
    void replacedProjectsAreFreedOnceIdle() {
        McAppManager* app = makeManager();
        QVERIFY(app->createProject(NewProject));
        QPointer<McProject> first = McContext::Instance()->getProject();
        QVERIFY(first);
        QThreadPool* pool = QThreadPool::globalInstance();
        // Tasks started by the creation end first, so that the count of tasks in flight below
        // begins from none.
        pool->waitForDone();
        const int threads = pool->maxThreadCount();
        // The pool is shared by the whole process. The guard gives it back its thread count even
        // when a failed check leaves the function early.
        const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
        // With one thread the tasks run one after the other: the gate's task holds it, and the
        // project's task stays queued until the gate is released.
        pool->setMaxThreadCount(1);
        QSemaphore gate;
        pool->start([&] { gate.acquire(); }); // the project's task waits behind this one
        first->retrieveRigs(true);
        QCOMPARE(first->tasksInFlight(), 1);
        int callbacks = 0;
        bool aliveInCallback = false;
        connect(first, &McProject::rigsUpdated, this, [&] {
            ++callbacks;
            // A QPointer turns null when its object is destroyed, so this records whether the
            // project was still there during its own callback.
            aliveInCallback = !first.isNull();
        });

        QVERIFY(app->createProject(NewProject));
        QVERIFY(McContext::Instance()->getProject() != first);
        // Carries out pending deleteLater() calls now instead of in a later event loop. A project
        // scheduled for deletion too early would be gone by the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first); // its task still refers to it
        gate.release();
        // The last steps need the event loop, so the check is repeated while events are processed,
        // until the project is gone or the time is up.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(callbacks, 1);
        QVERIFY(aliveInCallback);

        pool->waitForDone();
        QPointer<McProject> second = McContext::Instance()->getProject();
        QCOMPARE(second->tasksInFlight(), 0);
        // The first project got this name in the empty folder. It is loaded from disk as a new
        // object, which replaces the second project while that one has no task out.
        QVERIFY(app->openProject("project_1"));
        QTRY_VERIFY(second.isNull());
        QVERIFY(McContext::Instance()->getProject());
    }

    void takeRowsReadTheActiveProject() {
        McAppManager* app = makeManager();
        McTakeListModel takes;
        McTakeVideoModel videos;
        McCameraViewsModel views;
        McListModelUpdater modelViews(&takes, &videos, &views, owner.get());
        McProjectManager* pm = McProjectManager::Instance();
        // Connected before the project is created, so that the takes made below arrive in the
        // models through the project manager and not by hand.
        pm->setViews(&modelViews);
        // The views die with this function: detach them first.
        const std::shared_ptr<void> detach(nullptr, [&](void*) {
            // Runs when the function is left, also after a failed check, since a shared_ptr calls
            // its deleter even for a null pointer. It is declared after the models and so is
            // destroyed before them, while the pointers to them are still good.
            McContext::Instance()->updateActiveProject(nullptr);
            pm->setViews(nullptr);
        });
        QAbstractItemModelTester t1(&takes, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(modelViews.profiles(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(app->createProject(NewProject));
        // No type is asked for: the first take of the project becomes a calibration, "Extrinsic"
        // as checked below, and the second serves as the action take.
        McTake* calib = pm->createTake({});
        McTake* action = pm->createTake({});
        QVERIFY(calib && action);
        QCOMPARE(takes.takeIds(), QStringList({calib->getTakeId(), action->getTakeId()}));

        // A finished local action run with valid tracks, before the first read of its row.
        action->run()->initRunData(RunType::ActionLocal);
        action->runData()->setRunId("run_20240101000000");
        action->runData()->updateStatusProgress("Failed", 40, "Out of memory");
        const QString runDir = McTakeListModel::localActionRunDir(action);
        QVERIFY(writeTextFile(runDir + "/pose2d_track/a.json", "{}"));
        QVERIFY(writeTextFile(runDir + "/pose2d_track/b.json", "{}"));
        const QModelIndex row = takes.index(1);
        // The failed run may be started again and, with its track files present, edited, while an
        // update is not on offer.
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeEnableRunRole).toBool(), true);
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeShowEditRole).toBool(), true);
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeEnableEditRole).toBool(), true);
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeEnableUpdateRole).toBool(), false);
        QCOMPARE(takes.data(row, McTakeListModel::RunStatusColorRole).toString(), QString("red"));
        // The row puts more text behind the run's own message, so only the start is compared.
        QVERIFY(takes.data(row, McTakeListModel::RunStatusMessageRole)
                    .toString()
                    .startsWith("Run Error: Out of memory\n"));
        QCOMPARE(takes.data(row, McTakeListModel::TakeRole).value<QObject*>(), action);
        QCOMPARE(takes.data(row, McTakeListModel::SettingsRole).value<QObject*>(),
                 action->getSettingsAction());
        QCOMPARE(takes.data(row, McTakeListModel::RunProgressRole).toInt(), 40);
        QCOMPARE(takes.data(takes.index(0), McTakeListModel::TakeTypeRole).toString(), QString("Extrinsic"));

        // The editor session on the action take: only its own run is blocked; edits are off everywhere.
        takes.updateZorozEditSession(action->getTakeId(), "RUNNING");
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeEnableRunRole).toBool(), false);
        QCOMPARE(takes.data(row, McTakeListModel::ActionTakeShowEditorRunningRole).toBool(), true);
        QCOMPARE(takes.data(takes.index(0), McTakeListModel::ActionTakeEnableRunRole).toBool(), true);
        QCOMPARE(takes.data(takes.index(0), McTakeListModel::ActionTakeShowEditRole).toBool(), false);

        // A listed id the project does not know gives no value and a log line.
        LogCapture log;
        // Put straight into the model, past the project: the row exists, but there is no take
        // behind it.
        takes.addTake("take_99");
        QVERIFY(!takes.data(takes.index(2), McTakeListModel::TakeNameRole).isValid());
        QVERIFY(log.contains("McTakeListModel: data: "));

        // Actor profiles follow the project manager.
        const QString profileId = pm->createActorProfile("main");
        McActorProfileModel* profiles = modelViews.profiles();
        QCOMPARE(profiles->rowCount(), 1);
        QCOMPARE(profiles->data(profiles->index(0), McActorProfileModel::ProfileNameRole).toString(),
                 QString("main_1"));
        QCOMPARE(profiles->data(profiles->index(0), McActorProfileModel::ProfileIsReadyRole).toBool(), false);
        // An id that only the model knows: its row is there but has no value to give.
        profiles->addActorProfileId("77");
        QVERIFY(!profiles->data(profiles->index(1), McActorProfileModel::ProfileNameRole).isValid());
        QVERIFY(!profiles->removeActorProfileId("78"));
        QVERIFY(pm->deleteActorProfile(profileId));
        // Deleting through the project manager takes out the row of that profile and leaves the
        // unrelated one standing.
        QCOMPARE(profiles->actorProfileIds(), QStringList({"77"}));
    }

    void runStatusRelayStoresThenPassesOn() {
        McAppManager* app = makeManager();
        QVERIFY(app->createProject(NewProject));
        McTake* take = McProjectManager::Instance()->createTake({{"takeType", "Action"}});
        McTakeRunsManager runs(nullptr);
        QSignalSpy relayed(&runs, &McTakeRunsManager::takeRunStatusChanged);
        LogCapture log;
        // Sends the signal of the local manager by hand in place of a real run, so the relay is
        // tested without starting any processing.
        emit runs.localManager()->takeRunStatusChanged(take->getTakeId(), "Running", 30, "Tracking");
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(take->getRunStatus(), QString("Running"));
        QCOMPARE(take->runData()->getProgressMsg(), QString("Tracking"));
        QVERIFY(log.contains("McTakeRunsManager: takeId=" + take->getTakeId() +
                             ", status=Running, progress=30, msg=Tracking"));
        // The record on disk already holds it when the signal goes on.
        McTakeRun reread(take->getRunDir(), nullptr);
        // A second object over the same folder sees only what was saved, so the status held in
        // memory by the take cannot make the check pass.
        reread.tryLoad();
        QCOMPARE(reread.getStatus(), QString("Running"));
        // Comes from the cloud side, which feeds the same relay. There is no take to store the
        // status in, so the signal is not passed on and the count stays at 1.
        emit runs.cloudManager()->takeRunStatusChanged("take_404", "Running", 1, "");
        QCOMPARE(relayed.count(), 1);
        QVERIFY(log.contains("Take take_404 not found in project"));
        QCOMPARE(runs.getIncompleteTakes().size(), 0); // the only action take is running
    }

    void videoRowsOfAnUnreadableVideo() {
        McAppManager* app = makeManager();
        QVERIFY(app->createProject(NewProject));
        // A manager of the test's own, pointed at the new project by its id and handed to the
        // model below.
        McVideoManager manager;
        QVERIFY(manager.loadProjectVideos(app->getProject()->getProjectId()));
        const QString src = env->path("cam01_take.mp4");
        // Has the name of a video but holds plain text. The import still succeeds, and the
        // resolution falls back to 0 by 0 because no metadata can be read.
        QVERIFY(writeTextFile(src, "not a video"));
        McTakeVideo* video = manager.importVideo(src, "cam01");
        QVERIFY(video);
        McTakeVideoModel model(nullptr, &manager);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The imported video goes by its file name without the extension; the second id belongs to
        // no video.
        model.addVideo("cam01_take");
        model.addVideo("cam02_gone");
        const QVariantMap res = model.data(model.index(0), McTakeVideoModel::ResolutionRole).toMap();
        QCOMPARE(res.value("w").toInt(), 0);
        QCOMPARE(res.value("h").toInt(), 0);
        QCOMPARE(model.data(model.index(0), McTakeVideoModel::CameraIdRole).toString(), QString("cam01"));
        QCOMPARE(model.data(model.index(0), McTakeVideoModel::CalibStateRole).toString(), QString("Empty"));
        QCOMPARE(model.data(model.index(0), McTakeVideoModel::VideoNameRole).toString(),
                 QString("cam01_take.mp4"));
        LogCapture log;
        // A missing video gives an invalid value and a log line, while its row stays in the list.
        QVERIFY(!model.data(model.index(1), McTakeVideoModel::VideoIdRole).isValid());
        QVERIFY(log.contains("McTakeVideoModel: data: video not found: cam02_gone"));
        // The model adds its roles to Qt's standard ones and does not replace them, hence
        // "display" is still there. The next check asks by number, so a shifted role shows up.
        QCOMPARE(model.roleNames().value(Qt::DisplayRole), QByteArray("display"));
        QCOMPARE(model.roleNames().value(Qt::UserRole + 8), QByteArray("videoName"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestAppManager)
#include "tst_app_manager.moc"
