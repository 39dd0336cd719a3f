// Run preparation and the engine process together, for real: a calibration run and then an action run
// on the calibration it produced, each folder and settings file made by run preparation, run by the
// engine launcher with the stand-in engine, its messages read from the inherited pipe.

#include "CamCalibFiles.h"
#include "EngineLauncher.h"
#include "EngineProcess.h"
#include "EngineSettingsGen.h"
#include "RunFolderPrep.h"
#include "RunProgress.h"
#include "StandinEngine.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace vorn::test;
using namespace vorn::processing;
using Json = nlohmann::json;

// Drives run preparation and the engine launcher end to end, and checks on its own the arithmetic
// that turns an operation name into a progress figure. Qt Test calls initTestCase first, which
// fills m_root with the engine root that every later launch uses. Each engine test writes short
// videos, prepares a run folder, generates the settings file inside it, then collects the engine's
// messages and judges the run by the last one. The action run takes its camera data from the files
// the calibration run has just written, so both stay in one test.
class TestEngineProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opsProgress_data();
    void opsProgress();
    void calibrationThenAction();
    void injectedFailure();

private:
    RunVideoMap videos(const QString& name, int cameras);
    QList<Json> runEngine(const QString& takeType, const QString& runDir);
    CameraModel model() const;

    // Paths for runs and source videos are built from this environment, so the tests share one
    // tree and need distinct folder names.
    TestEnv m_env;
    // Engine root set by initTestCase; an empty value means the installation failed, and the test
    // run stops there.
    QString m_root;
};

void TestEngineProcess::initTestCase() {
    QVERIFY(m_env.isValid());
    QString why;
    m_root = installStandinEngine(m_env, &why);
    QVERIFY2(!m_root.isEmpty(), qPrintable(why));
    qputenv("VORN_STANDIN_WORKER", "0");
    QVERIFY(QDir().mkpath(m_env.path("runs")));
}

// The expected values follow base + index * 80 / count, counting only switched-on operations. Op3
// has index 3 of 8, so base 20 gives 20 + 30 = 50 and base 10 gives 40. A name that is switched
// off or absent gives 10 whatever the base, which is why the OpOff row expects 10 with base 20.
void TestEngineProcess::opsProgress_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("progress");
    QTest::addRow("fourth of eight, action") << "Op3" << 20 << 50;
    QTest::addRow("fourth of eight, calibration") << "Op3" << 10 << 40;
    QTest::addRow("first, action") << "Op0" << 20 << 20;
    QTest::addRow("switched off") << "OpOff" << 20 << 10;
    QTest::addRow("not listed") << "FAILED" << 10 << 10;
}

void TestEngineProcess::opsProgress() {
    QFETCH(QString, operation);
    QFETCH(int, base);
    QFETCH(int, progress);
    QByteArray text = "ops:\n";
    for (int i = 0; i < 8; ++i) {
        text += "  Op" + QByteArray::number(i) + ": true\n";
        // The disabled entry sits before Op3 on purpose: if it were counted, Op3 would move to
        // index 4 of 9 and the expected values would no longer match.
        if (i == 2)
            text += "  OpOff: false\n";
    }
    const auto doc = vorn::formats::YamlDocument::parse(text.toStdString());
    QCOMPARE(switchedOnOps(doc).size(), 8);
    QCOMPARE(vorn::processing::opsProgress(switchedOnOps(doc), operation, base), progress);
}

CameraModel TestEngineProcess::model() const {
    CameraModel m;
    // Row-major 3x3 matrix: focal lengths 80 and 80, principal point at (32, 24), the centre of a
    // 64 by 48 picture.
    m.intrinsic = {80, 0, 32, 0, 80, 24, 0, 0, 1};
    return m;
}

// Ids run from cam1 upwards and must match the camera lists given to the settings generator. The
// name picks a separate source folder for each run.
RunVideoMap TestEngineProcess::videos(const QString& name, int cameras) {
    RunVideoMap out;
    for (int c = 1; c <= cameras; ++c) {
        const QString id = QStringLiteral("cam%1").arg(c);
        const QString path = m_env.path(name + "/" + id + "_take.mp4");
        VideoParams p;
        p.fps = 10;
        p.frames = 20;
        // QVERIFY cannot be used in a method that returns a value, so a failed write only warns
        // and the entry is still added to the map.
        if (!writeVideo(path, p))
            qWarning("video not written");
        out[id] = RunVideo{path, QSize(p.width, p.height)};
    }
    return out;
}

// Returns messages in arrival order, which lets callers treat the last one as the outcome. If the
// four-minute limit passes first, it returns what has arrived so far.
QList<Json> TestEngineProcess::runEngine(const QString& takeType, const QString& runDir) {
    EngineProcess engine;
    engine.start({m_root + "/python/bin/python3", engineLauncherPath(), takeType, runDir,
                  runDir + "/" + InputSettingsFileName, binPath("engine/ops_error_tables.json"),
                  binPath("settings/pipeline_log_settings.yaml")});
    QList<Json> messages;
    QElapsedTimer clock;
    clock.start();
    // Until the stream has ended and every message is taken (or a time far beyond a run's).
    while (!engine.drained() && clock.elapsed() < 240000) {
        if (auto m = engine.takeMessage())
            messages << *m;
        else
            QThread::msleep(20);
    }
    engine.terminate();
    return messages;
}

void TestEngineProcess::calibrationThenAction() {
    const QString calibRun = m_env.path("runs/calib");
    const RunVideoMap calibVideos = videos("src-calib", 3);
    prepareCalibRunFolder(calibRun, calibVideos, m_env.path("runs"));
    McExtrinsicSettingsData ext;
    ext.isSyncVideoWithClaps = false;
    // The clips hold 20 frames at 10 fps, so 2.0 seconds covers them exactly.
    ext.actionEndTimeSeconds = 2.0;
    const CameraModel m = model();
    generateCalibSettings({"cam1", "cam2", "cam3"}, ext, "webcam_1080p", &m, "normal",
                          binPath("settings/settings_extrinsic.yaml"), calibRun + "/" + InputSettingsFileName,
                          RunDirPlaceholder, calibRun);

    const QList<Json> calibMessages = runEngine("Extrinsic", calibRun);
    // Must precede the next check, because last() requires a non-empty list.
    QVERIFY(!calibMessages.isEmpty());
    QVERIFY2(calibMessages.last()["pipeline_state"] == "FINISHED", calibMessages.last().dump().c_str());
    // Progress messages name operations that are switched on in the run's settings.
    const QStringList on = switchedOnOps(vorn::formats::YamlDocument::load(
        (calibRun + "/input_settings.yaml").toStdString(), vorn::formats::FileKind::EngineSettings));
    for (const Json& msg : calibMessages)
        if (msg["pipeline_state"] == "RUNNING")
            QVERIFY2(on.contains(QString::fromStdString(msg["cur_ops"].get<std::string>())),
                     msg.dump().c_str());

    // The calibration comes back under the take's camera ids; the action run numbers them again.
    std::map<QString, CamCalibData> calibs;
    for (const QString& id : {"cam1", "cam2", "cam3"}) {
        QString why;
        const auto c = readCalibPkl(calibRun + "/calib/" + id + ".pkl", &why);
        // Stops the test before an empty result is dereferenced below.
        QVERIFY2(c, qPrintable(why));
        calibs[id] = *c;
    }

    const QString actionRun = m_env.path("runs/action");
    ActionRunFolderInputs in;
    in.takeId = "take_2";
    in.videos = videos("src-action", 3);
    in.calibs = calibs;
    in.settings.isSyncVideoWithClaps = false;
    in.settings.actionEndTimeSeconds = 2.0;
    in.diskCheckDir = m_env.path("runs");
    prepareActionRunFolder(actionRun, in);
    generateActionSettingsM1(in.settings, "webcam_1080p", binPath("settings/settings_action.yaml"),
                             actionRun + "/" + InputSettingsFileName, RunDirPlaceholder, actionRun, OpsCfg());

    const QList<Json> actionMessages = runEngine("Action", actionRun);
    QVERIFY(!actionMessages.isEmpty());
    QVERIFY2(actionMessages.last()["pipeline_state"] == "FINISHED", actionMessages.last().dump().c_str());
    QVERIFY(QFileInfo::exists(actionRun + "/blender/main_vornia.glb"));
    QVERIFY(QFileInfo::exists(actionRun + "/videos_processed/timing.pkl"));
}

// An operation that fails: the engine's message carries that operation and its error code.
void TestEngineProcess::injectedFailure() {
    const QString run = m_env.path("runs/calib-fail");
    prepareCalibRunFolder(run, videos("src-fail", 2));
    const CameraModel m = model();
    generateCalibSettings({"cam1", "cam2"}, McExtrinsicSettingsData(), "webcam_1080p", &m, "normal",
                          binPath("settings/settings_extrinsic.yaml"), run + "/" + InputSettingsFileName,
                          RunDirPlaceholder, run);
    qputenv("VORN_STANDIN_ENGINE_FAIL_AT", "OpsCalibrate");
    const QList<Json> messages = runEngine("Extrinsic", run);
    // Cleared before any check, since a failing QVERIFY returns at once and would leave the
    // variable set for later launches in this process.
    qunsetenv("VORN_STANDIN_ENGINE_FAIL_AT");
    QVERIFY(!messages.isEmpty());
    const Json& last = messages.last();
    QVERIFY2(last["pipeline_state"] == "FAILED" && last["cur_ops"] == "OpsCalibrate", last.dump().c_str());
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    QVERIFY(last["error_code"].get<std::string>().rfind("VN_", 0) == 0);
    QVERIFY(!last["cur_ops_message"].get<std::string>().empty());
}

QTEST_GUILESS_MAIN(TestEngineProcess)
#include "tst_engine_process.moc"
