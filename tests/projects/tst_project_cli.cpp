// vornia-cli project list|show|create, run as the child process a script would run, in a private HOME.
#include "JsonFile.h"
#include "McActorProfile.h"
#include "McTake.h"
#include "ProjectFixture.h"
#include "TestEnv.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace vorn::test;

namespace {

// What one run of the program left behind. Output and error text are kept apart because the
// records are expected on the first and the notes on the second.
struct Run {
    // Stays -1 when the program did not start or finish in time, a value that none of the expected
    // exit codes matches.
    int code = -1;
    QByteArray out, err;
    // Parses the whole of standard output, so a stray line of text there makes this throw and the
    // test fail.
    Json json() const { return Json::parse(out.constData(), out.constData() + out.size()); }
};

// Starts the program and blocks until it ends, so what it wrote to disk can be checked as soon as
// this returns.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(binPath("vornia-cli"), args);
    Run r;
    // False after two minutes, and also when the program could not be started; the caller then
    // sees code -1 and empty output.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Throws when the value is not a string, so a number or null in the output fails the test instead
// of passing as empty text.
QString s(const Json& j) {
    return QString::fromStdString(j.get<std::string>());
}

} // namespace

class TestProjectCli : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the other slots. The setting holds for this process alone and
    // does not reach the child.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void createRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addRow("path as name")
            << QStringList{"--camera-type", "webcam_720p", "--cameras", "2", "--name", "../up"}
            << "is not a project name";
        QTest::addRow("dot dot") << QStringList{"--camera-type", "webcam_720p", "--cameras", "2",
                                                "--name",        ".."}
                                 << "is not a project name";
        QTest::addRow("log folder") << QStringList{"--camera-type", "webcam_720p", "--cameras", "2",
                                                   "--name",        ".logs"}
                                    << "is not a project name";
        QTest::addRow("hidden") << QStringList{"--camera-type", "webcam_720p", "--cameras", "2",
                                               "--name",        ".mine"}
                                << "is not a project name";
        QTest::addRow("unknown model")
            << QStringList{"--camera-type", "nope", "--cameras", "2"} << "unknown camera model";
        QTest::addRow("no cameras") << QStringList{"--camera-type", "webcam_720p"}
                                    << "needs --camera-type KEY and --cameras N";
        QTest::addRow("zero cameras")
            << QStringList{"--camera-type", "webcam_720p", "--cameras", "0"} << "positive whole number";
        QTest::addRow("run mode") << QStringList{"--camera-type", "webcam_720p", "--cameras", "2",
                                                 "--run-mode",    "Remote"}
                                  << "Local or Cloud";
    }
    // Every refusal has to end with code 2, name the reason on standard error and leave nothing in
    // the projects folder.
    void createRefusals() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TestEnv env;
        const Run r = cli(QStringList{"project", "create"} + args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(QDir(vorn::getProjectsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // The place where the name "../up" would have ended up if it had been joined to the
        // projects folder unchecked.
        QVERIFY(!QFileInfo::exists(env.home() + "/vornia/up"));
        // Nothing hidden either, and no project inside the log folder.
        QStringList hidden =
            QDir(vorn::getProjectsDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        // The log folder itself may be there, as it is no project; anything else hidden counts as
        // a leftover.
        hidden.removeAll(".logs");
        QCOMPARE(hidden, QStringList());
        QVERIFY(!QFileInfo::exists(vorn::getProjectsDir() + "/.logs/.meta"));
    }

    // Creates two projects through the program and a third in this process, then checks that list
    // and show report them from disk.
    void createListShow() {
        TestEnv env;
        Run r =
            cli({"project", "create", "--camera-type", "webcam_720p", "--cameras", "3", "--name", "Demo"});
        QCOMPARE(r.code, 0);
        QCOMPARE(s(r.json().at("projectName")), QString("Demo"));
        QCOMPARE(s(r.json().at("runMode")), QString("Local")); // local processing is offered on Linux
        // Taken project names get a suffix, as take names do: the second Demo becomes Demo_1, and
        // the first is left as it is.
        r = cli({"project", "create", "--camera-type", "webcam_720p", "--cameras", "2", "--name", "Demo",
                 "--run-mode", "Cloud"});
        QCOMPARE(r.code, 0);
        QCOMPARE(s(r.json().at("projectName")), QString("Demo_1"));
        QCOMPARE(r.json().at("cameraNumber").get<int>(), 2);

        // An older project with a take, a calibration and an actor profile; a folder without a project
        // file and one whose file lacks "projectName".
        {
            auto p = makeProject("Old", 2);
            McProjectData d = p->getData();
            p->createTake("Extrinsic", "calibration take");
            p->createActorProfile("Ann");
            McCalibSet* set = calibSet({"cam01", "cam02"}, false);
            QVERIFY(writeTextFile(env.path("run/calib_quality/q.txt"), "q"));
            set->setFolder(env.path("run"));
            set->save();
            p->addCalibrationFromFolder(env.path("run"), set);
            p->addNewCalibration(set);
            // The record is read again because adding the calibration changed it. Saving the copy
            // from above would write back the old activeCalibName, and the set would no longer be
            // shown as active.
            d = p->getData();
            // An old time puts this project last in the list although it was made last.
            d.lastUsedTime = "2020-01-01T10:00:00.000000";
            saveMeta(d, p->getProjectDir());
        }
        QVERIFY(QDir().mkpath(vorn::getProjectsDir() + "/junk"));
        QVERIFY(
            writeTextFile(vorn::getProjectsDir() + "/broken/.meta/meta.json", "{\"projectId\": \"broken\"}"));

        r = cli({"project", "list"});
        QCOMPARE(r.code, 0);
        QStringList names;
        for (const Json& rec : r.json()) {
            names << s(rec.at("projectName"));
            QCOMPARE(rec.size(), std::size_t(9));
        }
        // Most recently used first: Demo_1 was created after Demo, and Old carries the time from
        // 2020. The two unusable folders are not listed.
        QCOMPARE(names, QStringList({"Demo_1", "Demo", "Old"}));
        // Skipped folders are reported on standard error and the exit code stays 0, so one bad
        // folder neither spoils the JSON nor fails the command.
        QVERIFY(
            r.err.contains("skipping " + (vorn::getProjectsDir() + "/junk").toUtf8() + ": not a project"));
        QVERIFY2(r.err.contains("broken") && r.err.contains("projectName"), r.err.constData());

        r = cli({"project", "show", "Old"});
        QCOMPARE(r.code, 0);
        const Json j = r.json();
        QCOMPARE(s(j.at("projectId")), QString("Old"));
        QCOMPARE(j.at("takes").size(), std::size_t(1));
        QCOMPARE(s(j.at("takes")[0].at("takeName")), QString("calibration take"));
        QCOMPARE(s(j.at("takes")[0].at("takeType")), QString("Extrinsic"));
        QCOMPARE(s(j.at("calibrations")[0].at("calibId")), QString("calib_1"));
        // The set was made without extrinsics, so its status is Intrinsic.
        QCOMPARE(s(j.at("calibrations")[0].at("status")), QString("Intrinsic"));
        QVERIFY(j.at("calibrations")[0].at("isActive").get<bool>());
        QCOMPARE(j.at("calibrations")[0].at("cameraIds").size(), std::size_t(2));
        QCOMPARE(s(j.at("actorProfiles")[0].at("actorName")), QString("Ann"));

        // The two failures differ: junk is a possible name with no project behind it and gives 1,
        // while "../Old" is refused as a name and gives 2, although it ends in the name of a real
        // project.
        QCOMPARE(cli({"project", "show", "junk"}).code, 1);
        QCOMPARE(cli({"project", "show", "../Old"}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestProjectCli)
#include "tst_project_cli.moc"
