// vornia-cli inspect calib and camera-models, run as child processes.
#include "CamCalibFiles.h"
#include "CameraModel.h"
#include "ConfigFixtures.h"
#include "TestEnv.h"

#include <QFile>
#include <QProcess>

#include <QTest>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

// Result of one child process. rc keeps -1 when the process did not start or finish, a value no
// test here expects, so such a run fails at its first QCOMPARE.
struct Run {
    int rc = -1;
    QByteArray out, err;
};

// Blocks until the tool exits, 60 seconds at most. After a timeout the default Run goes back and
// the QProcess destructor kills the child. The exit code and both streams are read only once the
// process has finished, so the output is complete.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(test::binPath("vornia-cli"), args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        return r;
    r.rc = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Texts come back without their JSON quotes and other values as their dump, so a member of the
// wrong type, say null, shows up in the failed comparison instead of throwing from get.
QString str(const json& j) {
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(j.dump());
}

} // namespace

class TestConfigCli : public QObject {
    Q_OBJECT
private slots:
    void inspectYamlAndPkl();
    void inspectCameraModel();
    void inspectFaults_data();
    void inspectFaults();
    void inspectNonFiles_data();
    void inspectNonFiles();
    void cameraModels();
};

void TestConfigCli::inspectYamlAndPkl() {
    test::TestEnv env;
    QVERIFY(test::writeTextFile(env.path("cam01.yaml"), test::cvCalibYaml(1280, 720, 900)));
    Run r = cli({"inspect", "calib", env.path("cam01.yaml")});
    QCOMPARE(r.rc, 0);
    json j = json::parse(r.out.toStdString());
    // Without extrinsics the pose must be the origin and the identity quaternion, scalar part
    // first. K[0][2] is the principal point's x, here half the image width: 1280 / 2 = 640.
    QCOMPARE(str(j["calibStatus"]), QString("Intrinsic"));
    QCOMPARE(j["imgWidth"].get<int>(), 1280);
    QCOMPARE(j["K"][0][2].get<double>(), 640.0);
    // Comparing the dumped text also pins the number form: 0.0 must not turn into 0.
    QCOMPARE(j["qtPosition"].dump(), std::string("[0.0,0.0,0.0]"));
    QCOMPARE(j["qtRotation"].dump(), std::string("[1.0,0.0,0.0,0.0]"));

    // An engine file as Python writes it, with the pose as R and t: camera at (0, -5, 1) looking along +y.
    QVERIFY(test::python(R"(
import sys, pickle, numpy as np
R = np.array([[1.0, 0, 0], [0, 0, -1], [0, 1, 0]])
t = -R @ np.array([0.0, -5, 1])
d = {"cameraId": "cam02", "K": np.eye(3), "R": R, "t": t, "imgWidth": 640, "imgHeight": 480}
pickle.dump(d, open(sys.argv[1], "wb"), protocol=2)
)",
                         {env.path("cam02.pkl")}));
    r = cli({"inspect", "calib", env.path("cam02.pkl")});
    QCOMPARE(r.rc, 0);
    j = json::parse(r.out.toStdString());
    QStringList keys;
    // ordered_json iterates in the order of the parsed text, so this checks the order of the
    // members as well as their names. R and t of the pickle appear as one Rt, and members it
    // lacks, such as deviceId, are listed too.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"deviceId", "cameraId", "imgWidth", "imgHeight", "K", "distCoeffs", "Rt",
                                "hasK", "hasRt", "calibStatus", "qtPosition", "qtRotation"}));
    QCOMPARE(str(j["calibStatus"]), QString("Extrinsic"));
    // The script's t is -R * (0, -5, 1) = (0, 1, 5). The position is the way back, minus R
    // transposed times t, which gives (0, -5, 1) again.
    QCOMPARE(j["qtPosition"].dump(), std::string("[0.0,-5.0,1.0]"));
    // Qt's camera looks down -z; rotated by a quarter turn about x it looks along +y.
    QVERIFY(std::abs(j["qtRotation"][0].get<double>() - j["qtRotation"][1].get<double>()) < 1e-6);
    QCOMPARE(j["qtRotation"][2].get<double>(), 0.0);
    // cos(45 degrees), for half of the quarter turn. The sign counts: a quaternion and its
    // negative are the same rotation, and the check of equal parts above would accept both.
    QVERIFY(std::abs(j["qtRotation"][0].get<double>() - std::sqrt(0.5)) < 1e-6);
}

// The .h5 extension makes the same command print a whole camera model, with its calibrations
// nested by camera id.
void TestConfigCli::inspectCameraModel() {
    test::TestEnv env;
    CameraModel m;
    m.cameraType = m.name = m.displayName = "studio";
    m.isLocal = true;
    CamCalibData c;
    c.cameraId = "cam01";
    c.imgWidth = 640;
    c.imgHeight = 480;
    c.hasK = true;
    m.cameraCalibs["cam01"] = c;
    writeCameraModelFile(env.path("studio.h5"), m);
    const Run r = cli({"inspect", "calib", env.path("studio.h5")});
    QCOMPARE(r.rc, 0);
    const json j = json::parse(r.out.toStdString());
    QCOMPARE(str(j["name"]), QString("studio"));
    // The model's own resolution and intrinsic were not set above, so these are the defaults, 0 x
    // 0 and the identity matrix. The 640 x 480 belongs to cam01 alone.
    QCOMPARE(j["resolution"].dump(), std::string("[0,0]"));
    QCOMPARE(j["intrinsic"].dump(), std::string("[[1.0,0.0,0.0],[0.0,1.0,0.0],[0.0,0.0,1.0]]"));
    QCOMPARE(j["isLocal"].get<bool>(), true);
    QCOMPARE(j["cameraCalibs"]["cam01"]["imgWidth"].get<int>(), 640);
    QCOMPARE(j["cameraCalibs"]["cam01"]["hasK"].get<bool>(), true);
}

void TestConfigCli::inspectFaults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("broken yaml") << "cam01.yaml" << QByteArray("K: [");
    // The length is passed because the data holds a zero byte: without it the constructor would
    // stop there and keep four bytes instead of five.
    QTest::addRow("broken pkl") << "cam01.pkl" << QByteArray("\x80\x02}q\x00", 5);
    QTest::addRow("not hdf5") << "model.h5" << QByteArray("text");
    QTest::addRow("other extension") << "cam01.txt" << QByteArray("x");
    // The empty name tells inspectFaults to create no file and to ask for nothing.yaml.
    QTest::addRow("missing") << "" << QByteArray();
}

// Each fault has the same outcome: exit code 2, nothing on stdout that a caller could take for a
// result, and the path named on stderr.
void TestConfigCli::inspectFaults() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    test::TestEnv env;
    const QString path = env.path(name.isEmpty() ? "nothing.yaml" : name);
    if (!name.isEmpty())
        QVERIFY(test::writeTextFile(path, content));
    const Run r = cli({"inspect", "calib", path});
    QCOMPARE(r.rc, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(path.toUtf8()));
    // Leaving out the path is answered with the same code.
    QCOMPARE(cli({"inspect", "calib"}).rc, 2);
}

void TestConfigCli::inspectNonFiles_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    for (const char* cmd : {"calib", "pickle"}) {
        for (const char* name : {"cam01.pkl", "cam01.yaml", "model.h5"}) {
            // The pickle command gets only the .pkl name, which makes 9 rows for calib and 3 for
            // pickle. The QByteArray wrapping compares the characters; two const char* would
            // compare addresses.
            if (QByteArray(cmd) == "pickle" && QByteArray(name) != "cam01.pkl")
                continue;
            QTest::addRow("%s %s: FIFO", cmd, name) << cmd << name << "fifo"
                                                    << "pipe";
            QTest::addRow("%s %s: 30 GB sparse file", cmd, name) << cmd << name << "sparse"
                                                                 << "too large";
            QTest::addRow("%s %s: /dev/zero", cmd, name) << cmd << name << "device"
                                                         << "device";
        }
    }
}

// A FIFO blocked the tool, /dev/zero or a huge sparse file ended it with an uncaught bad_alloc.
void TestConfigCli::inspectNonFiles() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    test::TestEnv env;
    const QString path = env.path(name);
    if (what == "fifo") {
        // No process opens the FIFO for writing, so a tool that simply opened it for reading would
        // hang until the time limit in cli and come back with rc -1.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (what == "device") {
        // The link carries the expected extension while its target is the device, so the name
        // alone does not give the device away.
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        QFile f(path);
        // Resizing writes no data, so the file takes up hardly any disk space where sparse files
        // are supported. The ll suffix is needed: 30 << 30 does not fit into a 32-bit int.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(30ll << 30));
    }
    const Run r = cli({"inspect", command, path});
    QCOMPARE(r.rc, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(path.toUtf8()) && r.err.contains(reason.toUtf8()), r.err.constData());
}

void TestConfigCli::cameraModels() {
    test::TestEnv env;
    // A user model joins the delivered ones, after them.
    CameraModel m;
    m.cameraType = m.name = m.displayName = "zz_rig";
    m.isLocal = true;
    CamCalibData c;
    c.cameraId = "cam02";
    m.cameraCalibs["cam02"] = c;
    // The folder has to exist before the model file is written into it.
    QDir().mkpath(env.home() + "/vornia/camera_models");
    writeCameraModelFile(env.home() + "/vornia/camera_models/zz_rig.h5", m);
    const Run r = cli({"camera-models"});
    QCOMPARE(r.rc, 0);
    const json j = json::parse(r.out.toStdString());
    QVERIFY(j.is_array() && j.size() > 5);
    QCOMPARE(str(j[0]["key"]), QString("gopro_hero12_linear_1080p"));
    QStringList keys;
    for (auto it = j[0].begin(); it != j[0].end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys,
             QStringList({"key", "name", "displayName", "resolution", "isLocal", "isCloud", "cameraIds"}));
    QCOMPARE(j[0]["cameraIds"].dump(), std::string("[]"));
    QCOMPARE(str(j.back()["key"]), QString("zz_rig"));
    QCOMPARE(j.back()["cameraIds"].dump(), std::string("[\"cam02\"]"));
    // The command takes no arguments, so a surplus one is an error and not ignored.
    QCOMPARE(cli({"camera-models", "extra"}).rc, 2);

    // A model file whose name attribute holds a list of texts overflowed the stack at every start.
    const QString hostile = env.home() + "/vornia/camera_models/aa_hostile.h5";
    QVERIFY(test::python(test::kHostileH5, {hostile, "names"}));
    const Run h = cli({"camera-models"});
    // One bad model file must not cost the others: the exit code stays 0, stdout is still a JSON
    // list, and the reason goes to stderr.
    QCOMPARE(h.rc, 0);
    QCOMPARE(str(json::parse(h.out.toStdString()).back()["key"]), QString("zz_rig"));
    QVERIFY2(h.err.contains(("Failed to load camera model " + hostile + ": ").toUtf8()), h.err.constData());
    QVERIFY2(h.err.contains("name is not one text"), h.err.constData());
}

QTEST_GUILESS_MAIN(TestConfigCli)
#include "tst_config_cli.moc"
