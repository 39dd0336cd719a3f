// The on-disk layout: path functions, keep sets, run-folder file rules, shared file operations.
#include "FileOps.h"
#include "McFileUtil.h"
#include "McRig.h"
#include "McRunDirFiles.h"
#include "McRunSubDirNames.h"
#include "Paths.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

namespace {
// The files are not empty by default, as the content is "x". Callers pass paths in folders they
// have not made and rely on the writer to create them. A failing QVERIFY leaves only this helper;
// the failure is recorded, but the calling test goes on.
void touch(const QString& path, const QByteArray& content = "x") {
    QVERIFY(test::writeTextFile(path, content));
}
// Keeps the order of the list, so a comparison with the result also checks how the paths were
// sorted.
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}
} // namespace

// Checks the storage helpers against a real file system. Tests that write files work in a
// temporary folder of their own, call a helper and then look at its result and at the disk. A slot
// ending in _data fills the rows for the slot of the same name, which runs once per row. Many of
// the path getters create the folder they return, so the order of calls matters wherever a test
// asks whether something exists yet.
class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void perUserTree();
    void privateTempFolders_data();
    void privateTempFolders();
    void runFolderTwiceCreatesNothingNew();
    void takeFolderIsHiddenWithoutLogging();
    void programDataBesideTheProgram();
    void installRootOverride();
    void keepSets();
    void linkChecks_data();
    void linkChecks();
    void actorTrackRule_data();
    void actorTrackRule();
    void gatherActorTracks_data();
    void gatherActorTracks();
    void propRule();
    void vizAndTrackLists();
    void poseTrackBackup();
    void copyEditedTracks();
    void copyFolderContentsChosenEntries();
    void symLink();
    void diskSpace();
    void rigs();
    void fileUtil();
};

void TestStorage::perUserTree() {
    test::TestEnv env;
    const QString root = env.home() + "/vornia";
    QCOMPARE(getRootDir(), root);
    QCOMPARE(getProjectsDir(), root + "/projects");
    QCOMPARE(getLogDir(), root + "/projects/.logs");
    QCOMPARE(getUserCamsModelsDir(), root + "/camera_models");
    QCOMPARE(getDefaultDiagnosticDir(), root + "/diagnostics");
    QCOMPARE(getProjectDir("project_1"), root + "/projects/project_1");
    QVERIFY(!QFileInfo::exists(root + "/projects/project_1")); // the project folder is not created on use
    // Creates folders below project_1, so it must stay behind the check that project_1 is absent.
    QCOMPARE(getProjectTakeDir("project_1", "take_2"), root + "/projects/project_1/takes/.take_2");
    QCOMPARE(getProjectMetaDir("project_1"), root + "/projects/project_1/.meta");
    // Calling a getter is what creates its folder; by the time the loop runs, all of them must be
    // there.
    for (const QString& d :
         {getProjectVideosDir("project_1"), getProjectCalibsDir("project_1"),
          getProjectActorProfilesDir("project_1"), getProjectTakeDir("project_1", "take_2"),
          getTakeLocalRunsRootDir("project_1", "take_2"), getTakeCloudRunsRootDir("project_1", "take_2"),
          getQmlAnimationsRootDir()})
        QVERIFY2(QFileInfo(d).isDir(), qPrintable(d));
    QCOMPARE(getTakeCloudRunDir("p", "t", "run_20240101120000"),
             root + "/projects/p/takes/.t/.runs_cloud/run_20240101120000");
    QCOMPARE(getQmlAnimationsRootDir(), env.path("tmp") + "/vornia/qml_animations");
    QCOMPARE(QFileInfo(getTrtGenProgressFilePath()).fileName(), QString("trt_gen_progress.txt"));
    // Only the parents are compared: the two data folders have to sit side by side, whatever the
    // platform's location for them is.
    QCOMPARE(QFileInfo(getEngineAppDataDir()).dir(), QFileInfo(getAppDataDir()).dir());
}

// The temporary folder is shared by every user: what the program loads from there (converted
// animations, which are QML) or has written there must sit in a folder only this user can write to.
void TestStorage::privateTempFolders_data() {
    QTest::addColumn<QString>("before"); // what stands at temp/vornia before the first use
    // True when temp/vornia itself is used, also when it first has to be made. False when the
    // fallback, vornia- followed by the user id, is expected.
    QTest::addColumn<bool>("usedAsItIs");
    QTest::addRow("missing: made private") << "missing" << true;
    // 0755 lets others read but not write, which is enough for the folder to be accepted.
    QTest::addRow("an earlier folder of this user, 0755") << "own 0755" << true;
    QTest::addRow("a folder others can write to") << "own 0777" << false;
    QTest::addRow("a folder of another user") << "other user" << false;
    QTest::addRow("a link to a folder of this user") << "link" << false;
    QTest::addRow("a file") << "file" << false;
}

// Puts the entry named by the row at temp/vornia, asks for the animations folder and checks which
// parent was chosen, who owns it and its mode. For the refused rows it then blocks the fallback as
// well and expects an error.
void TestStorage::privateTempFolders() {
    QFETCH(QString, before);
    QFETCH(bool, usedAsItIs);
    test::TestEnv env;
    const QString tmp = env.path("tmp");
    const QString preferred = tmp + "/vornia";
    // For user id 1000 this is tmp/vornia-1000.
    const QString own = preferred + "-" + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(preferred);
    if (before.startsWith("own") || before == "other user") {
        QVERIFY(QDir().mkpath(preferred));
        // The mode is set explicitly because mkpath is subject to the umask: with 022 a folder
        // meant to be 0777 would come out as 0755 and be accepted. The other user's folder gets
        // 0755, so that its owner alone is the reason for refusing it.
        QCOMPARE(::chmod(native.constData(), before == "own 0777" ? 0777 : 0755), 0);
    }
    if (before == "other user") {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    }
    if (before == "link") {
        QVERIFY(QDir().mkpath(env.path("elsewhere")));
        // The target is a proper folder of this user, so being a link is the only ground for
        // refusal.
        QVERIFY(QFile::link(env.path("elsewhere"), preferred));
    }
    if (before == "file")
        touch(preferred);

    const QString root = getQmlAnimationsRootDir();
    const QString parent = usedAsItIs ? preferred : own;
    QCOMPARE(root, parent + "/qml_animations");
    QVERIFY(QFileInfo(root).isDir());
    struct stat st {};
    // lstat describes the entry itself. With stat, a link to a folder would pass the folder check
    // below.
    QCOMPARE(::lstat(QFile::encodeName(parent).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // Folders made by the program are 0700, while an accepted 0755 folder keeps its mode. The mask
    // removes the file type bits from st_mode.
    QCOMPARE(int(st.st_mode & 0777), before == "own 0755" ? 0755 : 0700);
    // Nothing was written into what was refused; the progress file's folder follows the same rule.
    if (before == "link")
        QVERIFY(QDir(env.path("elsewhere")).isEmpty());
    // The progress file lives in trt_gen_log beside vornia, not below it, so its place is the same
    // in every row.
    QCOMPARE(QFileInfo(getTrtGenProgressFilePath()).dir().path(), tmp + "/trt_gen_log");

    // A second refused folder in the way: a clear error, nothing made.
    if (!usedAsItIs) {
        // The first call made the fallback folder, so it has to go before a file can take its
        // name. With temp/vornia still refused, no candidate is left, and the second call must
        // look at the disk again instead of repeating its first answer.
        QVERIFY(QDir(own).removeRecursively());
        touch(own);
        try {
            getQmlAnimationsRootDir();
            QFAIL("a temporary folder was taken although neither is private");
        } catch (const FileSystemError& e) {
            // The message has to name the fallback path, so that the user can tell which entry is
            // in the way.
            QVERIFY2(QString::fromUtf8(e.what()).contains(own), e.what());
        }
    }
}

void TestStorage::runFolderTwiceCreatesNothingNew() {
    test::TestEnv env;
    const QString a = getTakeLocalRunDir("project_1", "take_1", "run_20240101120000");
    // Time of the folder that holds the runs, read after the first call. Adding or removing an
    // entry changes a folder's time, so an equal value at the end shows that the second call made
    // nothing there.
    const auto before =
        std::filesystem::last_write_time(QFile::encodeName(QFileInfo(a).path()).toStdString());
    // Goes into the run folder itself, which leaves the time of its parent alone. It must also
    // survive the second call.
    touch(a + "/keep.txt");
    const QString b = getTakeLocalRunDir("project_1", "take_1", "run_20240101120000");
    QCOMPARE(a, b);
    QCOMPARE(QDir(a).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    QCOMPARE(QDir(QFileInfo(a).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"run_20240101120000"});
    QVERIFY(std::filesystem::last_write_time(QFile::encodeName(QFileInfo(a).path()).toStdString()) == before);
}

void TestStorage::takeFolderIsHiddenWithoutLogging() {
    test::TestEnv env;
    // Capturing starts before the first getter call. The folder names .take_1 and .logs begin with
    // a dot, so no line may appear; the name "visible" further down has none and must be reported.
    test::LogCapture log;
    getProjectTakeDir("project_1", "take_1");
    getLogDir();
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    ensureHiddenDir(env.path("visible"));
    QVERIFY(log.contains("Unable to hide directory '" + env.path("visible") +
                         "' on macOS/Linux. The directory name must start with ."));
}

void TestStorage::programDataBesideTheProgram() {
    // The program folder is that of the running executable, here the test's own, so the settings
    // have to lie beside it.
    QCOMPARE(getSettingsDir(), QCoreApplication::applicationDirPath() + "/settings");
    QCOMPARE(getPredefinedCameraModelPath(), getSettingsDir() + "/camera_models.yaml");
    const QStringList rigs =
        QDir(getDefaultRigRootDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The full list in name order: a rig folder added or removed has to be changed here too. The
    // outer parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(rigs, (QStringList{"decentraland", "mixamo_f", "mixamo_m", "ue5_manne", "ue5_quinn", "vorn_ka",
                                "vorn_li"}));
    for (const QString& r : rigs)
        for (const char* f : {"mapping_body.csv", "mapping_fingers.csv"})
            QVERIFY2(QFileInfo(getRigDir(r, "default") + "/" + f).size() > 0, qPrintable(r));
    // The source picks the root folder: "user" leads to the user's rigs, and a source that is not
    // known raises an error instead of falling back to a default.
    QCOMPARE(getRigDir("mine", "user"), getUserRigDir() + "/mine");
    try {
        getRigDir("x", "cloud");
        QFAIL("no error");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString(e.what()), QString("Invalid rig source: cloud"));
    }
}

void TestStorage::installRootOverride() {
    // A value inherited from the calling shell would hide the built-in default.
    qunsetenv("VORN_INSTALL_ROOT");
    QCOMPARE(getInstallRootDir(), QString("/usr/local/vornia/"));
    // Given without a trailing slash; the result must have one, as the default does, so that
    // callers can append names directly.
    qputenv("VORN_INSTALL_ROOT", "/tmp/standin");
    QCOMPARE(getInstallRootDir(), QString("/tmp/standin/"));
    // The environment belongs to the whole process, so the override must not reach the tests that
    // run later.
    qunsetenv("VORN_INSTALL_ROOT");
}

void TestStorage::linkChecks_data() {
    QTest::addColumn<QString>("entry"); // what stands at the path
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("target"); // "" when there is none
    QTest::newRow("folder") << "folder" << false << "";
    QTest::newRow("file") << "file" << false << "";
    QTest::newRow("nothing") << "nothing" << false << "";
    QTest::newRow("link to a folder") << "link:folder" << true << "folder";
    QTest::newRow("link to a file") << "link:file" << true << "file";
    // Being a link does not depend on the target: the entry counts as one although nothing stands
    // at "gone".
    QTest::newRow("dangling link") << "link:gone" << true << "gone";
    QTest::newRow("relative target kept as written") << "link:../x/folder" << true << "../x/folder";
    // Only one step is read: the expected target is link2 itself, not the folder that link2 leads
    // to.
    QTest::newRow("link to a link") << "link:link2" << true << "link2";
}

void TestStorage::linkChecks() {
    QFETCH(QString, entry);
    QFETCH(bool, link);
    QFETCH(QString, target);
    QTemporaryDir root;
    const QString path = root.path() + "/entry";
    QVERIFY(QDir().mkpath(root.path() + "/folder"));
    touch(root.path() + "/file");
    std::error_code ec;
    // A relative target counts from the folder the link lies in, so link2 leads to root/folder.
    std::filesystem::create_directory_symlink("folder", (root.path() + "/link2").toStdString(), ec);
    QVERIFY(!ec);
    // The row "nothing" matches none of the branches, which leaves the path empty.
    if (entry == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (entry == "file")
        touch(path);
    else if (entry.startsWith("link:")) {
        // Cuts off the five characters of "link:". "link:folder" is then written as an absolute
        // path below root, while "link:../x/folder" is written unchanged to show that a relative
        // target is not resolved.
        const QString t = entry.mid(5);
        const QString written = t.startsWith("..") ? t : root.path() + '/' + t;
        // The target comes first and need not exist, which the row with the dangling link relies
        // on.
        std::filesystem::create_symlink(written.toStdString(), path.toStdString(), ec);
        QVERIFY(!ec);
        // The row cannot know the temporary folder, so the expected target gets the same prefix as
        // the written one.
        if (!t.startsWith(".."))
            target = root.path() + '/' + target;
    }
    QCOMPARE(isLink(path), link);
    const std::optional<QString> got = linkTarget(path);
    // For a folder, a file or nothing at all the result is an empty optional, not an empty string.
    QCOMPARE(got.has_value(), link);
    if (got)
        QCOMPARE(*got, target);
}

void TestStorage::keepSets() {
    // Spelled out instead of using the constants, so that a changed folder name fails here. Sets
    // compare without order, but one name too many or too few is an error.
    const QSet<QString> action{"actor_profile",
                               "actor_prior_obs",
                               "sync_vis",
                               "calib_detect_viz_debug",
                               "zoroz_viz_debug",
                               "vis_calib_area",
                               "log",
                               "calib",
                               "blender",
                               "props_anims",
                               "videos_processed",
                               "pose2d_track"};
    // Not just a smaller action set: calib_quality is kept here and is absent above.
    const QSet<QString> extrinsic{
        "sync_vis", "calib_detect_viz_debug", "vis_calib_area", "calib_quality", "log", "calib"};
    QCOMPARE(McRunSubDirNames::actionRunSaveDirs(), action);
    QCOMPARE(McRunSubDirNames::extrinsicRunSaveDirs(), extrinsic);
    // The edited tracks, their backup, the editor data and the rig must stay out of both sets.
    for (const QString& never : {McRunSubDirNames::Pose2DTrackEdited, McRunSubDirNames::Pose2DTrackBackup,
                                 McRunSubDirNames::EditorDataDir, McRunSubDirNames::Rig})
        QVERIFY(!action.contains(never) && !extrinsic.contains(never));
    QCOMPARE(McRunDirFiles::getSyncDataFilePath("/r"), QString("/r/videos_processed/timing.pkl"));
}

// Together the rows fix the rule: the name ends in _vornia.glb, with exact case, and does not
// start with main_. actor1_vornia_retargeted.glb fails on its ending, main_actor_vornia.glb on its
// start alone.
void TestStorage::actorTrackRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("track");
    QTest::addRow("actor") << "actor1_vornia.glb" << true;
    QTest::addRow("retargeted main") << "main_vornia_retargeted.glb" << false;
    QTest::addRow("retargeted actor") << "actor1_vornia_retargeted.glb" << false;
    QTest::addRow("main") << "main_vornia.glb" << false;
    QTest::addRow("main_ prefix") << "main_actor_vornia.glb" << false;
    QTest::addRow("wrong ending") << "actor1.glb" << false;
    QTest::addRow("capital extension") << "actor1_vornia.GLB" << false;
    QTest::addRow("other extension") << "actor1_vornia.fbx" << false;
}

void TestStorage::actorTrackRule() {
    QFETCH(QString, name);
    QFETCH(bool, track);
    QCOMPARE(McRunDirFiles::isActorTrackGlb(name), track);
}

void TestStorage::gatherActorTracks_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // The main track is returned only when there is no actor track; the next row has both, and
    // main is left out.
    QTest::addRow("only main") << QStringList{"main_vornia.glb", "notes.txt"}
                               << QStringList{"main_vornia.glb"};
    QTest::addRow("main and actor") << QStringList{"main_vornia.glb", "actor1_vornia.glb"}
                                    << QStringList{"actor1_vornia.glb"};
    // Listed out of order on purpose: the result must be sorted by name. The prop ball_1.glb is no
    // actor track.
    QTest::addRow("two actors") << QStringList{"actor2_vornia.glb", "actor1_vornia.glb", "ball_1.glb"}
                                << QStringList{"actor1_vornia.glb", "actor2_vornia.glb"};
    // A retargeted main track does not serve as the fallback; the list stays empty.
    QTest::addRow("nothing") << QStringList{"main_vornia_retargeted.glb"} << QStringList{};
    QTest::addRow("sub-folder ignored") << QStringList{"sub/actor1_vornia.glb"} << QStringList{};
}

void TestStorage::gatherActorTracks() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    test::TestEnv env;
    const QString dir = env.path("blender");
    QDir().mkpath(dir);
    for (const QString& f : files)
        touch(dir + "/" + f);
    QCOMPARE(names(McRunDirFiles::gatherActorTrackGlbFiles(dir)), expected);
}

void TestStorage::propRule() {
    QVERIFY(McRunDirFiles::isPropGlb("ball_1.glb"));
    // "ball" may stand inside a longer word and needs no number after it, but capitals are
    // refused.
    QVERIFY(McRunDirFiles::isPropGlb("my_football.glb"));
    QVERIFY(!McRunDirFiles::isPropGlb("BALL_1.glb"));
    QVERIFY(!McRunDirFiles::isPropGlb("ball_1.fbx"));
}

void TestStorage::vizAndTrackLists() {
    test::TestEnv env;
    const QString run = env.path("run");
    // Each folder gets a video and, in most cases, a neighbour that must be filtered out by its
    // extension. cam02.MKV shows that the case of a video extension does not matter.
    touch(run + "/calib_detect_viz_debug/cam01.mp4");
    touch(run + "/calib_detect_viz_debug/cam01.json");
    touch(run + "/zoroz_viz_debug/cam02.MKV");
    touch(run + "/videos_processed/cam01.avi");
    touch(run + "/videos_processed/timing.pkl");
    touch(run + "/pose2d_track/cam01.json");
    touch(run + "/pose2d_track/README");
    // The two getters read different folders: the calibration one calib_detect_viz_debug, the
    // action one zoroz_viz_debug.
    QCOMPARE(names(McRunDirFiles::getCalibTakeVizVideoFiles(run)), QStringList{"cam01.mp4"});
    QCOMPARE(names(McRunDirFiles::getActionTakeVizVideoFiles(run)), QStringList{"cam02.MKV"});
    QCOMPARE(names(McRunDirFiles::getProcessedVideoFiles(run)), QStringList{"cam01.avi"});
    QCOMPARE(names(McRunDirFiles::getPose2DTracksPaths(run)),
             QStringList{"cam01.json"}); // names with a dot only
    // Neither the edited nor the backup folder exists in this run; that counts as having no tracks
    // and is no error.
    QVERIFY(!McRunDirFiles::hasPose2DTracksEditedPaths(run));
    QVERIFY(McRunDirFiles::getPose2DTracksBackupPaths(run).isEmpty());
}

// The backup is judged by the number of files, not by their content. Two tracks against two
// backups leave it alone, so cam01 stays "a" although the track now says "changed"; a third track
// makes it three against two, and everything is copied again.
void TestStorage::poseTrackBackup() {
    test::TestEnv env;
    const QString run = env.path("run");
    touch(run + "/pose2d_track/cam01.json", "a");
    touch(run + "/pose2d_track/cam02.json", "b");
    McRunDirFiles::ensureBackupPose2DTracks(run);
    QCOMPARE(names(McRunDirFiles::getPose2DTracksBackupPaths(run)),
             (QStringList{"cam01.json", "cam02.json"}));
    // Same count: nothing changes, not even a changed track.
    touch(run + "/pose2d_track/cam01.json", "changed");
    McRunDirFiles::ensureBackupPose2DTracks(run);
    QCOMPARE(test::readFile(run + "/pose2d_track_backup/cam01.json"), QByteArray("a"));
    // Different count: copied again, overwriting.
    touch(run + "/pose2d_track/cam03.json", "c");
    McRunDirFiles::ensureBackupPose2DTracks(run);
    QCOMPARE(test::readFile(run + "/pose2d_track_backup/cam01.json"), QByteArray("changed"));
    QCOMPARE(McRunDirFiles::getPose2DTracksBackupPaths(run).size(), 3);
}

void TestStorage::copyEditedTracks() {
    test::TestEnv env;
    const QString run = env.path("run");
    touch(run + "/pose2d_track/cam01.json", "orig1");
    touch(run + "/pose2d_track/cam02.json", "orig2");
    McRunDirFiles::copyEditedPoseTracks(run); // no edited tracks: untouched
    QCOMPARE(test::readFile(run + "/pose2d_track/cam02.json"), QByteArray("orig2"));
    touch(run + "/pose2d_track_edited/cam01.json", "edited1");
    QVERIFY(McRunDirFiles::hasPose2DTracksEditedPaths(run));
    // The edited set replaces the track folder as a whole, not file by file: cam02.json has no
    // edited version and is gone afterwards, while cam01.json holds "edited1".
    McRunDirFiles::copyEditedPoseTracks(run);
    QCOMPARE(names(McRunDirFiles::getPose2DTracksPaths(run)), QStringList{"cam01.json"});
    QCOMPARE(test::readFile(run + "/pose2d_track/cam01.json"), QByteArray("edited1"));
}

void TestStorage::copyFolderContentsChosenEntries() {
    test::TestEnv env;
    // Neither dst nor deeper exists yet, so the copy has to make both levels.
    const QString src = env.path("src"), dst = env.path("dst/deeper");
    touch(src + "/a.txt", "A");
    touch(src + "/sub/b.txt", "B");
    touch(src + "/skip.txt", "S");
    // Three days back, so that a kept time cannot be confused with the time of the copy.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        // Setting the time needs an open file; the block closes it again before the copy starts.
        QFile f(src + "/a.txt");
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The set names entries at the top level; choosing "sub" brings all it contains.
    copyFolderContents(src, dst, {"a.txt", "sub"});
    QCOMPARE(test::readFile(dst + "/a.txt"), QByteArray("A"));
    QCOMPARE(test::readFile(dst + "/sub/b.txt"), QByteArray("B"));
    QVERIFY(!QFileInfo::exists(dst + "/skip.txt"));
    // Compared in whole seconds, since file systems differ in how fine a time they store.
    QCOMPARE(QFileInfo(dst + "/a.txt").lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // A folder whose destination exists is an error; every entry with an empty set.
    QVERIFY_THROWS_EXCEPTION(FileSystemError, copyFolderContents(src, dst, {"sub"}));
    // Uses a new destination: sub already stands in the first one and would raise the error again.
    copyFolderContents(src, env.path("all"));
    QVERIFY(QFileInfo::exists(env.path("all/skip.txt")) && QFileInfo::exists(env.path("all/sub/b.txt")));
}

void TestStorage::symLink() {
    test::TestEnv env;
    QDir().mkpath(env.path("takes/.take_1"));
    // The target comes first, then the path of the link: a visible name, walk, for the hidden take
    // folder.
    createSymLink(env.path("takes/.take_1"), env.path("takes/walk"));
    QVERIFY(QFileInfo(env.path("takes/walk")).isSymLink());
    QCOMPARE(QFileInfo(env.path("takes/walk")).canonicalFilePath(),
             QFileInfo(env.path("takes/.take_1")).canonicalFilePath());
    // The other target does not exist, so a replaced link would give an empty canonical path and
    // fail the comparison below.
    createSymLink(env.path("elsewhere"), env.path("takes/walk")); // exists: nothing happens
    QCOMPARE(QFileInfo(env.path("takes/walk")).canonicalFilePath(),
             QFileInfo(env.path("takes/.take_1")).canonicalFilePath());
    // The folder that should hold the link is missing; it is not created, and the failure is
    // reported.
    QVERIFY_THROWS_EXCEPTION(FileSystemError,
                             createSymLink(env.path("takes/.take_1"), env.path("no/such/dir/x")));
}

void TestStorage::diskSpace() {
    test::TestEnv env;
    QCOMPARE(calcRequiredDiskSpaceMb({}), 0.0);
    // 1048576 bytes are 1 MB and 524288 are 0.5 MB, which makes 1.5: the unit is 1024 times 1024
    // bytes, and fractions are not rounded.
    touch(env.path("a.bin"), QByteArray(1048576, 'a'));
    touch(env.path("b.bin"), QByteArray(524288, 'b'));
    QCOMPARE(calcRequiredDiskSpaceMb({env.path("a.bin"), env.path("b.bin")}), 1.5);
    // Other processes write to the same disk meanwhile: compare with a reading taken just before.
    const double before =
        double(std::filesystem::space(QFile::encodeName(env.path("")).toStdString()).available) / 1048576.0;
    // Must use the same unit as the reading before it, or the two would normally lie far more than
    // 64 apart.
    const double free = calcFreeDiskSpaceMb(env.path(""));
    QVERIFY(free > 0);
    QVERIFY2(qAbs(free - before) < 64.0, qPrintable(QString("%1 vs %2").arg(free).arg(before)));
}

void TestStorage::rigs() {
    // Underscores become spaces, and each word gets a capital first letter with the rest in lower
    // case: MIXAMO_f turns into Mixamo F.
    QCOMPARE(rig_map_to_readable_name("ue5_quinn"), QString("Ue5 Quinn"));
    QCOMPARE(rig_map_to_readable_name("MIXAMO_f"), QString("Mixamo F"));
    // A rig built without arguments is a usable one, the default rig vorn_ka, and not an empty
    // value.
    const McRig def;
    QCOMPARE(def.name, QString("vorn_ka"));
    QCOMPARE(def.source, QString("default"));
    QVERIFY(def.isLocal && def.isValid());
    // Compares the exact text, so the order of the keys and the compact form are fixed along with
    // the values.
    QCOMPARE(
        QString::fromStdString(def.to_dict().dump()),
        QString(R"({"name":"vorn_ka","readableName":"","source":"default","isLocal":true,"version":""})"));
    // Missing keys are read as empty or false, not as the values of a default rig: source is ""
    // here, where the rig above has "default".
    const McRig read = McRig::from_dict(nlohmann::ordered_json{{"name", "mixamo_f"}});
    QCOMPARE(read.source, QString());
    QVERIFY(!read.isLocal);
    // Equality looks at name and source alone: the flag and the last two strings differ here, and
    // the rigs are still equal.
    QVERIFY((McRig{"a", "user", true, "1", "A"} == McRig{"a", "user", false, "2", "B"}));
    QVERIFY(!(McRig{"a", "user"} == McRig{"a", "default"}));
    // Reading an object without any keys raises no error, but the result is not valid.
    QVERIFY(!McRig::from_dict(nlohmann::ordered_json::object()).isValid());
}

void TestStorage::fileUtil() {
    test::TestEnv env;
    McFileUtil u;
    QCOMPARE(u.getBaseFileName("/a/b/walk_cam01.mp4"), QString("walk_cam01"));
    // Only the last extension is cut off.
    QCOMPARE(u.getBaseFileName("/a/b/x.tar.gz"), QString("x.tar"));
    QCOMPARE(u.getPathParent("/a/b/c.mp4"), QString("/a/b"));
    QCOMPARE(u.getPathUri("/a/b c"), QUrl("file:///a/b%20c"));
    // The second argument is relative to the first. Here x does not exist either, so all three
    // levels are made in one call.
    QVERIFY(u.createDir(env.path("x"), "tmp/deeper"));
    QVERIFY(u.createDir(env.path("x"), "tmp/deeper")); // exists: fine
    QVERIFY(u.isDirEmpty(env.path("x/tmp/deeper")));
    // A sub-folder counts as content: x holds nothing but tmp.
    QVERIFY(!u.isDirEmpty(env.path("x")));
    QVERIFY(u.exists(env.path("x")));
    QVERIFY(!u.exists(env.path("nope")));
    // The same six extensions as isVideo: whatever a scan or a drop imports loads again.
    QVERIFY(isValidVideoFile("a.MOV") && isValidVideoFile("a.mkv") && isValidVideoFile("a.flv") &&
            isValidVideoFile("a.WMV") && !isValidVideoFile("a.mpg") && !isValidVideoFile("a"));
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
