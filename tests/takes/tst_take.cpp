// Takes: the take file and its load rules, the name link, videos and their summary values, the run
// snapshot and status, the filing of run results with the clean-up, and the video manager's take
// queries. Real folders, links and video files throughout.
#include "ActionCloudRunData.h"
#include "ActionLocalRunData.h"
#include "Dates.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "RunType.h"
#include "TestEnv.h"
#include "Versions.h"
#include "VideoFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <filesystem>
#include <thread>

using Json = nlohmann::ordered_json;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// The path helpers and the tests build their project paths from this one id, so a video made by
// makeVideo and a take made by newTake end up in the same project.
const QString Pid = QStringLiteral("project_1");

// ordered_json keeps keys in insertion order, so comparing two dumped texts checks the key order
// as well as the values: {"cam02":..,"cam01":..} does not equal the same pairs the other way
// round.
QString js(const Json& j) {
    return QString::fromStdString(j.dump());
}

// Empty or malformed text makes parse throw, so a file that was not written properly ends the test
// with an exception instead of comparing against a null value. The bytes stay in a local because
// parse reads them through raw pointers.
Json readJson(const QString& path) {
    const QByteArray b = readFile(path);
    return Json::parse(b.constData(), b.constData() + b.size());
}

// Gives the keys in document order, not sorted, so comparing with a list also fixes the order in
// which a file's members are written.
QStringList keysOf(const Json& j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// symlink_status looks at the entry itself, so a link whose target is gone still counts as a link.
// With the error code argument a missing path yields false rather than an exception.
bool isLink(const QString& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(fs::path(path.toStdString()), ec));
}
// Returns the target text as stored in the link, without resolving it: a relative target comes
// back relative. If the path is not a link, the error code overload returns an empty path and so
// an empty string.
QString linkTarget(const QString& path) {
    std::error_code ec;
    return QString::fromStdString(fs::read_symlink(fs::path(path.toStdString()), ec).string());
}
// The target comes first and the link second. A relative target is stored as given and is resolved
// by the system from the folder that holds the link, not from the working directory.
bool makeLink(const QString& target, const QString& link) {
    std::error_code ec;
    fs::create_directory_symlink(fs::path(target.toStdString()), fs::path(link.toStdString()), ec);
    return !ec;
}

// Everything under a folder: relative path, kind, link target or content hash. Links are not followed.
QStringList snapshot(const QString& root) {
    // Each entry becomes one line of text, so two snapshots can be compared with QCOMPARE and a
    // mismatch shows the entry. Times are not recorded: a file rewritten with the same bytes looks
    // unchanged.
    QStringList out;
    // Hidden is needed because take folders and their .meta.json files start with a dot, and
    // System because Qt lists broken links under that flag on Unix. FollowSymlinks is not set, so
    // the walk does not descend into linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        // The link test has to come before isDir, which follows links: a link to a folder would
        // otherwise be recorded as a plain folder and a change of its target would go unseen.
        if (isLink(p))
            out << rel + " -> " + linkTarget(p);
        else if (QFileInfo(p).isDir())
            out << rel + "/";
        else
            out << rel + " " + QCryptographicHash::hash(readFile(p), QCryptographicHash::Sha1).toHex();
    }
    // The iterator promises no order, so without sorting two snapshots of the same tree could
    // differ.
    out.sort();
    return out;
}

// Entry names of the takes folder (links included, dangling ones too).
QStringList takesFolderEntries() {
    // The standard iterator yields the directory entries themselves, dot names included, and
    // leaves out "." and "..". Sorting goes by character code, so ".take_1" comes before "A" and
    // "A" before "other".
    QStringList out;
    for (const auto& e : fs::directory_iterator(fs::path(vorn::getProjectTakesDir(Pid).toStdString())))
        out << QString::fromStdString(e.path().filename().string());
    out.sort();
    return out;
}

// Holds just the five keys that loading insists on. The broken-file rows each remove, replace or
// add one member of it, so a load error can be traced to that one change.
Json minimalTakeFile(const QString& takeId = "take_1", const QString& name = "walk") {
    return Json{{"takeId", takeId.toStdString()},
                {"takeName", name.toStdString()},
                {"takeType", "Action"},
                {"videoDuration", 1000},
                {"isValidForRun", false}};
}

// Writes straight to the metadata path without going through McTake, which lets a test put a file
// in place before the first take object reads it.
bool writeTakeFile(const QString& takeDir, const Json& j) {
    return writeTextFile(McTake::TakeMetaPath(takeDir), QByteArray::fromStdString(j.dump()));
}

// A take video of the project, with its metadata file, as an import leaves it.
std::unique_ptr<McTakeVideo> makeVideo(const QString& fileName, double fps, int frames,
                                       const QString& cameraId) {
    // The length follows from frames divided by fps: 100 frames at 10 fps give 10 s, which the
    // take reports as 10000 ms. The frame size plays no part in what is checked.
    const QString path = addProjectVideo(Pid, fileName, VideoParams{64, 48, fps, frames, {}}, cameraId);
    // A failed fixture comes back as null, which is why callers verify the pointer before they use
    // it.
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<McTakeVideo>(McVideoManager::exactVideoIdFromVideoPath(path), path);
}

} // namespace

// Qt Test calls the private slots by name. A slot ending in _data fills the table for the slot
// without that ending, which then runs once per row with init and cleanup around each run. No
// state passes from one test to the next through files, because each run gets its own environment.
class TestTake : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Holds the take folders under dotted names, such as ".take_1", next to the links that carry
    // the readable take names.
    QString takesDir;
    // Folder of "take_1", the id newTake uses by default, so files placed here beforehand are what
    // the next newTake() loads.
    QString takeDir;

    // The constructor already loads the take file if there is one, so calling this a second time
    // for the same id acts as reopening the take from disk. Tests that need a prepared file must
    // write it first.
    std::unique_ptr<McTake> newTake(const QString& takeId = "take_1") {
        return std::make_unique<McTake>(vorn::getProjectTakeDir(Pid, takeId), Pid, takeId);
    }

private slots:
    // Runs before each test and before each data row. The environment is created before the
    // folders are asked for, and they are asked for again each time because they belong to the
    // current environment.
    void init() {
        env = std::make_unique<TestEnv>();
        takesDir = vorn::getProjectTakesDir(Pid);
        takeDir = vorn::getProjectTakeDir(Pid, "take_1");
    }
    // Also runs after a failed check, which leaves the test function early. That is why the
    // variable set by the cleanUp test is removed here: a failure there would otherwise switch off
    // the clean-up for the tests that follow. Pool tasks are awaited first so that none still
    // works on files when the environment goes.
    void cleanup() {
        QThreadPool::globalInstance()->waitForDone(); // thumbnail tasks of the video manager tests
        qunsetenv("VORN_DEV_DISABLE_CLEAN_UP");
        env.reset();
    }

    // ---- take file ---------------------------------------------------------------------------------

    void brokenTakeFolderIsLeftAsItWas_data() {
        // The content column is the raw text of the take file, and the reason is a piece of text
        // that the error must contain, compared without regard to case.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Starts from a loadable file and drops one key, so the missing key is the sole reason for
        // the refusal.
        auto without = [](const char* key) {
            Json j = minimalTakeFile();
            j.erase(key);
            return QByteArray::fromStdString(j.dump());
        };
        // Overwrites the key if the minimal file has it and appends it otherwise. The optional
        // settings sections are absent there, so those rows add a section with a wrong shape.
        auto with = [](const char* key, Json v) {
            Json j = minimalTakeFile();
            j[key] = v;
            return QByteArray::fromStdString(j.dump());
        };
        // The first three rows fail before any key is looked at: cut-off text and an empty file at
        // parsing, and a valid list because the top level has to be an object.
        QTest::addRow("not JSON") << QByteArray("{\"takeId\": \"take_1\", ") << "parse";
        QTest::addRow("not an object") << QByteArray("[]") << "object";
        QTest::addRow("empty file") << QByteArray() << "parse";
        // One row per required key. The key itself is the expected reason, so a general message
        // such as "invalid file" would not pass.
        for (const char* key : {"takeId", "takeName", "takeType", "videoDuration", "isValidForRun"})
            QTest::addRow("no %s", key) << without(key) << QString(key);
        QTest::addRow("videoDuration text") << with("videoDuration", "10 s") << "videoDuration";
        // Types are checked without conversion: 1 is not taken for true, just as "10 s" is not
        // taken for a number in the row above.
        QTest::addRow("isValidForRun number") << with("isValidForRun", 1) << "isValidForRun";
        QTest::addRow("settingsAction list") << with("settingsAction", Json::array()) << "settingsAction";
        // From here on the fault lies inside a section. The error has to name the inner member,
        // for example lastClapEndTimeSeconds, and the whole take is refused, not just that
        // section.
        QTest::addRow("bad action base member")
            << with("settingsAction", Json{{"lastClapEndTimeSeconds", "5"}}) << "lastClapEndTimeSeconds";
        QTest::addRow("bad extrinsic member")
            << with("settingsExtrinsic", Json{{"humanSubjectHeight", "tall"}}) << "humanSubjectHeight";
        QTest::addRow("bad chessboard")
            << with("settingsIntrinsic", Json{{"chessboardSize", {9}}}) << "chessboardSize";
        QTest::addRow("camera video id number")
            << with("cameraVideoIds", Json{{"cam01", 3}}) << "cameraVideoIds";
    }
    void brokenTakeFolderIsLeftAsItWas() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(writeTextFile(McTake::TakeMetaPath(takeDir), content));
        // A link from an earlier name: a loadable take would replace it.
        QVERIFY(makeLink(takeDir, takesDir + "/earlier"));
        // Taken before the checks and before the take object exists, so it also catches writes
        // made by checkTakeFile or by the constructor.
        const QStringList before = snapshot(vorn::getProjectDir(Pid));

        const QString error = McTake::checkTakeFile(takeDir);
        QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(error.contains(".meta.json"));
        // Has to exist before the take, because the load failure is logged during construction.
        LogCapture log;
        auto take = newTake();
        QVERIFY(!take->isLoaded());
        QVERIFY(log.contains("Take take_1: the take file cannot be loaded: "));
        QVERIFY(!take->save()); // an unloaded take never writes over its file
        QVERIFY(!take->setTakeName("renamed"));
        // This setter gives no result to check. Whether it wrote anything shows in the snapshot
        // comparison at the end.
        take->setTakeType("Extrinsic");
        QVERIFY(!take->tryLoad());
        // The object is destroyed before the comparison so that a write made on destruction would
        // be noticed too.
        take.reset();
        QCOMPARE(snapshot(vorn::getProjectDir(Pid)), before);
    }

    void missingOptionalKeysTakeDefaults() {
        QVERIFY(writeTakeFile(takeDir, minimalTakeFile()));
        QVERIFY(McTake::checkTakeFile(takeDir).isEmpty());
        // One second of slack on both sides keeps the check from failing when the stored time has
        // a coarser resolution than the clock read here.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        auto take = newTake();
        QVERIFY(take->isLoaded());
        const auto created = vorn::parseIsoDate(take->getCreatedDate());
        QVERIFY2(created && *created >= before && *created <= QDateTime::currentDateTime().addSecs(1),
                 qPrintable(take->getCreatedDate()));
        // -1 is the value for "no frame rate known". It stays in both ends of the range until a
        // video supplies a rate.
        QCOMPARE(take->getVideoMinFps(), -1.0);
        QCOMPARE(take->getVideoMaxFps(), -1.0);
        QCOMPARE(take->getNumVideos(), 0);
        QCOMPARE(take->getVideoDuration(), 1000);
        QCOMPARE(take->getSettingsAction()->getNumActors(), 1);
        QCOMPARE(take->getRunStatus(), QString());
        QCOMPARE(take->getRunProgress(), 0);
        // Loading also prepares the folder around the file: the run folder is made and the name
        // link "walk" is set, though the test wrote neither.
        QVERIFY(QFileInfo(takeDir + "/run").isDir());
        QCOMPARE(linkTarget(takesDir + "/walk"), takeDir);
    }

    void saveAndLoadAgain() {
        auto take = newTake();
        QVERIFY(take->setTakeName("jump"));
        take->setTakeType("Extrinsic");
        take->setCreatedDate("2026-12-20T10:00:00.000001");
        take->setIsValidForRun(true);
        take->getSettingsExtrinsic()->setHumanSubjectHeight(1.82);
        // The cameras are added as cam02, then cam01, so a container that sorts its keys would
        // show up in the order checks below.
        auto v1 = makeVideo("jump_cam02.mp4", 10, 20, "cam02");
        auto v2 = makeVideo("jump_cam01.mp4", 10, 30, "cam01");
        QVERIFY(v1 && v2);
        take->addCamVideo("cam02", v1.get());
        take->addCamVideo("cam01", v2.get());

        // No explicit save comes before this read: the setters and addCamVideo have already
        // brought the file up to date.
        const Json file = readJson(McTake::TakeMetaPath(takeDir));
        QCOMPARE(keysOf(file), (QStringList{"takeId", "takeName", "takeType", "createdDate", "videoDuration",
                                            "videoMinFps", "videoMaxFps", "isValidForRun", "settingsAction",
                                            "settingsIntrinsic", "settingsExtrinsic", "cameraVideoIds"}));
        // The file is one line of compact JSON, without indentation.
        QVERIFY(!readFile(McTake::TakeMetaPath(takeDir)).contains('\n'));
        QCOMPARE(js(file["cameraVideoIds"]), R"({"cam02":"jump_cam02","cam01":"jump_cam01"})");

        // The first object goes before the second one is made, so the values checked from here on
        // can come from the file alone.
        take.reset();
        auto again = newTake();
        QCOMPARE(again->getTakeName(), "jump");
        QCOMPARE(again->getTakeType(), "Extrinsic");
        QCOMPARE(again->getCreatedDate(), "2026-12-20T10:00:00.000001");
        QVERIFY(again->getIsValidForRun());
        // The longer of the two videos counts: 20 frames at 10 fps are 2000 ms, 30 frames are 3000
        // ms.
        QCOMPARE(again->getVideoDuration(), 3000);
        QCOMPARE(again->getCamIds(), (QStringList{"cam02", "cam01"}));
        QCOMPARE(again->getVideoIds(), (QStringList{"jump_cam02", "jump_cam01"}));
        QCOMPARE(again->getSettingsExtrinsic()->humanSubjectHeight(), 1.82);
        QCOMPARE(js(again->getSettingsExtrinsic()->toMap()), js(file["settingsExtrinsic"]));
    }

    // A broken run record must not take the take down with it. The take still loads with its name,
    // the error goes to the log, and runData() falls back to a plain BaseRunData object, so
    // callers still get a record to work with.
    void runRecordLoadFailureIsLogged() {
        QVERIFY(writeTakeFile(takeDir, minimalTakeFile()));
        QVERIFY(writeTextFile(takeDir + "/run/.meta.json", "{\"status\": "));
        LogCapture log;
        auto take = newTake();
        QVERIFY(take->isLoaded());
        QVERIFY(log.contains("Take take_1. Error loading run data: "));
        QCOMPARE(take->runData()->metaObject()->className(), "BaseRunData");
        QCOMPARE(take->getTakeName(), "walk");
    }

    // ---- videos ------------------------------------------------------------------------------------

    void addCamVideoSummaryValues() {
        // Two summary values go in opposite directions here. The take's duration is the longest
        // video seen, while the action end time follows the shortest current one, since the action
        // can be used only as far as all cameras cover it.
        auto take = newTake();
        take->setTakeType("Action");
        auto ten = makeVideo("walk_cam01.mp4", 10, 100, "cam01");
        auto five = makeVideo("walk_cam02.mp4", 10, 50, "cam02");
        QVERIFY(ten && five);
        QVERIFY(take->addCamVideo("cam01", ten.get()));
        QVERIFY(take->addCamVideo("cam02", five.get()));
        // 100 frames at 10 fps are 10 s and 50 frames are 5 s, so the duration is 10000 ms and
        // both settings objects end the action at 5.0 s.
        QCOMPARE(take->getVideoDuration(), 10000);
        QCOMPARE(take->getSettingsAction()->getActionEndTimeSeconds(), 5.0);
        QCOMPARE(take->getSettingsExtrinsic()->getActionEndTimeSeconds(), 5.0);
        QCOMPARE(take->property("numVideos").toInt(), 2);

        // Replacing a camera's video keeps the old maximum and the camera's place.
        auto shorter = makeVideo("walk2_cam01.mp4", 10, 20, "cam01");
        // The new cam01 video lasts 20 / 10 = 2 s. The shortest length drops from 5 s to 2 s, but
        // the duration is not computed again from the remaining videos and stays at 10000 ms.
        QVERIFY(take->addCamVideo("cam01", shorter.get()));
        QCOMPARE(take->getVideoDuration(), 10000);
        QCOMPARE(take->getVideoIds(), (QStringList{"walk2_cam01", "walk_cam02"}));
        QCOMPARE(take->getSettingsAction()->getActionEndTimeSeconds(), 2.0);
        QCOMPARE(readJson(McTake::TakeMetaPath(takeDir))["videoDuration"].get<int>(), 10000);

        // A null video is refused before the camera is registered, so the count stays at 2 and
        // cam03 gets no empty entry.
        QVERIFY(!take->addCamVideo("cam03", nullptr));
        QCOMPARE(take->getNumVideos(), 2);
    }

    // The range widens as videos arrive: the first one sets both ends to its own rate, and the
    // second, at 30, moves the upper end alone.
    void addCamVideoFpsRange() {
        auto take = newTake();
        auto ntsc = makeVideo("run_cam01.mp4", 29.97, 30, "cam01");
        auto pal = makeVideo("run_cam02.mp4", 30, 30, "cam02");
        QVERIFY(ntsc && pal);
        // A video file stores its rate as a fraction, so 29.97 may come back slightly off. Later
        // checks compare with the rate the video reports or allow the same tolerance.
        QVERIFY(qAbs(ntsc->getFps() - 29.97) < 1e-3);
        take->addCamVideo("cam01", ntsc.get());
        QCOMPARE(take->getVideoMinFps(), ntsc->getFps());
        QCOMPARE(take->getVideoMaxFps(), ntsc->getFps());
        take->addCamVideo("cam02", pal.get());
        QVERIFY(qAbs(take->getVideoMinFps() - 29.97) < 1e-3);
        QCOMPARE(take->getVideoMaxFps(), 30.0);
    }

    // An import task adds videos from a pool thread; the change is made on the GUI thread.
    void addCamVideoFromAPoolThread() {
        auto take = newTake();
        auto video = makeVideo("walk_cam01.mp4", 10, 30, "cam01");
        QVERIFY(video);
        QThread* ranOn = nullptr;
        // A direct connection runs the lambda on the thread that emits the signal, so it records
        // where the change was really made. A queued one would run on the test object's thread and
        // prove nothing.
        connect(
            take->getSettingsAction(), &McBaseSettings::actionTimesChanged, this,
            [&] { ranOn = QThread::currentThread(); }, Qt::DirectConnection);
        // Atomic because the main thread polls it while the worker is still running. The plain
        // flag for the result needs no such care, as it is read after the join.
        std::atomic<bool> done{false};
        bool added = false;
        std::thread worker([&] {
            added = take->addCamVideo("cam01", video.get());
            done = true;
        });
        // The wait keeps the event loop turning, which the worker needs: its call is carried out
        // on this thread. Joining straight away would leave both threads waiting for each other.
        QTRY_VERIFY(done.load());
        worker.join();
        QVERIFY(added);
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
        QCOMPARE(take->getVideoDuration(), 3000);
    }

    void videoManagerTakeQueries() {
        auto a = makeVideo("walk_cam01.mp4", 10, 20, "cam01");
        auto b = makeVideo("walk_cam02.mp4", 10, 20, "cam02");
        QVERIFY(a && b);
        auto take = newTake();
        take->addCamVideo("cam02", b.get());
        take->addCamVideo("cam01", a.get());
        // The take accepts this video although no such file exists, so the take knows three
        // cameras while the manager can find two of the videos.
        McTakeVideo ghost("gone_cam03", env->path("elsewhere/gone_cam03.mp4"));
        take->addCamVideo("cam03", &ghost); // not a video of the project

        McVideoManager manager;
        QVERIFY(manager.loadProjectVideos(Pid));
        // Videos the manager has not loaded are left out without an error. The rest keep the
        // take's camera order, cam02 before cam01, not the order of the file names.
        const TakeCameraVideos videos = manager.getTakeCameraVideos(take.get());
        QCOMPARE(videos.keys(), (QList<QString>{"cam02", "cam01"}));
        QCOMPARE((*videos.find("cam01"))->getVideoId(), "walk_cam01");
        const qint64 bytes = QFileInfo(a->getVideoPath()).size() + QFileInfo(b->getVideoPath()).size();
        // The size is in units of 1024 * 1024 bytes with a fractional part, so small files do not
        // come out as 0. The ghost video adds nothing, and a null take gives 0.0.
        QCOMPARE(manager.calcTakeVideosSizeMb(take.get()), double(bytes) / 1048576.0);
        QCOMPARE(manager.calcTakeVideosSizeMb(nullptr), 0.0);
    }

    // ---- name link ---------------------------------------------------------------------------------

    void renameLeavesOnlyTheNewLink() {
        const QString otherDir = vorn::getProjectTakeDir(Pid, "take_2");
        QVERIFY(makeLink(otherDir, takesDir + "/other")); // another take's link stays
        auto take = newTake();
        QVERIFY(take->setTakeName("A"));
        QCOMPARE(takesFolderEntries(), (QStringList{".take_1", ".take_2", "A", "other"}));
        LogCapture log;
        // Going through the Qt property must do the same work as the setter: remove the old link,
        // make the new one, write the file and log the change.
        take->setProperty("takeName", "B");
        QCOMPARE(take->getTakeName(), "B");
        QCOMPARE(takesFolderEntries(), (QStringList{".take_1", ".take_2", "B", "other"}));
        QCOMPARE(linkTarget(takesDir + "/B"), takeDir);
        QCOMPARE(take->getSymLinkDir(), takesDir + "/B");
        QVERIFY(log.contains("Symlink removed from " + takesDir + "/A"));
        QVERIFY(log.contains("Take take_1: Take name changed to B"));
        QCOMPARE(readJson(McTake::TakeMetaPath(takeDir))["takeName"].get<std::string>(), "B");
    }

    void loadReplacesStaleLinks() {
        QVERIFY(writeTakeFile(takeDir, minimalTakeFile("take_1", "walk")));
        // The next three links all lead to take_1's folder but spell the target differently, so
        // comparing the stored text with the folder path would miss two of them.
        QVERIFY(makeLink(takeDir, takesDir + "/old1"));
        QVERIFY(makeLink(takeDir + "/", takesDir + "/old2"));          // a target with a trailing slash
        QVERIFY(makeLink("../takes/.take_1", takesDir + "/relative")); // a relative target
        // "take_10" begins with "take_1". A test by prefix would wrongly count this link as one of
        // take_1's and remove it.
        QVERIFY(makeLink(vorn::getProjectTakeDir(Pid, "take_10"), takesDir + "/ten"));
        auto take = newTake();
        // The three stale links are replaced by the single link "walk" from the file's name, and
        // take_10's link is still there.
        QCOMPARE(takesFolderEntries(), (QStringList{".take_1", ".take_10", "ten", "walk"}));
    }

    // A name reaches the file system as a link in the takes folder; names that would leave it, or name
    // no entry of their own, are refused and the old name and link stay.
    void unsafeNamesAreRefused_data() {
        // The rows cover separators, absolute paths, the two special dot entries, the empty name
        // and an embedded NUL. A backslash is refused as well, although it is an ordinary
        // character in file names on Unix.
        QTest::addColumn<QString>("name");
        QTest::addRow("parent path") << "../escape";
        QTest::addRow("deeper parent") << "../../../escape";
        QTest::addRow("sub-folder") << "a/b";
        QTest::addRow("absolute") << QDir::tempPath() + "/vornia-take-name-escape";
        QTest::addRow("dot") << ".";
        QTest::addRow("dot dot") << "..";
        QTest::addRow("backslash") << "..\\escape";
        // The length of 7 is passed because the text would otherwise end at the NUL: o, k, NUL,
        // two dots, a slash and x. File system calls taking C strings would see just "ok".
        QTest::addRow("NUL") << QString::fromUtf16(u"ok\0../x", 7);
        QTest::addRow("empty") << QString();
    }
    void unsafeNamesAreRefused() {
        QFETCH(QString, name);
        auto take = newTake();
        QVERIFY(take->setTakeName("A"));
        QVERIFY(take->save());
        // Covers the whole environment and not just the project, because a name with several
        // parent steps would place its link above the project folder.
        const QStringList before = snapshot(env->path(""));
        LogCapture log;
        // The name is tried through the setter, which reports the refusal, and through the
        // property, which has no result. After both the old name has to stand.
        QVERIFY(!take->setTakeName(name));
        take->setProperty("takeName", name);
        QCOMPARE(take->getTakeName(), "A");
        QVERIFY(log.contains("Take take_1: Take name '"));
        QCOMPARE(snapshot(env->path("")), before);
    }

    // A name read from the file is handled differently from one that is set: the take loads and
    // keeps the name as it is, but no link is made. The old link is removed all the same, so only
    // the take folder remains in the takes folder.
    void unsafeNameInAFileMakesNoLink() {
        QVERIFY(writeTakeFile(takeDir, minimalTakeFile("take_1", "../../outside")));
        QVERIFY(makeLink(takeDir, takesDir + "/old"));
        const QString projectDir = vorn::getProjectDir(Pid);
        // Seen from the takes folder, "../../outside" would land beside the project folder, so
        // that is the folder whose listing must not change.
        const QStringList outside = QDir(projectDir + "/..").entryList(QDir::AllEntries | QDir::System);
        LogCapture log;
        auto take = newTake();
        QVERIFY(take->isLoaded());
        QCOMPARE(take->getTakeName(), "../../outside");
        QVERIFY(log.contains("no link is made for the take name '../../outside'"));
        QCOMPARE(takesFolderEntries(), QStringList{".take_1"});
        QCOMPARE(QDir(projectDir + "/..").entryList(QDir::AllEntries | QDir::System), outside);
    }

    // ---- type, settings, run -------------------------------------------------------------------------

    void takeTypeAndSettings_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("settings"); // class name, or "" when getSettings must fail
        QTest::addRow("Action") << "Action"
                                << "McActionSettings";
        QTest::addRow("Extrinsic") << "Extrinsic"
                                   << "McExtrinsicSettings";
        QTest::addRow("Intrinsic") << "Intrinsic"
                                   << "";
        QTest::addRow("Mono") << "Mono"
                              << "";
        QTest::addRow("Undefined") << ""
                                   << "";
    }
    void takeTypeAndSettings() {
        QFETCH(QString, type);
        QFETCH(QString, settings);
        auto take = newTake();
        // Starting from "Mono" makes the row of that name the case without a change, while each of
        // the other types differs from the start value.
        take->setTakeType("Mono");
        QSignalSpy changed(take.get(), &McTake::takeTypeChanged);
        // The type is set twice, by property and by setter. The second call finds the value
        // already in place, so one signal is expected, or none for "Mono".
        take->setProperty("takeType", type);
        take->setTakeType(type);
        QCOMPARE(changed.count(), type == "Mono" ? 0 : 1);
        QCOMPARE(readJson(McTake::TakeMetaPath(takeDir))["takeType"].get<std::string>(), type.toStdString());
        if (settings.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, take->getSettings());
            // The macro above checks the exception's type. The call is repeated to compare the
            // message too.
            try {
                take->getSettings();
            } catch (const std::invalid_argument& e) {
                QCOMPARE(QString(e.what()), "Take type not supported");
            }
        } else {
            QCOMPARE(take->getSettings()->metaObject()->className(), settings.toLatin1());
        }
    }

    void runSettingsSnapshot() {
        auto take = newTake();
        take->setTakeType("Action");
        take->getSettingsAction()->setNumActors(2);
        take->getSettingsAction()->addTrackConfig("1");
        // The run record has to be given its type first: it decides which kind of settings the
        // following saveRunSettings can store.
        take->run()->initRunData(RunType::ActionLocal);
        take->saveRunSettings();
        const McActionSettingsData snap = take->run()->getActionSettingsData();
        QCOMPARE(snap, take->getSettingsAction()->settingsData());
        // A deep copy: later edits of the take's settings leave the run's snapshot alone.
        take->getSettingsAction()->setNumActors(3);
        // Changes a nested track entry, found by its key in the snapshot. If the snapshot shared
        // its track data with the take's settings, this edit would show up in it, even where the
        // plain actor count did not.
        take->getSettingsAction()->setTrackConfigCamBox(snap.tracksConfigs.keys().first(), "cam01",
                                                        {{"nx", 0.1}, {"ny", 0.1}, {"nw", 0.2}, {"nh", 0.3}});
        QCOMPARE(take->run()->getActionSettingsData(), snap);
        QCOMPARE(take->run()->sysInfo().value("vorn_pro_version").toString(), vorn::getAppVersion());
        const Json file = readJson(takeDir + "/run/.meta.json");
        QCOMPARE(file["actionSettingsData"]["numActors"].get<int>(), 2);
        QVERIFY(file["sysInfo"].contains("api_sdk_version"));

        // Another type hands no settings, only the system information.
        auto other = newTake("take_2");
        other->setTakeType("Intrinsic");
        other->run()->initRunData(RunType::ExtrinsicLocal);
        other->saveRunSettings();
        // The types do not match, so the extrinsic settings of the run keep their default values,
        // while the system information is stored regardless of type.
        QCOMPARE(other->run()->getExtrinsicSettingsData(), McExtrinsicSettingsData{});
        QVERIFY(!other->run()->sysInfo().isEmpty());
    }

    void runStatusUpdates() {
        auto take = newTake();
        QSignalSpy spy(take.get(), &McTake::takeRunStatusChanged);
        LogCapture log;
        take->updateRunStatus("", "Running", 37.8, "Tracking");
        // The values do not change, yet a listener is told again, so the count is two.
        take->updateRunStatus("", "Running", 37.8, "Tracking"); // unchanged: signal again, no new values
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), "Running");
        QCOMPARE(take->property("runStatus").toString(), "Running");
        // Progress is a whole number and the fraction is cut off, not rounded: 37.8 becomes 37,
        // not 38.
        QCOMPARE(take->property("runProgress").toInt(), 37);
        QCOMPARE(take->runData()->getProgressMsg(), "Tracking");
        QVERIFY(log.contains("Take take_1: Run  status updated to Running"));
        QCOMPARE(readJson(takeDir + "/run/.meta.json")["status"].get<std::string>(), "Running");
    }

    void diagnosticSummary() {
        auto take = newTake();
        take->setTakeType("Action");
        take->run()->initRunData(RunType::ActionCloud);
        take->saveRunSettings();
        // The cloud data object exists because the run was initialised as ActionCloud. Its job id
        // then shows up in the section for cloud runs at the end of the summary.
        take->run()->asActionCloudData()->setCloudActionTakeJobId("job-1");
        take->updateRunStatus("", "Failed", 50, "Upload failed");
        const Json j = take->getDiagnosticSummaryInfo();
        QCOMPARE(keysOf(j), (QStringList{"takeId", "takeType", "videoDuration", "runStatus", "runStartTime",
                                         "runEndTime", "runProgressMsg", "sysInfo", "settings",
                                         "actionTakeCloudRunProps"}));
        QCOMPARE(j["runProgressMsg"].get<std::string>(), "Upload failed");
        QCOMPARE(js(j["settings"]), js(take->getSettingsAction()->toMap()));
        QCOMPARE(j["actionTakeCloudRunProps"]["cloudActionTakeJobId"].get<std::string>(), "job-1");

        // After the switch the summary has to follow the new run type: the section of the earlier
        // action run must be gone, not carried along beside the new one.
        take->setTakeType("Extrinsic");
        take->run()->initRunData(RunType::ExtrinsicCloud);
        const Json e = take->getDiagnosticSummaryInfo();
        QVERIFY(e.contains("extrinsicTakeCloudRunProps") && !e.contains("actionTakeCloudRunProps"));
        // Neither the take's extrinsic settings nor a saved snapshot has been changed for this
        // run, so the defaults are expected.
        QCOMPARE(js(e["settings"]), js(McExtrinsicSettingsData{}.to_dict()));
    }

    // ---- results -----------------------------------------------------------------------------------

    void cleanUp_data() {
        // The left column lists what remains, with "/" after a folder and " ->" after a link, so
        // an entry of the wrong kind fails the comparison too.
        QTest::addColumn<QString>("takeType");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"blender/",   "calib.v2/", "calib_quality/", "linked ->", "log/",
                              "result.log", "tmp/"};
        // Blender output matters for an action and calib_quality for a calibration, so each type
        // drops what the other keeps. Plain files, the log folder and calib.v2 stay for both; tmp
        // and the link go.
        QTest::addRow("action") << "Action" << false
                                << QStringList{"blender/", "calib.v2/", "log/", "result.log"};
        QTest::addRow("calibration") << "Extrinsic" << false
                                     << QStringList{"calib.v2/", "calib_quality/", "log/", "result.log"};
        // A type that is not an action gets the calibration keep set, the empty type included.
        QTest::addRow("other type") << "" << false
                                    << QStringList{"calib.v2/", "calib_quality/", "log/", "result.log"};
        QTest::addRow("disabled") << "Action" << true << all;
    }
    void cleanUp() {
        QFETCH(QString, takeType);
        QFETCH(bool, disabled);
        QFETCH(QStringList, left);
        // The folder to clean and the link's target are siblings, so the file in the target folder
        // can disappear only if the clean-up follows the link.
        const QString result = env->path("result");
        const QString outside = env->path("outside");
        for (const char* d : {"blender", "calib.v2", "calib_quality", "log", "tmp"})
            QVERIFY(writeTextFile(result + "/" + d + "/f.txt", "x"));
        QVERIFY(writeTextFile(result + "/result.log", "log"));
        QVERIFY(writeTextFile(outside + "/keep.txt", "mine"));
        QVERIFY(makeLink(outside, result + "/linked"));
        if (disabled)
            qputenv("VORN_DEV_DISABLE_CLEAN_UP", "1");
        LogCapture log;
        McTake::cleanUpResultDir(result, takeType);
        QStringList entries;
        for (const QFileInfo& fi :
             QDir(result).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            entries << (isLink(fi.filePath()) ? fi.fileName() + " ->"
                        : fi.isDir()          ? fi.fileName() + "/"
                                              : fi.fileName());
        QCOMPARE(entries, left);
        QCOMPARE(readFile(outside + "/keep.txt"), "mine"); // a link goes, never what it points to
        // Checked in both directions: the message must appear when the variable is set and must be
        // absent otherwise.
        QCOMPARE(log.contains("Skipping clean up of " + result + " because VORN_DEV_DISABLE_CLEAN_UP is set"),
                 disabled);
        McTake::cleanUpResultDir(env->path("missing"), takeType); // nothing to do, nothing made
        QVERIFY(!QFileInfo::exists(env->path("missing")));
    }

    // The engine's timing file, written by Python with NumPy: plain ints and NumPy scalars alike.
    void cameraDelaysFromTimingFile_data() {
        QTest::addColumn<QString>("value"); // the pickled Python expression
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QList<qint64>>("want"); // crop, then the delays of cam01..cam03; empty: nothing set
        // cam03 has no entry in the file and gets the delay 0, which gives the last value in
        // {9000, 0, 33, 0}.
        QTest::addRow("ints, protocol 2")
            << "{'crop_duration_ms': 9000, 'cams_delays_ms': {'cam01': 0, 'cam02': 33}}" << 2
            << QList<qint64>{9000, 0, 33, 0};
        // cam09 is not a camera of the take and is passed over, and so is the array under another
        // key. Neither keeps the rest from being read.
        QTest::addRow("numpy scalars, protocol 4")
            << "{'crop_duration_ms': np.int64(9000), 'cams_delays_ms': {'cam01': np.int64(12), 'cam03': "
               "np.int32(-17), 'cam09': np.int64(5)}, 'other': np.zeros((2, 2))}"
            << 4 << QList<qint64>{9000, 12, 0, -17};
        // Real numbers are cut to whole milliseconds: 8999.9 becomes 8999 and 33.0 becomes 33.
        QTest::addRow("reals, protocol 5")
            << "{'crop_duration_ms': np.float64(8999.9), 'cams_delays_ms': {'cam02': 33.0}}" << 5
            << QList<qint64>{8999, 0, 33, 0};
        QTest::addRow("no crop") << "{'cams_delays_ms': {'cam01': 7}}" << 2 << QList<qint64>{0, 7, 0, 0};
        QTest::addRow("no delays") << "{'crop_duration_ms': 100}" << 3 << QList<qint64>{100, 0, 0, 0};
        // This row and the two after it parse as pickles but have the wrong shape or value type. A
        // text "7" or a NumPy flag is not converted to a delay, and nothing at all is set.
        QTest::addRow("not a dict") << "[9000, {'cam01': 1}]" << 2 << QList<qint64>{};
        QTest::addRow("delay as text") << "{'cams_delays_ms': {'cam01': '7'}}" << 2 << QList<qint64>{};
        QTest::addRow("flag as delay")
            << "{'cams_delays_ms': {'cam01': np.bool_(True)}}" << 4 << QList<qint64>{};
    }
    void cameraDelaysFromTimingFile() {
        QFETCH(QString, value);
        QFETCH(int, protocol);
        QFETCH(QList<qint64>, want);
        auto take = newTake();
        take->run()->initRunData(RunType::ActionLocal);
        const QStringList cams{"cam01", "cam02", "cam03"};
        std::vector<std::unique_ptr<McTakeVideo>> videos;
        for (const QString& cam : cams) {
            // The paths lead to no file. Reading the delays needs the take's camera ids and not
            // the video contents.
            videos.push_back(
                std::make_unique<McTakeVideo>("walk_" + cam, env->path("none/walk_" + cam + ".mp4")));
            take->addCamVideo(cam, videos.back().get());
        }
        const QString result = env->path("runs/run_1");
        QVERIFY(QDir().mkpath(result + "/videos_processed"));
        QByteArray err;
        // The row's expression is pasted into the script as Python source, so the file holds real
        // pickled NumPy objects in the row's protocol instead of hand-made bytes.
        const QString script = "import pickle, sys, numpy as np\n"
                               "with open(sys.argv[1], 'wb') as f: pickle.dump(" +
                               value + ", f, protocol=" + QString::number(protocol) + ")\n";
        QCOMPARE(runPython(script, {result + "/videos_processed/timing.pkl"}, nullptr, &err), 0);

        LogCapture log;
        take->readCamDelaysFromRun(result);
        const CamVideoDelayCropMap crops = take->runData()->getCamVideoDelayCrops();
        // One bad value rejects the whole file, so no camera is left with a partial result, and
        // the log names the file.
        if (want.isEmpty()) {
            QVERIFY(crops.isEmpty());
            QVERIFY(log.contains("Take take_1: Error reading the timestamp file " + result));
            return;
        }
        // Each of the take's cameras has an entry, also those the file does not mention. want[0]
        // is the crop shared by all, and want[i + 1] is the delay of camera i.
        QCOMPARE(crops.keys(), cams);
        for (int i = 0; i < cams.size(); ++i)
            QCOMPARE(take->runData()->getCamVideoDelayCrop(cams[i]),
                     (CamVideoDelayCrop{want[0], want[i + 1]}));
        // The values are already in the run record on disk, without a separate save by the caller.
        const Json file = readJson(takeDir + "/run/.meta.json");
        QCOMPARE(file["camVideoDelayCrops"]["cam01"]["syncCropDurationMs"].get<qint64>(), want[0]);
    }

    // A run without a timing file is not treated as an error: the path is logged and the cameras
    // get no entries, not even zero ones.
    void missingTimingFileSetsNothing() {
        auto take = newTake();
        McTakeVideo video("walk_cam01", env->path("none/walk_cam01.mp4"));
        take->addCamVideo("cam01", &video);
        LogCapture log;
        take->readCamDelaysFromRun(env->path("runs/run_1"));
        QVERIFY(log.contains("Take take_1: No timestamp file found at " + env->path("runs/run_1") +
                             "/videos_processed/timing.pkl"));
        QVERIFY(take->runData()->getCamVideoDelayCrops().isEmpty());
    }

    void saveActionRunOutput() {
        auto take = newTake();
        take->setTakeType("Action");
        QVERIFY(take->addCamVideo("cam01", makeVideo("walk_cam01.mp4", 10, 20, "cam01").get()));
        // Gives the run record a state before the run folder is replaced, so that losing it would
        // be visible afterwards.
        take->updateRunStatus("run_1", "Completed", 100, "Done");
        // Leftovers of an earlier run, at the top level and in the visualization folder. Both have
        // to disappear, or old and new results would mix.
        QVERIFY(writeTextFile(takeDir + "/run/old_vornia.glb", "old"));
        QVERIFY(writeTextFile(takeDir + "/run/visualization/old.mp4", "old"));

        const QString result = env->path("runs/run_1");
        QVERIFY(writeTextFile(result + "/blender/actor1_vornia.glb", "a1"));
        QVERIFY(writeTextFile(result + "/blender/main_vornia.glb", "main"));
        QVERIFY(
            writeTextFile(result + "/blender/sub/deep_vornia.glb", "deep")); // not a plain file of blender
        QVERIFY(writeTextFile(result + "/props_anims/ball_1.glb", "ball"));
        // The upper-case extension has to be recognised as a video and the name kept as it is,
        // while notes.txt in the same folder is not taken over.
        QVERIFY(writeTextFile(result + "/zoroz_viz_debug/cam01.MP4", "viz"));
        QVERIFY(writeTextFile(result + "/zoroz_viz_debug/notes.txt", "n"));
        QVERIFY(writeTextFile(result + "/tmp/scratch.bin", "s"));
        QVERIFY(writeTextFile(result + "/run.log", "l"));

        LogCapture log;
        take->saveActionRunOutput(result);
        const QString run = takeDir + "/run";
        // Animations from blender and props_anims end up side by side in the run folder. The file
        // from the blender sub-folder and the two old files are not there.
        QCOMPARE(QDir(run).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{".meta.json", "actor1_vornia.glb", "ball_1.glb", "main_vornia.glb",
                              "visualization"}));
        QCOMPARE(QDir(run + "/visualization").entryList(QDir::Files), QStringList{"cam01.MP4"});
        // The main file is in the run folder but is not a track animation, so the query returns
        // the actor's and the prop's files without it.
        QCOMPARE(take->takeAction_GetTrackAnimGlbPaths(),
                 (QStringList{run + "/actor1_vornia.glb", run + "/ball_1.glb"}));
        // The record is back in the new run folder at once, with its state.
        QCOMPARE(readJson(run + "/.meta.json")["status"].get<std::string>(), "Completed");
        QVERIFY(log.contains("Take take_1: No timestamp file found at " + result +
                             "/videos_processed/timing.pkl"));
        // The result folder was cleaned with the action keep set.
        QCOMPARE(QDir(result).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"blender", "props_anims", "run.log", "zoroz_viz_debug"}));
    }

    void saveActionRunOutputRefusals() {
        auto take = newTake();
        take->setTakeType("Extrinsic");
        QVERIFY(writeTextFile(takeDir + "/run/kept.glb", "kept"));
        const QString result = env->path("runs/run_1");
        QVERIFY(writeTextFile(result + "/blender/a_vornia.glb", "a"));
        QVERIFY(writeTextFile(result + "/tmp/x", "x"));
        // Covers the environment as a whole, because a refused call may touch neither the kept run
        // folder nor the result folder: even its tmp folder must still be there.
        QStringList before = snapshot(env->path(""));
        take->saveActionRunOutput(result); // not an action take
        QCOMPARE(snapshot(env->path("")), before);
        take->setTakeType("Action");
        // Setting the type has rewritten the take file, so the earlier snapshot no longer serves
        // as a reference.
        before = snapshot(env->path(""));
        take->saveActionRunOutput(env->path("runs/missing")); // no results: the kept ones stay
        take->saveActionRunOutput(takeDir + "/run");          // would delete its own input
        QCOMPARE(snapshot(env->path("")), before);
    }

    void saveExtrinsicRunOutput() {
        auto take = newTake();
        take->setTakeType("Extrinsic");
        const QString result = env->path("runs/run_2");
        QVERIFY(writeTextFile(result + "/calib_detect_viz_debug/cam01.avi", "v1"));
        QVERIFY(writeTextFile(result + "/calib_detect_viz_debug/cam02.wmv", "v2"));
        QVERIFY(writeTextFile(result + "/calib/cam01.pkl", "c"));
        QVERIFY(writeTextFile(result + "/blender/x.glb", "b"));
        const QString calibSet = env->path("calibs/calib_1");
        // An older video with the same name as a new one checks that the new file replaces it
        // instead of failing on the existing name.
        QVERIFY(writeTextFile(calibSet + "/visualization/cam01.avi", "older"));
        take->saveExtrinsicRunOutput(result, calibSet);
        QCOMPARE(QDir(calibSet + "/visualization").entryList(QDir::Files, QDir::Name),
                 (QStringList{"cam01.avi", "cam02.wmv"}));
        // "v1" is the new run's content. The list of names alone could not tell it from the older
        // file.
        QCOMPARE(readFile(calibSet + "/visualization/cam01.avi"), "v1");
        // The blender folder goes because the calibration keep set applies to an extrinsic take.
        // The source folder of the videos stays in the result.
        QCOMPARE(QDir(result).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"calib", "calib_detect_viz_debug"}));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The application object
// supplies the event loop and the main thread that the pool thread test relies on.
QTEST_GUILESS_MAIN(TestTake)
#include "tst_take.moc"
