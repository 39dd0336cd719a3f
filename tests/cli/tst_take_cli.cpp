// vornia-cli take import-folder and take status, run as the child processes a script runs, over a
// project of generated footage in a private HOME.
#include "FileLock.h"
#include "JsonFile.h"
#include "McAppManager.h"
#include "McContext.h"
#include "McImportTakesBackend.h"
#include "McProjectData.h"
#include "McProjectManager.h"
#include "Paths.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace vorn::test;

namespace {

// What one finished command left behind. A code of -1 means that it did not start or did not end
// in time, and -2 that it crashed or was killed by a signal, so neither can pass for the 0 or 2
// that the tests compare with.
struct Run {
    int code = -1;
    QByteArray out, err;
    // Takes the whole of standard output as one JSON document. Parsing throws if the output is
    // empty or holds more than that document, so a stray message on standard output fails the
    // test.
    Json json() const { return Json::parse(out.constData(), out.constData() + out.size()); }
};

// Runs the command to its end and collects both streams. It blocks, so a test that needs another
// process at the same time starts that one itself before calling this.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(binPath("vornia-cli"), args);
    Run r;
    // False also when the program could not be started. The streams stay empty then, and a child
    // that is still running is killed as p is destroyed.
    if (!p.waitForFinished(120000))
        return r;
    // The exit code has a meaning after a normal exit alone, so a crash gets a value of its own.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

std::string str(const QString& s) {
    return s.toStdString();
}

// A two-camera project without a resolution rule, and a folder of footage with valid and invalid takes.
QString makeProjectAndFootage(TestEnv& env) {
    // The project is written straight into the projects folder, with no command involved. The
    // folder name P is what the tests pass as PROJECT.
    McProjectData d;
    d.projectId = d.projectName = "P";
    d.cameraType = "Generic";
    d.cameraNumber = 2;
    saveMeta(d, vorn::getProjectsDir() + "/P");
    const QString dir = env.path("footage");
    // The six files of this loop share one set of parameters. With two cameras in the project,
    // calib and walk are complete, lonely lacks its second video, and cam02.mp4 has no take name
    // before the camera.
    VideoParams p;
    for (const QString& name : {"calib_cam01.mp4", "calib_cam02.mp4", "walk_cam01.mp4", "walk_cam02.mp4",
                                "lonely_cam01.mp4", "cam02.mp4"})
        if (!writeVideo(dir + "/" + name, p))
            return {};
    // The mixed pair differs in frame size alone: cam01 keeps the default size and cam02 is 80 by
    // 60. The broken pair has one file that cannot be read beside a good one. An empty return
    // value tells the caller that the footage could not be written.
    VideoParams wide = p;
    wide.width = 80;
    wide.height = 60;
    if (!writeVideo(dir + "/mixed_cam01.mp4", p) || !writeVideo(dir + "/mixed_cam02.mp4", wide) ||
        !writeUnreadableVideo(dir + "/broken_cam01.avi", p) || !writeVideo(dir + "/broken_cam02.avi", p))
        return {};
    return dir;
}

// What a candidate is, as the command prints it.
Json candidateFacts(const Json& c) {
    // Each video becomes a three-element array of camera, duration and error name. The order has
    // to match the one built from the back end's takes below, because the two sides are compared
    // as text.
    Json videos = Json::array();
    for (const Json& v : c.at("videos"))
        videos.push_back({v.at("cameraId"), v.at("durationMs"), v.at("errorName")});
    // The take's own reason comes first; the files' reasons follow it.
    const Json reason = c.at("isValid").get<bool>() ? Json(nullptr) : c.at("reasons").at(0);
    // A valid take has null as its reason, which is also what an empty errorMsg becomes on the
    // other side of the comparison.
    return {c.at("takeName"), c.at("takeType"), c.at("isValid"), reason, c.at("cameras"), videos};
}

} // namespace

class TestTakeCli : public QObject {
    Q_OBJECT

private slots:
    // Makes QStandardPaths answer with test locations, so this process stays out of the user's own
    // settings and data folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs the scan twice over the same footage, once through the command and once through the
    // back end in this process, and requires the same candidates in the same order with the same
    // facts.
    void importFolderShowsWhatTheDialogShows() {
        TestEnv env;
        const QString footage = makeProjectAndFootage(env);
        QVERIFY(!footage.isEmpty());
        const Run r = cli({"take", "import-folder", "P", footage});
        QCOMPARE(r.code, 0);
        const Json printed = r.json();
        QCOMPARE(printed.at("imported").size(), std::size_t(0)); // nothing chosen, nothing imported

        // The dialog's back end, in this process, over the same folder.
        McProjectManager::Instance();
        McAppManager app;
        QVERIFY(app.openProject("P"));
        McImportTakesBackend backend;
        backend.buildPreviewTakesList(footage);
        // The listing can still be going on when the call returns. The macro keeps the event loop
        // turning until the flag drops, and the takes are read after that.
        QTRY_VERIFY_WITH_TIMEOUT(!backend.getIsTakesListing(), 120000);
        Json expected = Json::array();
        for (const McPreviewTakePtr& t : backend.previewTakes()) {
            Json cameras = Json::array();
            Json videos = Json::array();
            for (const ParsedVideoMeta& m : t->videoMetas) {
                // A file without a camera id is left out of the camera list, but it keeps its
                // entry among the videos, with an empty string as the camera.
                if (!m.cameraId.isEmpty())
                    cameras.push_back(str(m.cameraId));
                videos.push_back({str(m.cameraId), m.durationMs, str(parsingErrorName(m.errorCode))});
            }
            expected.push_back({str(t->takeName), str(takeTypeValue(t->takeType)), t->isValid,
                                t->errorMsg.isEmpty() ? Json(nullptr) : Json(str(t->errorMsg)), cameras,
                                videos});
        }
        Json got = Json::array();
        for (const Json& c : printed.at("candidates"))
            got.push_back(candidateFacts(c));
        // Comparing the dumps as strings makes a failure print the JSON of both sides and not just
        // that they differ.
        QCOMPARE(QString::fromStdString(got.dump(1)), QString::fromStdString(expected.dump(1)));
        QCOMPARE(expected.size(), std::size_t(6)); // calib, walk, lonely, No name found, mixed, broken
        // The context is shared by the whole process, so the project is taken out of it before app
        // and env are destroyed at the end of this test.
        McContext::Instance()->updateActiveProject(nullptr);
        // The scan alone changed nothing in the project.
        QVERIFY(
            QDir(vorn::getProjectsDir() + "/P/takes").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void importChosenTakesAndShowTheirStatus() {
        TestEnv env;
        const QString footage = makeProjectAndFootage(env);
        QVERIFY(!footage.isEmpty());
        // The option --take chooses and may be repeated, while --type gives a chosen take its type
        // as NAME=TYPE. The other four candidates of the footage, valid or not, must stay out.
        Run r = cli({"take", "import-folder", "P", footage, "--take", "calib", "--take", "walk", "--type",
                     "calib=Extrinsic", "--type", "walk=Extrinsic"});
        QCOMPARE(r.code, 0);
        Json imported = r.json().at("imported");
        QCOMPARE(imported.size(), std::size_t(2));
        QCOMPARE(imported[0].at("takeName").get<std::string>(), std::string("calib"));
        QCOMPARE(imported[1].at("takeType").get<std::string>(), std::string("Extrinsic")); // retyped

        r = cli({"take", "status", "P"});
        QCOMPARE(r.code, 0);
        Json takes = r.json().at("takes");
        QCOMPARE(takes.size(), std::size_t(2));
        // Index 1 is walk and index 0 is calib. The lock check below relies on this order: it
        // locks the one and expects the other to stay free.
        QCOMPARE(takes[1].at("takeName").get<std::string>(), std::string("walk"));
        QCOMPARE(takes[1].at("takeType").get<std::string>(), std::string("Extrinsic"));
        QVERIFY(takes[1].at("lockedBy").is_null());

        // A process working on the take shows as its holder.
        const QString takeDir = vorn::getProjectsDir() + "/P/takes/." +
                                QString::fromStdString(takes[1].at("takeId").get<std::string>());
        // A take's folder is named by a dot and its takeId, not by the take name. Checking it
        // first keeps a wrong path from showing up later as a missing lock.
        QVERIFY(QFileInfo(takeDir).isDir());
        QProcess holder;
        holder.start(binPath("lock_holder"), {vorn::FileLock::takeLockPath(takeDir)});
        // The helper prints a line once it has the lock. Without this wait the status command
        // could run before the lock is held and report nobody.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        r = cli({"take", "status", "P"});
        QCOMPARE(r.code, 0);
        const Json lockedBy = r.json().at("takes")[1].at("lockedBy");
        QCOMPARE(lockedBy.at("pid").get<qint64>(), qint64(holder.processId()));
        QVERIFY(r.json().at("takes")[0].at("lockedBy").is_null());
        // Closing the helper's standard input tells it to end, which also gives the lock back.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
    }

    // Each row holds the arguments and a part of the expected message. The folder of the footage
    // is not known until a row runs, so @footage and @nothing stand in for paths that refusals()
    // fills in.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addRow("no folder") << QStringList{"take", "import-folder", "P"} << "needs PROJECT and FOLDER";
        QTest::addRow("unknown project")
            << QStringList{"take", "import-folder", "Nope", "@footage"} << "cannot open project Nope";
        QTest::addRow("path as project")
            << QStringList{"take", "import-folder", "../P", "@footage"} << "is not a project name";
        QTest::addRow("folder missing")
            << QStringList{"take", "import-folder", "P", "@nothing"} << "is not a folder";
        QTest::addRow("all and take")
            << QStringList{"take", "import-folder", "P", "@footage", "--all", "--take", "walk"}
            << "do not go together";
        QTest::addRow("bad type") << QStringList{"take",     "import-folder", "P",
                                                 "@footage", "--type",        "walk=Intrinsic"}
                                  << "NAME=Extrinsic or NAME=Action";
        // No file in the footage belongs to a take named run, so giving it a type is an error and
        // is not ignored.
        QTest::addRow("type of nothing")
            << QStringList{"take", "import-folder", "P", "@footage", "--type", "run=Action"}
            << "no candidate";
        QTest::addRow("unknown take")
            << QStringList{"take", "import-folder", "P", "@footage", "--take", "run"}
            << "no candidate take 'run'";
        // The project has two cameras and lonely has one video. Naming an invalid take outright
        // fails the command with the reason of the take.
        QTest::addRow("invalid take")
            << QStringList{"take", "import-folder", "P", "@footage", "--take", "lonely"}
            << "is invalid: Number of videos";
        QTest::addRow("status of nothing") << QStringList{"take", "status", "Nope"} << "cannot open project";
        QTest::addRow("status usage") << QStringList{"take", "status"} << "exactly one PROJECT";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TestEnv env;
        const QString footage = makeProjectAndFootage(env);
        QVERIFY(!footage.isEmpty());
        // This changes the fetched copy of the arguments, so the row's own data keeps its
        // placeholders. The folder behind @nothing is never created.
        args.replaceInStrings("@footage", footage).replaceInStrings("@nothing", env.path("nothing"));
        const Run r = cli(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        // A refused command leaves standard output empty, so a script that reads JSON from it gets
        // no half answer.
        QVERIFY(r.out.isEmpty());
        QVERIFY(
            QDir(vorn::getProjectsDir() + "/P/takes").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // What take process refuses before it queues anything, each with status 2 and the reason.
    void processRefusals() {
        TestEnv env;
        const QString footage = makeProjectAndFootage(env);
        QVERIFY(!footage.isEmpty());
        // Imports walk alone. The cases below need a take that exists, and the status queries can
        // then rely on index 0 being walk.
        QCOMPARE(cli({"take", "import-folder", "P", footage, "--take", "walk"}).code, 0);
        McProjectData cloud;
        cloud.projectId = cloud.projectName = "C";
        cloud.cameraType = "Generic";
        cloud.cameraNumber = 2;
        cloud.runMode = "Cloud";
        saveMeta(cloud, vorn::getProjectsDir() + "/C");

        const struct {
            QStringList args;
            const char* message;
        } cases[] = {
            {{"P"}, "needs PROJECT and either TAKE ... or --all"},
            {{"P", "walk", "--all"}, "needs PROJECT and either TAKE ... or --all"},
            {{"Nope", "walk"}, "cannot open project Nope"},
            {{"C", "--all"}, "is a cloud project"},
            {{"P", "run"}, "no take run in project P"},
            // No engine is installed here: the generator check fails and says why.
            {{"P", "walk"}, "local processing is not available"},
        };
        for (const auto& c : cases) {
            const Run r = cli(QStringList{"take", "process"} + c.args);
            // The arguments are the failure message, as a plain comparison would not tell which
            // case of the loop went wrong.
            QVERIFY2(r.code == 2, qPrintable(c.args.join(' ')));
            QVERIFY2(r.err.contains(c.message), r.err.constData());
        }

        // A take another process works on is refused first, naming that process.
        const Json takes = cli({"take", "status", "P"}).json().at("takes");
        const QString takeDir = vorn::getProjectsDir() + "/P/takes/." +
                                QString::fromStdString(takes[0].at("takeId").get<std::string>());
        QProcess holder;
        holder.start(binPath("lock_holder"), {vorn::FileLock::takeLockPath(takeDir)});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        // The same command ended with "local processing is not available" in the table above. Now
        // the lock message has to come, which shows that the lock is looked at before the engine.
        const Run r = cli({"take", "process", "P", "walk"});
        QCOMPARE(r.code, 2);
        // The message must give the take's name and id, the process id of the holder and the host
        // name, which is this machine since the helper runs here.
        const QByteArray expected = QStringLiteral("take walk (%1) is locked by process %2 on %3")
                                        .arg(QString::fromStdString(takes[0].at("takeId").get<std::string>()))
                                        .arg(holder.processId())
                                        .arg(QSysInfo::machineHostName())
                                        .toUtf8();
        QVERIFY2(r.err.contains(expected), r.err.constData());
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        // The run record was never touched.
        QCOMPARE(cli({"take", "status", "P"}).json().at("takes")[0].at("runStatus").get<std::string>(),
                 std::string(""));
    }

    // Scripts rely on the exit statuses, so the help text has to list them beside the two
    // commands.
    void helpNamesTheExitStatuses() {
        const Run r = cli({"--help"});
        QCOMPARE(r.code, 0);
        for (const char* text : {"take import-folder PROJECT FOLDER", "take status PROJECT",
                                 "exit status:", "  2  usage or input errors"})
            QVERIFY2(r.out.contains(text), text);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTakeCli)
#include "tst_take_cli.moc"
