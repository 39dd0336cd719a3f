// Run preparation on real folders: the run-folder inputs of action and calibration runs, the renaming
// of camera files, the actor-profile inputs, the disk-space refusal, and the engine settings files made
// from the delivered templates with the catalogue that the engine launcher gives for the stand-in
// engine (installed into a temporary install root).

#include "CamCalibFiles.h"
#include "EngineLauncher.h"
#include "EngineSettingsCatalogue.h"
#include "EngineSettingsGen.h"
#include "FileOps.h"
#include "McActorProfile.h"
#include "Paths.h"
#include "RunFolderPrep.h"
#include "StandinEngine.h"
#include "TestEnv.h"
#include "VornError.h"
#include "YamlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace vorn::test;
using namespace vorn::processing;
using vorn::errors::VornError;
using vorn::formats::YamlDocument;
using Json = nlohmann::ordered_json;

// Lets a TrackConfig be a column of a data table. The macro has to stand outside any namespace, so
// it comes before the anonymous one.
Q_DECLARE_METATYPE(TrackConfig)

namespace {

// Hidden entries are listed too, so a stray temporary file would show up in the comparisons.
// Sorting by name makes the list comparable with a fixed one.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A calibration with the identity as its matrix. The camera id inside is what the tests look at,
// since it still tells where a file came from after it has been renamed.
CamCalibData calibFor(const QString& cameraId) {
    CamCalibData c;
    c.cameraId = cameraId;
    c.imgWidth = 96;
    c.imgHeight = 64;
    c.K = CalibArray::identity3(CalibArray::Type::Float64);
    c.hasK = true;
    return c;
}

// A track with one box on cam1, given as left, top, width and height in fractions of the picture.
// A negative width stands for a box that was dragged backwards.
TrackConfig track(int id, const QString& profileId, double w = 0.5) {
    TrackConfig t;
    t.trackId = id;
    t.actorProfileId = profileId;
    CamBBox box;
    box.cameraId = "cam1";
    box.bbox = {0.25, 0.1, w, 0.8};
    t.setCamBBox("cam1", box);
    return t;
}

YamlDocument load(const QString& path) {
    return YamlDocument::load(QFile::encodeName(path).toStdString(), vorn::formats::FileKind::EngineSettings);
}

} // namespace

// The tests share one temporary environment and one catalogue, and keep apart by giving each run
// folder its own name.
class TestRunPrep : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void renameCamFiles_data();
    void renameCamFiles();
    void calibRunFolder();
    void actionRunFolder();
    void trackProfileWarnings_data();
    void trackProfileWarnings();
    void diskSpaceRefusedBeforeAnyCopy();

    void catalogue();
    void syncParams_data();
    void syncParams();
    void calibSettings_data();
    void calibSettings();
    void calibSettingsMissingK();
    void actionSettings_data();
    void actionSettings();
    void actionSettingsBrokenTemplate();

private:
    QString runDir(const QString& name) { return m_env.path("runs/" + name); }
    RunVideoMap writeVideos(const QString& dir, const QStringList& cameraIds, const QString& ext = "mp4");

    TestEnv m_env;
    QString m_root;
    // The engine's defaults per operation. The generators get it as an argument, so the engine is
    // not asked again for each settings file.
    CataloguePtr m_catalogue;
};

void TestRunPrep::initTestCase() {
    QVERIFY(m_env.isValid());
    QString why;
    m_root = installStandinEngine(m_env, &why);
    QVERIFY2(!m_root.isEmpty(), qPrintable(why));
    // Has to follow the installation, since it is the installed engine that gives the answer.
    m_catalogue = EngineSettingsCatalogue::processCatalogue();
    QVERIFY(m_catalogue && !m_catalogue->isEmpty());
}

// The files hold plain text that names their camera. That is enough for the preparation, which
// copies them and takes the picture size from the map, and it lets a test see which camera a
// renamed file belongs to.
RunVideoMap TestRunPrep::writeVideos(const QString& dir, const QStringList& cameraIds, const QString& ext) {
    RunVideoMap videos;
    for (const QString& id : cameraIds) {
        const QString path = dir + "/video_" + id + "." + ext;
        writeTextFile(path, "video of " + id.toUtf8());
        videos[id] = RunVideo{path, QSize(1920, 1080)};
    }
    return videos;
}

// Text order puts cam10 before cam2; a camera's video and calibration get the same new name, and a
// new name that another file still holds (cam02 -> cam01 while cam03 -> cam02) overwrites nothing.
void TestRunPrep::renameCamFiles_data() {
    QTest::addColumn<QStringList>("cameraIds");
    QTest::addColumn<QStringList>("newNames"); // per camera id, in the order given
    // Sorted as text the ids are cam1, cam10, cam2 and become cam01, cam02, cam03. In the order
    // given here that makes cam03 for cam2 and cam02 for cam10.
    QTest::addRow("cam1 cam2 cam10") << QStringList{"cam1", "cam2", "cam10"}
                                     << QStringList{"cam01", "cam03", "cam02"};
    QTest::addRow("cam02 cam03") << QStringList{"cam02", "cam03"} << QStringList{"cam01", "cam02"};
    // Here the names move up: cam00 must become cam01 while another file still has that name, the
    // opposite direction to the row above.
    QTest::addRow("cam00 cam01 cam02")
        << QStringList{"cam00", "cam01", "cam02"} << QStringList{"cam01", "cam02", "cam03"};
}

// Gives each file a content that names its old camera, renames, and then looks for that content
// under the new name.
void TestRunPrep::renameCamFiles() {
    QFETCH(QStringList, cameraIds);
    QFETCH(QStringList, newNames);
    const QString dir = runDir(QTest::currentDataTag());
    QDir(dir).removeRecursively();
    for (const QString& id : cameraIds) {
        QVERIFY(writeTextFile(dir + "/videos/" + id + ".mp4", "video " + id.toUtf8()));
        QVERIFY(writeTextFile(dir + "/calib/" + id + ".pkl", "calib " + id.toUtf8()));
    }
    // A file without an extension is no camera file. It must neither be renamed nor use up a
    // number.
    QVERIFY(writeTextFile(dir + "/videos/README", "no dot: stays"));

    vorn::processing::renameCamFiles(dir + "/videos", dir + "/calib");

    for (int i = 0; i < cameraIds.size(); ++i) {
        QCOMPARE(readFile(dir + "/videos/" + newNames[i] + ".mp4"), "video " + cameraIds[i].toUtf8());
        QCOMPARE(readFile(dir + "/calib/" + newNames[i] + ".pkl"), "calib " + cameraIds[i].toUtf8());
    }
    // The camera files and the README. A file lost by overwriting or left over under a temporary
    // name would change the count.
    QCOMPARE(entries(dir + "/videos").size(), cameraIds.size() + 1);
    QCOMPARE(entries(dir + "/calib").size(), cameraIds.size());
    QCOMPARE(readFile(dir + "/videos/README"), QByteArray("no dot: stays"));
}

void TestRunPrep::calibRunFolder() {
    // Given in the wrong order on purpose, so that the numbering can be seen to follow the ids and
    // not the list.
    RunVideoMap videos = writeVideos(m_env.path("src-calib"), {"cam2", "cam1"});
    // A third camera whose file is no video, by its extension, and which has no picture size.
    videos["cam3"] = RunVideo{m_env.path("src-calib/notes.txt"), QSize()};
    QVERIFY(writeTextFile(videos["cam3"].path, "not a video"));
    const QString dir = runDir("calib-run");

    prepareCalibRunFolder(dir, videos, m_env.path("runs"));

    // The text file never reaches "videos"; the others are numbered in camera-id order.
    QCOMPARE(entries(dir + "/videos"), (QStringList{"cam01.mp4", "cam02.mp4"}));
    QCOMPARE(readFile(dir + "/videos/cam01.mp4"), QByteArray("video of cam1"));
    // The folder is there but empty: a calibration run starts without calibration files.
    QVERIFY(QFileInfo(dir + "/calib").isDir() && entries(dir + "/calib").isEmpty());
    QVERIFY(QFileInfo(dir + "/zoroz_calib_tmp").isDir());
    // The rig belongs to action runs only.
    QVERIFY(!QFileInfo::exists(dir + "/rig"));
}

// Runs the preparation of an action take three times: with a take that uses an actor profile, with
// one that creates a profile, and with a rig source that is not known.
void TestRunPrep::actionRunFolder() {
    // Writing this small file makes sure that the profiles folder exists before the profile is
    // saved into it.
    QVERIFY(writeTextFile(m_env.path("profiles/.keep"), ""));
    McActorProfile profile("7", m_env.path("profiles/7.json"));
    profile.setActorName("Ann");
    // Two joints go in, while the file in the run folder is checked below for one. The preparation
    // filters the skeleton and does not copy it as it is.
    QVERIFY(profile.setSkeleton(Json{{"joints", Json::array({{{"name", "Mid_Ear"}}, {{"name", "Hip"}}})}}));
    profile.setIsReady(true);

    ActionRunFolderInputs in;
    in.takeId = "take_3";
    in.videos = writeVideos(m_env.path("src-action"), {"cam1", "cam2"});
    // Deliberately uneven: cam2 has a video but no calibration and cam3 the reverse. The run goes
    // on and the mismatch is only logged.
    in.calibs = {{"cam1", calibFor("cam1")}, {"cam3", calibFor("cam3")}};
    in.settings.actionTakeMode = ActionTakeMode::ZorozUseActorProfile;
    in.settings.tracksConfigs.insert(0, track(0, "7"));
    // A copy of what the run needs from the profile, made here, so the preparation does not work
    // on the profile object itself.
    in.actorProfiles["7"] = RunActorProfile::of(profile);
    in.diskCheckDir = m_env.path("runs");
    const QString dir = runDir("action-run");

    LogCapture log;
    const ActionRunFolderResult result = prepareActionRunFolder(dir, in);

    QVERIFY(log.contains("invalid take videos vs calibs:  msg = video names and calib names do not match: "
                         "[cam1, cam2] [cam1, cam3]"));
    // cam1, cam2 and cam3 in one list: the calibration of cam3 is the third, whatever the videos hold.
    QCOMPARE(entries(dir + "/videos"), (QStringList{"cam01.mp4", "cam02.mp4"}));
    // There is no cam02.pkl: a number stands for the same camera in both folders, and a camera
    // without a calibration leaves a gap.
    QCOMPARE(entries(dir + "/calib"), (QStringList{"cam01.pkl", "cam03.pkl"}));
    // Looks inside the renamed file, to be sure that it is the calibration of cam3 and not just
    // any file with the third number.
    QCOMPARE(readCalibPkl(dir + "/calib/cam03.pkl")->cameraId, QString("cam3"));
    QVERIFY(entries(dir + "/rig").contains("mapping_body.csv"));
    QVERIFY(QFileInfo(dir + "/scene").isDir());
    QVERIFY(QFileInfo(dir + "/zoroz_calib_tmp").isDir());

    // This take uses a profile and does not create one, so the run has inputs from a profile but
    // no output profile.
    QVERIFY(!result.outputActorProfileId);
    QVERIFY(result.inputActorProfileCfgs);
    // The entries are keyed by the track's number written as text.
    QVERIFY(((*result.inputActorProfileCfgs)["0"]["actorProfileId"]) == (Json("7")));
    const QJsonObject skeleton =
        QJsonDocument::fromJson(readFile(dir + "/actor_profile/7_Ann.json")).object();
    QCOMPARE(skeleton.value("joints").toArray().size(), 1);
    const QJsonObject prior =
        QJsonDocument::fromJson(readFile(dir + "/actor_prior_obs/actor_prior_obs_7.json")).object();
    // The camera number is the take's own (cam1 -> 1) and the corners are pixels of its video.
    const QJsonObject cam = prior.value("bbox_cams").toArray().at(0).toObject();
    QCOMPARE(cam.value("camid").toInt(), 1);
    // The right edge of the box in pixels: left 0.25 plus width 0.5 is 0.75, times the width of
    // 1920 gives 1440.
    QCOMPARE(cam.value("bbox_tlbr").toArray().at(2).toDouble(), 1440.0);

    // A take that creates a profile names it as the run's output and writes no profile inputs.
    ActionRunFolderInputs linked = in;
    // Without tracks no profile can be an input, so what the run reports comes from the link
    // alone.
    linked.settings.tracksConfigs.clear();
    linked.settings.actionTakeMode = ActionTakeMode::ActorProfile;
    linked.settings.linkedActorProfileId = "7";
    const ActionRunFolderResult r2 = prepareActionRunFolder(runDir("action-linked"), linked);
    QCOMPARE(r2.outputActorProfileId.value_or("none"), QString("7"));
    QVERIFY(!r2.inputActorProfileCfgs);
    // The list is also empty if the folder does not exist; what matters is that no file is in it.
    QVERIFY(entries(runDir("action-linked") + "/actor_prior_obs").isEmpty());

    // A rig source other than "default" or "user" fails before anything is made.
    ActionRunFolderInputs badRig = in;
    badRig.rig.source = "cloud";
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, prepareActionRunFolder(runDir("action-bad-rig"), badRig));
    // Shows that the check comes first: a refused run leaves no half-filled folder behind.
    QVERIFY(!QFileInfo::exists(runDir("action-bad-rig")));
}

// Three ways for a track to be refused. The expected texts are searched as parts of the log, so
// the first row, which has only the prefix, does not say more about the reason.
void TestRunPrep::trackProfileWarnings_data() {
    QTest::addColumn<TrackConfig>("config");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("warning");
    const QString prefix = "prep_track_actor_profiles: take_id take_9. invalid track config";
    // The profile is present and ready here, so only the negative width can be the cause.
    QTest::addRow("box dragged backwards") << track(0, "7", -0.2) << true << prefix;
    // The profile map of the test holds only "7", so looking up "8" finds nothing.
    QTest::addRow("profile missing") << track(0, "8") << true << prefix + ": actor profile not found";
    QTest::addRow("profile not ready") << track(0, "7") << false << prefix + ": actor profile not ready";
}

// An invalid track is skipped with a warning and throws nothing. As it is the only one, no
// configuration comes back and no folder is made.
void TestRunPrep::trackProfileWarnings() {
    QFETCH(TrackConfig, config);
    QFETCH(bool, ready);
    QFETCH(QString, warning);
    McActionSettingsData settings;
    settings.tracksConfigs.insert(config.trackId, config);
    RunActorProfileMap profiles;
    // Built directly, without a saved profile, as the row needs to set the ready flag freely.
    profiles["7"] = RunActorProfile{"7", "Ann", ready, "7_Ann.json", Json::object(), {}};
    const QString dir = runDir(QString("warn-") + QTest::currentDataTag());

    LogCapture log;
    // The source videos lie beside the run folder, so they cannot make the folder checks below
    // succeed or fail.
    const auto cfgs =
        prepareTrackActorProfiles(dir, "take_9", settings, writeVideos(dir + "-src", {"cam1"}), profiles);
    QVERIFY(!cfgs);
    QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
    QVERIFY(!QFileInfo::exists(dir + "/actor_prior_obs"));
    QVERIFY(!QFileInfo::exists(dir + "/actor_profile"));
}

// Three times the videos' size must be free: a video larger than a third of the free space (a sparse
// file, so that the test needs no space) stops the run before its folder exists.
void TestRunPrep::diskSpaceRefusedBeforeAnyCopy() {
    const QString src = m_env.path("src-huge/huge.mp4");
    QVERIFY(writeTextFile(src, ""));
    // Measured at the same folder that the preparation is told to check, so both numbers are about
    // the same disk.
    const double freeMb = vorn::calcFreeDiskSpaceMb(m_env.path("runs"));
    QFile f(src);
    // A third of the free space plus 64 MB. With 3000 MB free the file has 1064 MB and the run
    // asks for 3192 MB, which is 192 MB too much. That margin keeps the refusal certain if some
    // space becomes free in the meantime.
    QVERIFY(f.resize(qint64(freeMb / 3.0 * 1048576.0) + 64 * 1048576));
    f.close();

    ActionRunFolderInputs in;
    in.takeId = "take_1";
    in.videos["cam1"] = RunVideo{src, QSize(1920, 1080)};
    in.calibs = {{"cam1", calibFor("cam1")}};
    in.diskCheckDir = m_env.path("runs");
    // Both kinds of run make the check, so both are tried with the same oversized video.
    for (bool action : {true, false}) {
        const QString dir = runDir(action ? "huge-action" : "huge-calib");
        try {
            if (action)
                prepareActionRunFolder(dir, in);
            else
                prepareCalibRunFolder(dir, in.videos, in.diskCheckDir);
            QFAIL("the run was not refused");
        } catch (const VornError& e) {
            QCOMPARE(e.codeText(), std::string("VN_080_001_0006"));
            // The sizes depend on the machine, so only the form is checked: whole digits, a point
            // and one decimal place for both numbers.
            QVERIFY2(
                QRegularExpression("^Not enough disk space available\\. Requires at least \\d+\\.\\d MB\\. "
                                   "Free space: \\d+\\.\\d MB\\.$")
                    .match(QString::fromStdString(e.message()))
                    .hasMatch(),
                e.message().c_str());
        }
        // The refusal has to come before the folder is made, or a failed start would leave an
        // empty run behind.
        QVERIFY(!QFileInfo::exists(dir));
    }
}

void TestRunPrep::catalogue() {
    // Asked once: a second call gives the same object.
    QCOMPARE(EngineSettingsCatalogue::processCatalogue().get(), m_catalogue.get());
    // Operations for which the templates rely on the engine's defaults; each must have an entry,
    // and it must be an object that can be merged.
    for (const char* op :
         {"OpsPrepKalmanData", "OpsKalman", "OpsKalmanV2", "OpsPrepKalmanV2", "OpsCorrectCalib"})
        QVERIFY2(m_catalogue->find(op) && m_catalogue->find(op)->is_object(), op);
    // An unknown name gives null and no error, so callers can test the result before they use it.
    QVERIFY(!m_catalogue->find("OpsNoSuchThing"));

    // An engine that cannot be imported answers with its own words.
    try {
        // Uses query() and not the shared catalogue, which has already been filled and would not
        // start a Python again.
        EngineSettingsCatalogue::query("/nonexistent/python3", engineLauncherPath(), 10000);
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        // The path in the message tells a user which Python could not be started.
        QVERIFY2(QString(e.what()).contains("/nonexistent/python3"), e.what());
    }
}

// The rows cover the three ways to line up videos: by hand from a start time, by claps and by
// timecode. For each, the values of the other two must be switched off or left neutral.
void TestRunPrep::syncParams_data() {
    QTest::addColumn<QString>("cameraType");
    QTest::addColumn<bool>("clapSync");
    QTest::addColumn<double>("firstClap");
    QTest::addColumn<double>("lastClap");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("expected"); // JSON of the resulting OpsSyncMultiviewVideos values

    // An end of 0 means that no end was given: it is written as an empty text, and the duration
    // reads 3.0 and is not worked out from 0 minus 0.
    QTest::addRow("end 0, no clap") << "webcam_1080p" << false << 0.0 << 5.0 << 0.0 << 0.0
                                    << R"({"action_start_time":0.0,"action_end_time":"","timecode":false,
                                          "search_win":[0,0],"manual":{"active":true,"base_ss":0.0,"duration":3.0}})";
    // With a real end the manual duration is end minus start: 9.5 - 4.0 = 5.5.
    QTest::addRow("no clap, 4 s to 9.5 s")
        << "webcam_1080p" << false << 0.0 << 5.0 << 4.0 << 9.5
        << R"({"action_start_time":4.0,"action_end_time":9.5,"timecode":false,
                                                 "search_win":[0,0],"manual":{"active":true,"base_ss":4.0,"duration":5.5}})";
    // The claps span only one second, so the search window is widened to three seconds from the
    // first clap, 10 to 13.
    QTest::addRow("clap 10 to 11") << "gopro_hero12_linear_1080p" << true << 10.0 << 11.0 << 0.0 << 30.0
                                   << R"({"action_start_time":0.0,"action_end_time":30.0,"timecode":false,
                                         "search_win":[10.0,13.0],"manual":{"active":false,"base_ss":0.0,"duration":3.0}})";
    // Six seconds are long enough, and the window is taken as it is.
    QTest::addRow("clap 2 to 8") << "webcam_1080p" << true << 2.0 << 8.0 << 0.0 << 30.0
                                 << R"({"action_start_time":0.0,"action_end_time":30.0,"timecode":false,
                                       "search_win":[2.0,8.0],"manual":{"active":false,"base_ss":0.0,"duration":3.0}})";
    // For this camera type timecode is used although claps are switched on; the clap times are
    // ignored and the window stays at 0, 0.
    QTest::addRow("sony, clap on") << "sony_fx3_24mm_4k" << true << 10.0 << 11.0 << 0.0 << 30.0
                                   << R"({"action_start_time":0.0,"action_end_time":30.0,"timecode":true,
                                         "search_win":[0,0],"manual":{"active":false,"base_ss":0.0,"duration":3.0}})";
    QTest::addRow("blackmagic, clap on")
        << "blackmagic_pocket_4k_25mm" << true << 10.0 << 11.0 << 0.0 << 30.0
        << R"({"action_start_time":0.0,"action_end_time":30.0,"timecode":true,
                                               "search_win":[0,0],"manual":{"active":false,"base_ss":0.0,"duration":3.0}})";
}

// Applies the settings of a row to the delivered template and compares the values of the operation
// as one JSON text.
void TestRunPrep::syncParams() {
    QFETCH(QString, cameraType);
    QFETCH(bool, clapSync);
    QFETCH(double, firstClap);
    QFETCH(double, lastClap);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, expected);
    BaseSettingsData s;
    s.isSyncVideoWithClaps = clapSync;
    s.firstClapStartTimeSeconds = firstClap;
    s.lastClapEndTimeSeconds = lastClap;
    s.actionStartTimeSeconds = start;
    s.actionEndTimeSeconds = end;

    YamlDocument doc = load(binPath("settings/settings_extrinsic.yaml"));
    // Switched off first, so that the last check shows that applySyncParams() itself switches the
    // operation on.
    doc.set("ops.OpsSyncMultiviewVideos", false);
    applySyncParams(doc, s, cameraType);
    // Written and read back, as the engine reads it.
    doc = YamlDocument::parse(doc.toString());

    const std::string c = "ops_cfg.OpsSyncMultiviewVideos.";
    // The keys stand in the same order as in the rows. Ordered JSON keeps that order, and the
    // comparison below is between texts, so a different order would fail.
    const Json got{{"action_start_time", doc.get(c + "action_start_time")},
                   {"action_end_time", doc.get(c + "action_end_time")},
                   {"timecode", doc.get(c + "timecode")},
                   {"search_win", doc.get(c + "search_win")},
                   {"manual", doc.get(c + "manual_sync")}};
    // The expected text is parsed and written again, which removes its line breaks and spaces.
    // Whole and decimal numbers stay different, so 0 and 0.0 do not count as equal.
    QCOMPARE(QString::fromStdString(got.dump()),
             QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    QVERIFY((doc.get("ops.OpsSyncMultiviewVideos")) == (Json(true)));
}

void TestRunPrep::calibSettings_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("area");
    QTest::addColumn<double>("expectedHeight");
    QTest::addColumn<QString>("expectedArea");
    QTest::addColumn<bool>("warned");
    // A height of exactly 1.0 is not taken as a real one and becomes 1.75. The next row, 1.01, is
    // just above the limit and stays.
    QTest::addRow("height 1.0, normal") << 1.0 << "normal" << 1.75 << "normal" << false;
    QTest::addRow("height 1.01, large") << 1.01 << "large" << 1.01 << "large" << false;
    // An unknown size does not stop the run: it falls back to "normal" and leaves a warning.
    QTest::addRow("capture area huge") << 1.8 << "huge" << 1.8 << "normal" << true;
}

void TestRunPrep::calibSettings() {
    QFETCH(double, height);
    QFETCH(QString, area);
    QFETCH(double, expectedHeight);
    QFETCH(QString, expectedArea);
    QFETCH(bool, warned);
    const QString dir = runDir(QString("calib-gen-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    McExtrinsicSettingsData s;
    s.humanSubjectHeight = height;
    CameraModel model;
    // One matrix for the camera model, not one for each camera; the check on cam2 below shows that
    // it is given to the cameras of the take.
    model.intrinsic = {1000, 0, 960, 0, 1000, 540, 0, 0, 1};

    // Made before the generation, because the warning comes from inside it.
    LogCapture log;
    generateCalibSettings({"cam1", "cam2"}, s, "gopro_hero12_linear_1080p", &model, area,
                          binPath("settings/settings_extrinsic.yaml"), dir + "/input_settings.yaml",
                          RunDirPlaceholder, dir, m_catalogue);

    const YamlDocument doc = load(dir + "/input_settings.yaml");
    QCOMPARE(doc.getDouble("ops_cfg.OpsCalibrate.subject_height"), expectedHeight);
    QCOMPARE(QString::fromStdString(doc.getText("ops_cfg.OpsCalibrate.capture_area_type")), expectedArea);
    // Compared with the row's flag, so the two valid sizes must also leave no such warning.
    QCOMPARE(log.contains("Invalid capture area size: huge. Using default size: normal"), warned);
    QVERIFY((doc.get("ops_cfg.OpsCalibrate.cam_intrinsics.cam2")) ==
            (Json::parse("[[1000.0, 0.0, 960.0], [0.0, 1000.0, 540.0], [0.0, 0.0, 1.0]]")));
    QCOMPARE(doc.getInt("ops_cfg.OpsTrackingCalib.CalibCppParams.PoseModelMaxBs"), -1);
    QVERIFY((doc.get("ops.OpsInputVideosAudios")) == (Json(true)));
    QVERIFY((doc.get("ops_cfg.OpsInputVideosAudios.is_gopro")) == (Json(true)));
    // The engine's defaults for the operation the template lists without parameters, the run folder in
    // place of the placeholder (the default file keeps it), and the template's quoting.
    QVERIFY(doc.has("ops_cfg.OpsCorrectCalib"));
    QCOMPARE(QString::fromStdString(doc.getText("ops_cfg.OpsCalibrate.inputs.videos_dir")), dir + "/videos");
    QVERIFY(readFile(dir + "/input_settings_default.yaml").contains("\"~/ROZ_projects/videos\""));
    // Looks at the raw text, since quotes are lost once the file has been parsed.
    QVERIFY(readFile(dir + "/input_settings.yaml").contains("videos_dir: \"" + dir.toUtf8() + "/videos\""));
    QVERIFY(!readFile(dir + "/input_settings.yaml").contains("ROZ_projects"));
}

// Without a matrix for each camera the calibration cannot be set up. The generation must fail by
// naming the camera, and the error must carry the cause in its data, while the message itself
// stays general.
void TestRunPrep::calibSettingsMissingK() {
    const QString dir = runDir("calib-gen-missing-k");
    QVERIFY(QDir().mkpath(dir));
    CameraModel model; // measured per camera, but only cam1
    model.cameraCalibs["cam1"] = calibFor("cam1");
    LogCapture log;
    try {
        generateCalibSettings({"cam1", "cam2"}, McExtrinsicSettingsData(), "webcam_1080p", &model, "normal",
                              binPath("settings/settings_extrinsic.yaml"), dir + "/input_settings.yaml",
                              RunDirPlaceholder, dir, m_catalogue);
        QFAIL("no error");
    } catch (const VornError& e) {
        QCOMPARE(e.codeText(), std::string("VN_080_001_0008"));
        QCOMPARE(e.message(), std::string("Failed to build settings parameter for calib take. "));
        QVERIFY((e.data()["error"]) == (Json("Missing intrinsic K matrix for camera cam2.")));
        // The trace names the step that was being worked on, which the message does not.
        QVERIFY(e.data()["stack_trace"].get<std::string>().find("intrinsics") != std::string::npos);
    }
    QVERIFY(log.contains(
        "Failed to build settings parameter for calib take: Missing intrinsic K matrix for camera cam2."));
}

void TestRunPrep::actionSettings_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("fingers");
    QTest::addColumn<bool>("rerun");
    // Only the key paths listed in a row are compared, so a row shows just what its case is about
    // and leaves the rest of the file open.
    QTest::addColumn<QString>("expected"); // key path -> value, as JSON

    // The M2 template copy switches OpsHandsGen2 on, so that "keeps the template's value" is seen.
    QTest::addRow("M2, fingers off") << "M2" << false << false << R"({"ops.OpsHandsGen2": true,
                                           "ops_cfg.OpsBlendFilesCreation.import_fingers": false,
                                           "ops_cfg.OpsBlendFilesCreation.inputs.fingers_dir": null,
                                           "ops_cfg.OpsBlendFilesCreation.inputs.props_dir": null,
                                           "ops.OpsKalmanV2": true, "ops.OpsAnimationFilesExports": true,
                                           "ops_cfg.OpsZoroz.max_actor_number": 2, "ops_cfg.OpsMdcTracking.max_people": 2})";
    QTest::addRow("M2, fingers on") << "M2" << true << false << R"({"ops.OpsHandsGen2": true,
                                          "ops_cfg.OpsBlendFilesCreation.import_fingers": true})";
    // With two actors the M1 file gets 2 for OpsZoroz but 1 for the people in OpsMdcTracking,
    // where M2 has 2 in both. Switching fingers off also switches the hand operation off here,
    // while M2 keeps the template's value.
    QTest::addRow("M1, fingers off") << "M1" << false << false << R"({"ops.OpsHand3dPoseOnTracks": false,
                                           "ops_cfg.OpsBlenderFBXExport.import_fingers": false,
                                           "ops_cfg.OpsBlenderFBXExport.inputs.fingers_dir": null,
                                           "ops_cfg.OpsBlenderFBXExport.inputs.props_dir": null,
                                           "ops_cfg.OpsBlenderFBXExport.camera_model": "gopro",
                                           "ops_cfg.OpsZoroz.max_actor_number": 2,
                                           "ops_cfg.OpsMdcTracking.max_people": 1,
                                           "ops.OpsKalman": true, "ops.OpsBlenderFBXExport": true})";
    QTest::addRow("M1, fingers on") << "M1" << true << false << R"({"ops.OpsHand3dPoseOnTracks": true,
                                          "ops_cfg.OpsBlenderFBXExport.import_fingers": true})";
    // A re-run repeats only the later steps: copying, syncing and tracking are off, and the steps
    // from the Kalman preparation on stay on.
    QTest::addRow("M1, re-run") << "M1" << false << true
                                << R"({"ops.OpsInputVideosAudios": false, "ops.OpsSyncMultiviewVideos": false,
                                      "ops.OpsZoroz": false, "ops.OpsPrepKalmanData": true, "ops.OpsKalman": true,
                                      "ops.OpsBlenderFBXExport": true})";
}

// Generates an action settings file for one of the two models from its template and checks the
// paths named in the row.
void TestRunPrep::actionSettings() {
    QFETCH(QString, model);
    QFETCH(bool, fingers);
    QFETCH(bool, rerun);
    QFETCH(QString, expected);
    const QString dir = runDir(QString("action-gen-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    QString templatePath =
        binPath(model == "M2" ? "settings/settings_action_m2.yaml" : "settings/settings_action.yaml");
    if (model == "M2") {
        QByteArray text = readFile(templatePath);
        // Checked first because a replacement that finds nothing changes nothing and gives no
        // error. The row would then test the delivered value without anyone noticing.
        QVERIFY(text.contains("  OpsHandsGen2: false\n"));
        text.replace("  OpsHandsGen2: false\n", "  OpsHandsGen2: true\n");
        templatePath = dir + "-template.yaml";
        QVERIFY(writeTextFile(templatePath, text));
    }
    McActionSettingsData s;
    s.numActors = 2;
    s.handTracking = fingers;
    OpsCfg sw;
    // The chained assignment turns off the three early steps together; the other switches keep
    // their defaults.
    if (rerun)
        sw.is_copy_inputs = sw.is_sync = sw.is_tracking = false;

    // Both generators have the same signature, so one call below serves both models.
    const auto generate = model == "M2" ? generateActionSettingsM2 : generateActionSettingsM1;
    generate(s, "gopro_hero12_linear_1080p", templatePath, dir + "/input_settings.yaml", RunDirPlaceholder,
             dir, sw, m_catalogue);

    const YamlDocument doc = load(dir + "/input_settings.yaml");
    const Json wanted = Json::parse(expected.toStdString());
    // The path and the value found go into the message, as one row checks many paths.
    for (const auto& [path, value] : wanted.items())
        QVERIFY2(doc.get(path) == value, (path + " = " + doc.get(path).dump()).c_str());
    QCOMPARE(doc.getInt("ops_cfg.OpsZoroz.ZorozCppParams.PoseModelMaxBs"), -1);
    // The Kalman steps have no parameters in the templates: the engine's defaults fill them.
    QVERIFY(doc.has(model == "M2" ? "ops_cfg.OpsKalmanV2" : "ops_cfg.OpsKalman"));
    // Left out for a re-run, where the operation that copies the videos is switched off.
    if (!rerun)
        QVERIFY((doc.get("ops_cfg.OpsInputVideosAudios.is_gopro")) == (Json(true)));
}

// A template without a key path the generation writes into fails the generation, wrapped.
void TestRunPrep::actionSettingsBrokenTemplate() {
    const QString dir = runDir("action-gen-broken");
    QVERIFY(QDir().mkpath(dir));
    QByteArray text = readFile(binPath("settings/settings_action.yaml"));
    // The whole block as it stands in the template, with its spaces, since it is searched and
    // removed as text.
    const QByteArray block = "    ZorozCppParams:\n      PoseModelMaxBs: 8\n      DetThreshold: 0.5\n"
                             "      TrackMaxAgeFrames: 30\n";
    // Makes sure that there is something to remove; otherwise the template would stay whole and
    // the expected error would not come.
    QVERIFY(text.contains(block));
    text.replace(block, "");
    QVERIFY(writeTextFile(dir + "-template.yaml", text));
    LogCapture log;
    try {
        generateActionSettingsM1(McActionSettingsData(), "webcam_1080p", dir + "-template.yaml",
                                 dir + "/input_settings.yaml", RunDirPlaceholder, dir, OpsCfg(), m_catalogue);
        QFAIL("no error");
    } catch (const VornError& e) {
        QCOMPARE(e.codeText(), std::string("VN_080_001_0008"));
        QCOMPARE(e.message(), std::string("Error generating m1 settings file for action take"));
        // The cause names the missing key, so a person who edits templates can find the place. The
        // trace adds the step that tried to write there.
        QVERIFY(e.data()["error"].get<std::string>().find("ZorozCppParams") != std::string::npos);
        QVERIFY(e.data()["stack_trace"].get<std::string>().find("pose model batch size") !=
                std::string::npos);
    }
    QVERIFY(log.contains("Error generating YAML file for action take: "));
}

QTEST_GUILESS_MAIN(TestRunPrep)
#include "tst_run_prep.moc"
