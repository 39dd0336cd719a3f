// Project videos: the metadata file, the take video's setters, loading a project's videos folder,
// importing (from the GUI thread and from pool tasks), thumbnails and the videos model.
#include "GuiThread.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "TestEnv.h"
#include "ThumbnailGenWorker.h"
#include "VideoFixture.h"
#include "VideosModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <opencv2/imgcodecs.hpp>

#include <nlohmann/json.hpp>

using namespace vorn::test;
using nlohmann::ordered_json;

namespace {

// The parse takes a begin and an end pointer, so the whole byte array is read by its length, and
// malformed content throws instead of returning an empty value. The ordered variant keeps the keys
// as they stand in the file, which keysOf depends on.
ordered_json readJson(const QString& path) {
    const QByteArray data = readFile(path);
    return ordered_json::parse(data.constData(), data.constData() + data.size());
}

// Returns the keys in the order of the file. With plain nlohmann::json they would come out sorted
// by name, and the order checks in metaFileRoundTrip would no longer test what was written.
QStringList keysOf(const ordered_json& obj) {
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Waits (serving the GUI hand-over) until the manager has no thumbnail task running.
void waitForThumbnails() {
    // A finished pool is not enough: the tasks report back through events for this thread, which
    // the calls below deliver. On a timeout QVERIFY returns from this helper only, so the calling
    // test is marked failed but runs on.
    QVERIFY(vorn::GuiThread::waitForPool(QThreadPool::globalInstance(), 30000));
    QCoreApplication::processEvents(); // the queued results
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for the slot of the same name. Nothing is carried from one test to the next: those that touch
// files or a manager begin with a TestEnv of their own, and their paths come from it.
class TestVideoManager : public QObject {
    Q_OBJECT
private slots:
    void metadataFromRealFile();
    void metaFileRoundTrip();
    void cachedMetadataIsNotReadAgain();
    void metaFileOnLoad_data();
    void metaFileOnLoad();
    void settersStoreAndSaveOnlyOnChange();
    void uploadStatusMessages_data();
    void uploadStatusMessages();
    void videoProperties();

    void loadProjectVideos();
    void importOnGuiThread();
    void importRefusals();
    void importFromPoolTask();
    void importedWithoutCameraIdIsNotLoadedAgain();
    void importReplacesLeftoverFiles_data();
    void importReplacesLeftoverFiles();

    void thumbnails();
    void thumbnailTaskNeverGetsAVideoTwice();
    void videosModel();
    void videosModelRowsAfterChanges();
    void uploadStatusReachesTheList();
};

// ---- metadata and the metadata file ------------------------------------------------------------------

void TestVideoManager::metadataFromRealFile() {
    TestEnv env;
    VideoParams params;
    params.width = 320;
    params.height = 180;
    params.fps = 25;
    params.frames = 50;
    const QString path = env.path("v/run_cam01.mp4");
    QVERIFY(writeVideo(path, params));
    McTakeVideo video("run_cam01", path);
    // Nothing has been read yet: there is no metadata file beside the video, and constructing the
    // object does not open the video. The query below is what fills the metadata.
    QVERIFY(!video.cachedVideoMeta());
    const VideoMeta m = video.queryVideoMeta();
    QVERIFY(m.isValid());
    // Duration is in milliseconds and follows from the parameters above: 50 frames at 25 fps are 2
    // seconds, so 2000.
    QCOMPARE(m.duration, 2000);
    QCOMPARE(m.fps, 25.0);
    QCOMPARE(m.width, 320);
    QCOMPARE(m.height, 180);
    QCOMPARE(m.frameCount, 50);
    QCOMPARE(video.getResolution(), QSize(320, 180));
    QCOMPARE(video.getDurationMs(), 2000);

    // A file OpenCV cannot open keeps all-zero, invalid metadata.
    QVERIFY(writeTextFile(env.path("v/bad_cam01.mp4"), "garbage"));
    // The getters must cope with a file that yields nothing: a failed open ends in the default
    // VideoMeta, with 0 for fps and duration, not in an error the caller has to handle.
    McTakeVideo bad("bad_cam01", env.path("v/bad_cam01.mp4"));
    const VideoMeta b = bad.queryVideoMeta();
    QVERIFY(!b.isValid());
    QCOMPARE(b, VideoMeta());
    QCOMPARE(bad.getFps(), 0.0);
    QCOMPARE(bad.getDurationMs(), 0);
}

void TestVideoManager::metaFileRoundTrip() {
    TestEnv env;
    const QString path = env.path("v/take1_cam02.mp4");
    QVERIFY(writeVideo(path));
    {
        McTakeVideo video("take1_cam02", path);
        // The false argument keeps each change in memory. The file is first written by setCameraId
        // at the end of the block, which stores the whole state and not just the camera id, so one
        // save covers all the setters before it.
        video.setUploadStatus(UploadStatus::Failed, false);
        video.setUploadError("network down", false);
        video.setUploadQueuedTime(1700000000.5, false);
        video.setUploadAttemptTries(3, false);
        video.setUploadProgress(42, false);
        video.setCloudFileId("file-77", false);
        QVERIFY(video.setCameraId("cam02")); // saves everything
    }
    // The metadata file lies beside the video under the same base name, with the extension
    // replaced by .json. Two videos that differ only in their extension would therefore share one
    // metadata file.
    const QString metaPath = McTakeVideo::getMetaFilePath(path);
    QCOMPARE(metaPath, env.path("v/take1_cam02.json"));
    const QByteArray raw = readFile(metaPath);
    // The file is written compactly, as a single line without a trailing newline.
    QVERIFY(!raw.contains('\n'));
    const ordered_json obj = readJson(metaPath);
    // Names and order are both compared, so adding, renaming or moving a key in the writer fails
    // here, even when reading the file back would still work.
    QCOMPARE(keysOf(obj),
             QStringList({"videoMeta", "cameraId", "cloudFileId", "uploadStatus", "uploadProgress",
                          "uploadError", "uploadQueuedTime", "uploadAttemptTries"}));
    QCOMPARE(keysOf(obj["videoMeta"]),
             QStringList({"duration", "fps", "width", "height", "bitrate", "frameCount", "videoGuid",
                          "isoSpeed", "orientationMeta"}));
    // The test never asked for the video's metadata, yet the file holds the real width and frame
    // count: saving reads them from the video when they are not known yet.
    QCOMPARE(obj["videoMeta"]["width"].get<int>(), 64);
    QCOMPARE(obj["videoMeta"]["frameCount"].get<int>(), 10);
    // The number must keep its floating-point form in the file. Written as an integer it would
    // still read back as the same value, so only a check of the JSON type notices the difference.
    QVERIFY(obj["videoMeta"]["videoGuid"].is_number_float());
    QCOMPARE(obj["uploadStatus"].get<std::string>(), "Failed");

    // A second object on the same path sees everything without a load call, because the
    // constructor reads the metadata file. Even cachedVideoMeta is filled before any query.
    McTakeVideo again("take1_cam02", path);
    QCOMPARE(again.getCameraId(), QStringLiteral("cam02"));
    QCOMPARE(again.getUploadStatus(), UploadStatus::Failed);
    QCOMPARE(again.getUploadError(), QStringLiteral("network down"));
    QCOMPARE(again.getUploadQueuedTime(), 1700000000.5);
    QCOMPARE(again.getUploadAttemptTries(), 3);
    QCOMPARE(again.getUploadProgress(), 42);
    QCOMPARE(again.getCloudFileId(), QStringLiteral("file-77"));
    QVERIFY(again.cachedVideoMeta());
    QCOMPARE(again.cachedVideoMeta()->frameCount, 10);
}

void TestVideoManager::cachedMetadataIsNotReadAgain() {
    TestEnv env;
    VideoParams params;
    params.frames = 20;
    const QString path = env.path("v/walk_cam01.mp4");
    QVERIFY(writeVideo(path, params));
    {
        McTakeVideo video("walk_cam01", path);
        // Saving the camera id also stores the metadata of the 20-frame video, which is what the
        // later objects find.
        video.setCameraId("cam01");
    }
    // The video is replaced by another length: valid stored metadata wins, the file is not opened.
    params.frames = 90;
    QVERIFY(writeVideo(path, params));
    McTakeVideo video("walk_cam01", path);
    // 20 is the stored count, while the file on disk now has 90 frames. Stored metadata is not
    // compared with the video, so replacing a video in place goes unnoticed as long as its
    // metadata file stays valid.
    QCOMPARE(video.queryVideoMeta().frameCount, 20);

    // Invalid stored metadata is read afresh at the next query.
    ordered_json obj = readJson(McTakeVideo::getMetaFilePath(path));
    // An fps of 0 is enough to make the stored block invalid although its other values are intact.
    // The next object then opens the video and finds the 90 frames.
    obj["videoMeta"]["fps"] = 0;
    QVERIFY(writeTextFile(McTakeVideo::getMetaFilePath(path), QByteArray::fromStdString(obj.dump())));
    McTakeVideo stale("walk_cam01", path);
    QCOMPARE(stale.queryVideoMeta().frameCount, 90);
}

// Each row is the raw content of a metadata file and what an object built on it must report.
// Damage is contained as far as possible: a bad single value falls back to its own default, while
// content that is no JSON object loses everything.
void TestVideoManager::metaFileOnLoad_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cameraId");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("cachedMeta");
    QTest::addColumn<QString>("warning"); // "" for none

    QTest::addRow("no uploadStatus") << QByteArray(R"({"cameraId":"cam01","uploadProgress":5})") << "cam01"
                                     << "Local" << 5 << false << "";
    QTest::addRow("empty uploadStatus") << QByteArray(R"({"cameraId":"cam01","uploadStatus":""})") << "cam01"
                                        << "Local" << 0 << false << "";
    QTest::addRow("known uploadStatus")
        << QByteArray(R"({"cameraId":"cam01","uploadStatus":"Uploading","uploadProgress":60})") << "cam01"
        << "Uploading" << 60 << false << "";
    // An unknown status falls back to Local with a warning, but the camera id, the progress of 17
    // and the video metadata survive. The videoMeta block leaves out frameCount on purpose for the
    // last check of the test: it is still valid, and the missing count reads as 0.
    QTest::addRow("unknown uploadStatus keeps the rest")
        << QByteArray(R"({"videoMeta":{"duration":1000,"fps":30,"width":64,"height":48},"cameraId":"cam04",)"
                      R"("uploadStatus":"Paused","uploadProgress":17})")
        << "cam04"
        << "Local" << 17 << true << "unknown upload status 'Paused'";
    // The camera id is complete in the text, but the object is cut off after it. Nothing is
    // salvaged from a file that does not parse, so the expected id is empty.
    QTest::addRow("not JSON") << QByteArray("{\"cameraId\": \"cam01\", trunc") << ""
                              << "Local" << 0 << false << "cannot be read, using defaults";
    QTest::addRow("not an object") << QByteArray("[1, 2, 3]") << ""
                                   << "Local" << 0 << false << "holds no JSON object";
    // Each value is checked by type on its own: a number as camera id gives an empty id, a string
    // as progress gives 0, and an array as videoMeta counts as no metadata.
    QTest::addRow("wrong types take defaults")
        << QByteArray(R"({"cameraId":7,"uploadProgress":"x","videoMeta":[]})") << ""
        << "Local" << 0 << false << "";
}

void TestVideoManager::metaFileOnLoad() {
    QFETCH(QByteArray, content);
    QFETCH(QString, cameraId);
    QFETCH(QString, status);
    QFETCH(int, progress);
    QFETCH(bool, cachedMeta);
    QFETCH(QString, warning);
    TestEnv env;
    LogCapture log;
    const QString path = env.path("v/walk_cam01.mp4");
    QVERIFY(writeVideo(path));
    QVERIFY(writeTextFile(McTakeVideo::getMetaFilePath(path), content));

    McTakeVideo video("walk_cam01", path);
    QCOMPARE(video.getCameraId(), cameraId);
    QCOMPARE(video.getUploadStatusValue(), status);
    QCOMPARE(video.getUploadProgress(), progress);
    QCOMPARE(bool(video.cachedVideoMeta()), cachedMeta);
    // The log is searched for a part of the message, so rows give only the telling words. A row
    // with an empty warning skips the search.
    if (!warning.isEmpty())
        QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
    // The file stays as it was until something changes; without metadata the first query reads the video.
    QCOMPARE(readFile(McTakeVideo::getMetaFilePath(path)), content);
    // The frame count shows where the answer came from. The row with valid stored metadata has no
    // frameCount, so its 0 proves the video was not opened; in the other rows the query reads the
    // real video and finds its 10 frames.
    QCOMPARE(video.queryVideoMeta().frameCount, cachedMeta ? 0 : 10);
}

void TestVideoManager::settersStoreAndSaveOnlyOnChange() {
    TestEnv env;
    const QString path = env.path("v/walk_cam01.mp4");
    QVERIFY(writeVideo(path));
    const QString metaPath = McTakeVideo::getMetaFilePath(path);
    McTakeVideo video("walk_cam01", path);
    // Counts the signals apart from the return values: a setter returns true when it changed
    // something, and the signal must fire in just those cases, whether or not the change is saved.
    QSignalSpy statusSpy(&video, &McTakeVideo::uploadStatusChanged);

    // Not saving still signals the status change.
    QVERIFY(video.setUploadStatus(UploadStatus::Queued, false));
    QCOMPARE(statusSpy.count(), 1);
    QVERIFY(!QFile::exists(metaPath));
    // Asking to save does not write when the value is already set, not even though the earlier
    // change to Queued was never stored. A change made with false reaches the disk only with a
    // later change that saves.
    QVERIFY(!video.setUploadStatus(UploadStatus::Queued, true));
    QCOMPARE(statusSpy.count(), 1);
    QVERIFY(!QFile::exists(metaPath));

    QVERIFY(video.setUploadProgress(10));
    QVERIFY(QFile::exists(metaPath));
    // The status set earlier without saving is in the file now, because the progress change wrote
    // the full state.
    QCOMPARE(readJson(metaPath)["uploadStatus"].get<std::string>(), "Queued");
    // The current value writes nothing.
    QVERIFY(QFile::remove(metaPath));
    QVERIFY(!video.setUploadProgress(10));
    // These are the values a fresh video starts with, so each call must return false. With the
    // file removed just before, any needless write would bring it back and fail the check below.
    QVERIFY(!video.setCameraId(QString()));
    QVERIFY(!video.setCloudFileId(QString()));
    QVERIFY(!video.setUploadError(QString()));
    QVERIFY(!video.setUploadQueuedTime(0));
    QVERIFY(!video.setUploadAttemptTries(0));
    QVERIFY(!QFile::exists(metaPath));

    QSignalSpy camSpy(&video, &McTakeVideo::cameraIdChanged);
    QVERIFY(video.setCameraId("cam01"));
    QCOMPARE(camSpy.count(), 1);
    QCOMPARE(readJson(metaPath)["cameraId"].get<std::string>(), "cam01");
    // The QML property writes through the same setter, with saving.
    QVERIFY(video.setProperty("cloudFileId", "cf-1"));
    QCOMPARE(readJson(metaPath)["cloudFileId"].get<std::string>(), "cf-1");
    // Having a cloud file id does not make a video count as uploaded; the status decides. That is
    // why the same question is answered differently after the status becomes Cloud.
    QVERIFY(!video.isCloudUploaded());
    video.setUploadStatus(UploadStatus::Cloud);
    QVERIFY(video.isCloudUploaded());
}

// The status travels through the table as an int and is cast back in the test. The value column is
// the text stored in the metadata file and shown to QML, so changing one of these words would make
// existing files read as an unknown status.
void TestVideoManager::uploadStatusMessages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addRow("Local") << int(UploadStatus::Local) << "Local"
                           << "";
    QTest::addRow("Queued") << int(UploadStatus::Queued) << "Queued"
                            << "Video queued for upload";
    QTest::addRow("Uploading") << int(UploadStatus::Uploading) << "Uploading"
                               << "Uploading";
    QTest::addRow("Failed") << int(UploadStatus::Failed) << "Failed"
                            << "Failed: timed out";
    QTest::addRow("Cloud") << int(UploadStatus::Cloud) << "Cloud"
                           << "Uploaded to cloud";
}

void TestVideoManager::uploadStatusMessages() {
    QFETCH(int, status);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TestEnv env;
    McTakeVideo video("a", env.path("a.mp4"));
    // The error text is set for every row, but only the Failed row expects it in its message. The
    // other states must not show an error left from an earlier attempt.
    video.setUploadError("timed out", false);
    video.setUploadStatus(UploadStatus(status), false);
    QCOMPARE(video.property("uploadStatus").toString(), value);
    QCOMPARE(video.property("uploadStatusMsg").toString(), message);
    // Turns the text back into the status, so both directions of the mapping are held together: a
    // status added to one of them alone would fail here.
    QCOMPARE(uploadStatusFromValue(value), std::optional<UploadStatus>(UploadStatus(status)));
}

void TestVideoManager::videoProperties() {
    TestEnv env;
    const QString path = env.path("v dir/walk cam01.MP4");
    // The space and the upper-case extension are deliberate: the space has to survive the
    // conversion to a file URL, and the name and format keep the case of the file. No such file
    // exists, which shows that these properties come from the path alone.
    McTakeVideo video("walk cam01", path, "take_3");
    QCOMPARE(video.property("takeId").toString(), QStringLiteral("take_3"));
    QCOMPARE(video.property("videoPath").toString(), path);
    QCOMPARE(video.property("videoSource").toString(), QUrl::fromLocalFile(path).toString());
    QVERIFY(video.property("videoSource").toString().startsWith("file:"));
    QCOMPARE(video.property("videoName").toString(), QStringLiteral("walk cam01.MP4"));
    QCOMPARE(video.property("videoFormat").toString(), QStringLiteral(".MP4"));
    QCOMPARE(video.property("thumbnailSource").toString(), QString());
    QVERIFY(!video.hasThumbnail());
    video.setThumbnailPath(env.path("v dir/walk cam01.jpg"));
    QCOMPARE(video.property("thumbnailSource").toString(),
             QUrl::fromLocalFile(env.path("v dir/walk cam01.jpg")).toString());
    QVERIFY(!video.hasThumbnail()); // known, but the file does not exist
    // Only the last extension is cut off, so dots inside the name stay part of the id.
    QCOMPARE(McVideoManager::exactVideoIdFromVideoPath("/a/b/take1.cam01.mp4"),
             QStringLiteral("take1.cam01"));
}

// ---- the manager -------------------------------------------------------------------------------------

void TestVideoManager::loadProjectVideos() {
    TestEnv env;
    LogCapture log;
    const QString dir = projectVideosDir("project_1");
    QVERIFY(!addProjectVideo("project_1", "b.mp4", {}, "cam02").isEmpty());
    QVERIFY(!addProjectVideo("project_1", "a.mp4", {}, "cam01").isEmpty());
    QVERIFY(!addProjectVideo("project_1", "a.mov", {}, "cam01").isEmpty()); // same id as a.mp4
    QVERIFY(!addProjectVideo("project_1", "C.MKV", {}, "cam03").isEmpty());
    QVERIFY(!addProjectVideo("project_1", "nometa.mp4").isEmpty());
    QVERIFY(writeTextFile(dir + "/notes.txt", "x"));
    QVERIFY(writeTextFile(dir + "/notes.json", "{}"));
    // This video has a metadata file beside it, so the only reason for it to be left out is its
    // folder: loading does not descend into subfolders.
    QVERIFY(writeVideo(dir + "/sub/d.mp4"));
    QVERIFY(writeTextFile(dir + "/sub/d.json", "{}"));

    McVideoManager manager;
    QAbstractItemModelTester tester(manager.videosModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(manager.loadProjectVideos("project_1"));
    QCOMPARE(manager.videosDir(), dir);
    // Seven videos lie in the tree and three are loaded. The order is case-sensitive, so C comes
    // before a; a.mov and a.mp4 share the id a and give one row; nometa and the one in the
    // subfolder are skipped.
    QCOMPARE(manager.videosModel()->videoIds(), QStringList({"C", "a", "b"}));
    QVERIFY(manager.getVideo("a"));
    QCOMPARE(manager.getVideo("a")->parent(), &manager);
    QCOMPARE(manager.getVideo("C")->getCameraId(), QStringLiteral("cam03"));
    QVERIFY(!manager.getVideo("nometa"));
    QVERIFY(!manager.getVideo("d"));
    QVERIFY(log.contains(QStringLiteral("Loaded 3 video files from %1").arg(dir)));
    // Lets the thumbnail task finish and its results arrive before the next load replaces the
    // videos it works for.
    waitForThumbnails();

    // A second load replaces the map as a whole.
    manager.getVideo("b")->setUploadStatus(UploadStatus::Queued);
    QCOMPARE(manager.getVideosFromStatus(UploadStatus::Queued).size(), 1);
    QCOMPARE(manager.getVideosFromStatus(UploadStatus::Local).size(), 2);
    // This project has no videos folder yet. Loading it still succeeds, leaves the list empty and
    // creates the folder, as the last check shows.
    QVERIFY(manager.loadProjectVideos("project_2"));
    QCOMPARE(manager.videosModel()->rowCount(), 0);
    QVERIFY(!manager.getVideo("a"));
    QVERIFY(QFileInfo(projectVideosDir("project_2")).isDir());
}

void TestVideoManager::importOnGuiThread() {
    TestEnv env;
    VideoParams params;
    params.frames = 12;
    const QString src = env.path("incoming/walk_cam02.mp4");
    QVERIFY(writeVideo(src, params));
    QVERIFY(QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    McVideoManager manager;
    QVERIFY(manager.loadProjectVideos("project_1"));
    // Created after the load, so the count covers the import alone.
    QSignalSpy rows(manager.videosModel(), &QAbstractItemModel::rowsInserted);

    McTakeVideo* video = manager.importVideo(src, "cam02");
    QVERIFY(video);
    const QString copy = projectVideosDir("project_1") + "/walk_cam02.mp4";
    QCOMPARE(video->getVideoPath(), copy);
    // The import copies the bytes as they are and does not encode again. The permissions are
    // compared too, since the source was given a set that a newly created file would not normally
    // have.
    QCOMPARE(readFile(copy), readFile(src));
    QCOMPARE(QFileInfo(copy).permissions(), QFileInfo(src).permissions());
    QVERIFY(QFileInfo(src).exists()); // the original stays
    QCOMPARE(video->getTakeId(), QString());
    QCOMPARE(video->parent(), &manager);
    QCOMPARE(manager.getVideo("walk_cam02"), video);
    QCOMPARE(rows.count(), 1);
    const ordered_json meta = readJson(McTakeVideo::getMetaFilePath(copy));
    QCOMPARE(meta["cameraId"].get<std::string>(), "cam02");
    QCOMPARE(meta["videoMeta"]["frameCount"].get<int>(), 12);
    // No temporary copies are left behind.
    QCOMPARE(
        QDir(projectVideosDir("project_1")).entryList(QDir::Files | QDir::Hidden).filter(".importing").size(),
        0);
    waitForThumbnails();
    QVERIFY(video->hasThumbnail());

    // A file that already lies in the videos folder (with no metadata yet) is registered in place.
    QVERIFY(writeVideo(projectVideosDir("project_1") + "/run_cam01.mp4", params));
    // Source and destination are the same file here, so a plain copy would fail or damage it. The
    // size comparison works because both videos were written with the same parameters: an emptied
    // or truncated file would differ.
    McTakeVideo* inPlace = manager.importVideo(projectVideosDir("project_1") + "/run_cam01.mp4", "cam01");
    QVERIFY(inPlace);
    QCOMPARE(QFileInfo(inPlace->getVideoPath()).size(), QFileInfo(copy).size());
    waitForThumbnails();
}

void TestVideoManager::importRefusals() {
    TestEnv env;
    LogCapture log;
    McVideoManager manager;
    // Both conditions for a refusal hold, and the log shows which is checked first: the missing
    // file. Once the file exists, the same call gets as far as the missing project.
    QVERIFY(!manager.importVideo(env.path("x/walk_cam01.mp4"), "cam01")); // no project loaded, no file
    QVERIFY(log.contains(QStringLiteral("Video file %1 does not exist").arg(env.path("x/walk_cam01.mp4"))));

    QVERIFY(writeVideo(env.path("x/walk_cam01.mp4")));
    QVERIFY(!manager.importVideo(env.path("x/walk_cam01.mp4"), "cam01"));
    QVERIFY(log.contains("no project is loaded"));

    QVERIFY(manager.loadProjectVideos("project_1"));
    QVERIFY(manager.importVideo(env.path("x/walk_cam01.mp4"), "cam01"));
    // The same id from another folder or with another extension is refused.
    QVERIFY(writeVideo(env.path("y/walk_cam01.mov")));
    // Clears the earlier messages, so the search below can only match what this import logs.
    log.clear();
    // The id comes from the file name without folder and extension, so walk_cam01.mov collides
    // with the walk_cam01.mp4 already imported. Refusing before the copy keeps two videos from
    // sharing one metadata file and thumbnail.
    QVERIFY(!manager.importVideo(env.path("y/walk_cam01.mov"), "cam01"));
    QVERIFY(log.contains("Video walk_cam01 already exists"));
    QVERIFY(!QFile::exists(projectVideosDir("project_1") + "/walk_cam01.mov"));

    // A metadata file that cannot be written fails the import and leaves no copy behind.
    QVERIFY(writeVideo(env.path("x/jump_cam01.mp4")));
    // A folder in the place of the metadata file makes the write fail without touching
    // permissions. By then the video has been copied, so the import has to take the copy back.
    QVERIFY(QDir().mkpath(projectVideosDir("project_1") + "/jump_cam01.json"));
    log.clear();
    QVERIFY(!manager.importVideo(env.path("x/jump_cam01.mp4"), "cam01"));
    QVERIFY(log.contains("Failed to import video"));
    QVERIFY(!QFile::exists(projectVideosDir("project_1") + "/jump_cam01.mp4"));
    QVERIFY(!manager.getVideo("jump_cam01"));
    QCOMPARE(manager.videosModel()->rowCount(), 1);
    waitForThumbnails();
}

void TestVideoManager::importFromPoolTask() {
    TestEnv env;
    LogCapture log;
    const QStringList sources = writeTakeFolder(env.path("shoot"), {"walk", "run"}, 2);
    QCOMPARE(sources.size(), 4);
    McVideoManager manager;
    QAbstractItemModelTester tester(manager.videosModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(manager.loadProjectVideos("project_1"));
    QThread* gui = QThread::currentThread();
    QList<QThread*> insertThreads;
    // With a direct connection the lambda runs in the thread that emits the signal, so the
    // recorded thread is the one that changed the model. A queued connection would report the
    // receiver's thread and hide an insert made from a pool thread.
    connect(
        manager.videosModel(), &QAbstractItemModel::rowsInserted, this,
        [&] { insertThreads << QThread::currentThread(); }, Qt::DirectConnection);

    QThreadPool pool;
    pool.setMaxThreadCount(4);
    // Both lists have their full size before the tasks start, and each task writes only its own
    // index. No lock is needed, and they are read only after the pool is done.
    QList<McTakeVideo*> results(sources.size(), nullptr);
    QList<QThread*> creatorThreads(sources.size(), nullptr);
    for (int i = 0; i < sources.size(); ++i) {
        // The index is captured by value because the loop moves on while the tasks run. Everything
        // else is captured by reference and stays alive since the test waits for the pool below.
        pool.start([&, i] {
            creatorThreads[i] = QThread::currentThread();
            results[i] =
                manager.importVideo(sources[i], QStringLiteral("cam%1").arg(i % 2 + 1, 2, 10, QChar('0')));
        });
    }
    // Waits while still serving this thread's share of the imports. A plain waitForDone would
    // block the thread that has to insert the rows.
    QVERIFY(vorn::GuiThread::waitForPool(&pool, 60000));
    for (int i = 0; i < sources.size(); ++i) {
        QVERIFY(results[i]);
        // The video was created in a pool thread but must end up living in the GUI thread. The
        // order matters: an object can only be given a parent that lives in its own thread, so the
        // move comes before the parent is set.
        QVERIFY(creatorThreads[i] != gui);
        QCOMPARE(results[i]->thread(), gui);
        QCOMPARE(results[i]->parent(), &manager);
        QCOMPARE(manager.getVideo(McVideoManager::exactVideoIdFromVideoPath(sources[i])), results[i]);
    }
    QCOMPARE(manager.videosModel()->rowCount(), 4);
    QCOMPARE(insertThreads, QList<QThread*>(4, gui));
    QVERIFY(log.contains("moving it to the video manager's thread"));

    // The same file from two tasks at once: exactly one import wins.
    QVERIFY(writeVideo(env.path("shoot/jump_cam01.mp4")));
    QAtomicInt wins = 0;
    for (int i = 0; i < 2; ++i)
        pool.start([&] {
            // Both tasks may pass a first look for the id before either has registered it, so the
            // claim on the id has to be atomic. The loser gets a null pointer and adds no row: 4
            // rows become 5, not 6.
            if (manager.importVideo(env.path("shoot/jump_cam01.mp4"), "cam01"))
                wins.fetchAndAddOrdered(1);
        });
    QVERIFY(vorn::GuiThread::waitForPool(&pool, 60000));
    QCOMPARE(wins.loadAcquire(), 1);
    QCOMPARE(manager.videosModel()->rowCount(), 5);
    waitForThumbnails();
}

void TestVideoManager::importedWithoutCameraIdIsNotLoadedAgain() {
    TestEnv env;
    QVERIFY(writeVideo(env.path("x/walk_cam01.mp4")));
    McVideoManager manager;
    QVERIFY(manager.loadProjectVideos("project_1"));
    McTakeVideo* video = manager.importVideo(env.path("x/walk_cam01.mp4"), QString());
    QVERIFY(video);
    QVERIFY(!QFile::exists(McTakeVideo::getMetaFilePath(video->getVideoPath())));
    waitForThumbnails();
    // The copy made without a camera id has no metadata file, and a project load skips such
    // videos. It drops out of the list although the file itself stays on disk.
    QVERIFY(manager.loadProjectVideos("project_1"));
    QVERIFY(!manager.getVideo("walk_cam01"));
    QVERIFY(QFile::exists(projectVideosDir("project_1") + "/walk_cam01.mp4"));
}

// A metadata file and thumbnail left under an id whose video is gone (deleted by hand, or a copy under
// an extension the folder does not load) describe another recording: an import never takes them over.
void TestVideoManager::importReplacesLeftoverFiles_data() {
    QTest::addColumn<QString>("cameraId");
    QTest::addColumn<bool>("inPlace"); // the new file already lies in the videos folder
    QTest::addRow("with a camera id") << "cam01" << false;
    QTest::addRow("without a camera id") << "" << false;
    QTest::addRow("file already in the videos folder") << "cam01" << true;
}

void TestVideoManager::importReplacesLeftoverFiles() {
    QFETCH(QString, cameraId);
    QFETCH(bool, inPlace);
    TestEnv env;
    McVideoManager manager;
    QVERIFY(manager.loadProjectVideos("project_1"));
    const QString dir = projectVideosDir("project_1");
    const QString metaPath = dir + "/walk_cam01.json";
    const QString thumbPath = dir + "/walk_cam01.jpg";
    // The leftover is deliberately valid and consistent: 99 seconds at 50 fps are 4950 frames.
    // Since valid stored metadata wins over the video, it would be taken over along with its
    // camera id and Cloud status unless the import discards it first.
    QVERIFY(writeTextFile(metaPath,
                          R"({"videoMeta":{"duration":99000,"fps":50.0,"width":1920,"height":1080,)"
                          R"("bitrate":9000.0,"frameCount":4950,"videoGuid":0.0,"isoSpeed":0.0,)"
                          R"("orientationMeta":0.0},"cameraId":"cam09","cloudFileId":"cloud-file-7",)"
                          R"("uploadStatus":"Cloud","uploadProgress":100,"uploadError":"",)"
                          R"("uploadQueuedTime":1700000000.0,"uploadAttemptTries":2})"));
    // The old thumbnail is 256 wide and 16 high. The new one is just as wide but 192 high, so the
    // size alone tells at the end whether it was made again.
    const cv::Mat oldThumb(16, 256, CV_8UC3, cv::Scalar(0, 0, 255));
    QVERIFY(cv::imwrite(QFile::encodeName(thumbPath).toStdString(), oldThumb));

    VideoParams params; // 64x48, 30 fps, 10 frames
    // For the in-place row the video is written straight into the videos folder, next to the
    // leftovers. The import must then clear the old metadata and thumbnail without touching the
    // video.
    const QString src = inPlace ? dir + "/walk_cam01.mp4" : env.path("in/walk_cam01.mp4");
    QVERIFY(writeVideo(src, params));
    McTakeVideo* video = manager.importVideo(src, cameraId);
    QVERIFY(video);
    QCOMPARE(video->getCameraId(), cameraId);
    // 10 frames at 30 fps last 333.3 ms, stored as the whole number 333.
    QCOMPARE(video->getDurationMs(), 333);
    QCOMPARE(video->getFps(), 30.0);
    QCOMPARE(video->getResolution(), QSize(64, 48));
    QCOMPARE(video->getUploadStatus(), UploadStatus::Local);
    QCOMPARE(video->getCloudFileId(), QString());
    QCOMPARE(video->getUploadAttemptTries(), 0);
    QVERIFY(!video->isCloudUploaded());
    if (cameraId.isEmpty()) {
        // Nothing is written without a camera id, and nothing old is left to be loaded next time.
        QVERIFY(!QFileInfo::exists(metaPath));
    } else {
        const ordered_json meta = readJson(metaPath);
        QCOMPARE(meta["videoMeta"]["duration"].get<int>(), 333);
        QCOMPARE(meta["videoMeta"]["frameCount"].get<int>(), 10);
        QCOMPARE(meta["cameraId"].get<std::string>(), cameraId.toStdString());
        QCOMPARE(meta["cloudFileId"].get<std::string>(), "");
        QCOMPARE(meta["uploadStatus"].get<std::string>(), "Local");
        QCOMPARE(meta["uploadAttemptTries"].get<int>(), 0);
    }
    // The thumbnail is made from the new copy.
    waitForThumbnails();
    QVERIFY(video->hasThumbnail());
    // Thumbnails are 256 wide and keep the aspect ratio, also when that means enlarging: 64x48
    // times 4 gives 256x192.
    QCOMPARE(QImage(thumbPath).size(), QSize(256, 192));
    QCOMPARE(frameIndexOf(cv::imread(QFile::encodeName(thumbPath).toStdString())), 0);
}

// ---- thumbnails --------------------------------------------------------------------------------------

void TestVideoManager::thumbnails() {
    TestEnv env;
    LogCapture log;
    VideoParams wide;
    wide.width = 320;
    wide.height = 180;
    VideoParams small; // 64x48
    QVERIFY(!addProjectVideo("project_1", "a_cam01.mp4", wide, "cam01").isEmpty());
    QVERIFY(!addProjectVideo("project_1", "b_cam01.avi", small, "cam01").isEmpty());
    const QString dir = projectVideosDir("project_1");
    // A file that does not open and one whose frames cannot be read, sorted between the good ones.
    QVERIFY(writeTextFile(dir + "/a_broken.mp4", "no video"));
    // Loading needs only the metadata file and does not test the video, so the broken file does
    // enter the list and reaches the thumbnail task.
    QVERIFY(writeTextFile(dir + "/a_broken.json", R"({"cameraId":"cam02"})"));
    QVERIFY(writeUnreadableVideo(dir + "/a_unreadable.avi"));
    QVERIFY(writeTextFile(dir + "/a_unreadable.json", R"({"cameraId":"cam03"})"));

    McVideoManager manager;
    // Set up before the load, so it sees every change reported for a row. Of the four videos only
    // the two with a thumbnail may report one; a failure changes nothing.
    QSignalSpy changed(manager.videosModel(), &QAbstractItemModel::dataChanged);
    QVERIFY(manager.loadProjectVideos("project_1"));
    // All four are handed to the task, since a broken video is only recognised when it is decoded.
    // The names put the two bad ones between the good ones, so a task that stopped at the first
    // failure would leave b_cam01 without a thumbnail.
    QVERIFY(log.contains("Generating thumbnails for 4 videos"));
    waitForThumbnails();

    QVERIFY(log.contains("Cannot open video file: " + dir + "/a_broken.mp4"));
    QVERIFY(log.contains("Failed to read frame from " + dir + "/a_unreadable.avi"));
    QVERIFY(!manager.getVideo("a_broken")->hasThumbnail());
    QCOMPARE(manager.getVideo("a_broken")->getThumbnailSource(), QString());
    QCOMPARE(changed.count(), 2);

    struct Expect {
        const char* id;
        QSize size;
    };
    // The heights follow from the fixed width of 256: 320x180 shrinks to 256x144, and 64x48 grows
    // to 256x192.
    for (const Expect& e : {Expect{"b_cam01", QSize(256, 192)}, Expect{"a_cam01", QSize(256, 144)}}) {
        McTakeVideo* v = manager.getVideo(e.id);
        QVERIFY(v->hasThumbnail());
        const QString thumb = dir + "/" + e.id + ".jpg";
        QCOMPARE(*v->getThumbnailPath(), thumb);
        QCOMPARE(v->getThumbnailSource(), QUrl::fromLocalFile(thumb).toString());
        QCOMPARE(QImage(thumb).size(), e.size);
        // It shows the first frame.
        QCOMPARE(frameIndexOf(cv::imread(QFile::encodeName(thumb).toStdString())), 0);
        const QModelIndex row =
            manager.videosModel()->index(int(manager.videosModel()->videoIds().indexOf(e.id)));
        QCOMPARE(row.data(VideosModel::ThumbnailSourceRole).toString(), v->getThumbnailSource());
    }

    // Made once: at the next load the files are reused without decoding (the video is gone by now).
    const QByteArray before = readFile(dir + "/a_cam01.jpg");
    // Text in place of the video makes any attempt to decode it show up as an open error in the
    // log. The same bytes in the thumbnail and the missing error together prove that the existing
    // file was reused.
    QVERIFY(writeTextFile(dir + "/a_cam01.mp4", "overwritten"));
    log.clear();
    QVERIFY(manager.loadProjectVideos("project_1"));
    waitForThumbnails();
    QVERIFY(manager.getVideo("a_cam01")->hasThumbnail());
    QCOMPARE(readFile(dir + "/a_cam01.jpg"), before);
    QVERIFY(!log.contains("Cannot open video file: " + dir + "/a_cam01.mp4"));
    QVERIFY(log.contains("Cannot open video file: " + dir + "/a_broken.mp4")); // retried, still broken
}

void TestVideoManager::thumbnailTaskNeverGetsAVideoTwice() {
    TestEnv env;
    LogCapture log;
    QVERIFY(!addProjectVideo("project_1", "a_cam01.mp4", {}, "cam01").isEmpty());
    QVERIFY(!addProjectVideo("project_1", "b_cam01.mp4", {}, "cam01").isEmpty());
    McVideoManager manager;
    QVERIFY(manager.loadProjectVideos("project_1")); // starts a task for both
    // The result is certain, not a race: the first task reports through events of this thread, and
    // none are processed between the two calls. Both videos still count as handed out, so the
    // second call finds 0, even if the task itself is already through.
    manager.generateThumbnails();                    // before that task has reported
    QVERIFY(log.contains("Generating thumbnails for 2 videos"));
    QVERIFY(log.contains("Generating thumbnails for 0 videos"));
    waitForThumbnails();
    QVERIFY(manager.getVideo("a_cam01")->hasThumbnail());
    QVERIFY(manager.getVideo("b_cam01")->hasThumbnail());
    // Once the task has finished, a video whose thumbnail went missing is handed out again.
    QVERIFY(QFile::remove(projectVideosDir("project_1") + "/a_cam01.jpg"));
    log.clear();
    manager.generateThumbnails();
    // Only the video whose file was removed is taken. Whether a thumbnail exists is looked up on
    // disk, not remembered, so the known path of a_cam01 does not hide the missing file.
    QVERIFY(log.contains("Generating thumbnails for 1 videos"));
    waitForThumbnails();
    QVERIFY(manager.getVideo("a_cam01")->hasThumbnail());
}

// ---- the videos model --------------------------------------------------------------------------------

void TestVideoManager::videosModel() {
    TestEnv env;
    QVERIFY(!addProjectVideo("project_1", "a_cam01.mp4", {}, "cam01").isEmpty());
    McVideoManager manager;
    VideosModel* model = manager.videosModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(manager.loadProjectVideos("project_1"));
    waitForThumbnails();

    const QHash<int, QByteArray> roles = model->roleNames();
    // Pins the role numbers as well as the names. QML binds to the names, so a renamed role would
    // break delegates without a compile error.
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("video"));
    QCOMPARE(roles.value(Qt::UserRole + 2), QByteArray("videoId"));
    QCOMPARE(roles.value(Qt::UserRole + 3), QByteArray("videoSource"));
    QCOMPARE(roles.value(Qt::UserRole + 4), QByteArray("thumbnailSource"));
    QCOMPARE(roles.value(Qt::UserRole + 5), QByteArray("uploadStatus"));

    McTakeVideo* video = manager.getVideo("a_cam01");
    const QModelIndex row0 = model->index(0);
    QCOMPARE(row0.data(VideosModel::VideoRole).value<QObject*>(), video);
    QCOMPARE(row0.data(VideosModel::VideoIdRole).toString(), QStringLiteral("a_cam01"));
    QCOMPARE(row0.data(VideosModel::VideoSourceRole).toString(), video->getVideoSource());
    QCOMPARE(row0.data(VideosModel::UploadStatusRole).toString(), QStringLiteral("Local"));
    QVERIFY(!row0.data(Qt::DisplayRole).isValid());

    // A row whose id the manager does not know yields nothing; so does a row past the end.
    model->addVideo("ghost");
    // The row is added although no such video exists: the model keeps ids only and asks the
    // manager for the video when data is read. Callers must therefore expect a row that has no
    // data.
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(!model->index(1).data(VideosModel::VideoIdRole).isValid());
    // Row 5 does not exist, so sibling returns an invalid index, and data has to answer that with
    // an invalid value.
    QVERIFY(!model->data(model->index(1).sibling(5, 0), VideosModel::VideoIdRole).isValid());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    model->notifyPropChanged("a_cam01");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    model->notifyPropChanged("unknown");
    QCOMPARE(changed.count(), 1);

    model->removeVideo("ghost");
    // Removing an id that is no longer there must do nothing. The model tester would report
    // removal signals that do not match the rows.
    model->removeVideo("ghost");
    QCOMPARE(model->videoIds(), QStringList({"a_cam01"}));
    model->clear();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(manager.property("videosModel").value<QObject*>(), model);
}

// The gallery colours each video by the list's upload status: a change of a loaded or an imported video
// reaches its row at once, not only after the next project load.
void TestVideoManager::uploadStatusReachesTheList() {
    TestEnv env;
    QVERIFY(!addProjectVideo("project_1", "a_cam01.mp4", {}, "cam01").isEmpty());
    const QString src = env.path("incoming/walk_cam02.mp4");
    QVERIFY(writeVideo(src));
    McVideoManager manager;
    VideosModel* model = manager.videosModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(manager.loadProjectVideos("project_1"));
    QVERIFY(manager.importVideo(src, "cam02"));
    waitForThumbnails();
    QCOMPARE(model->videoIds(), QStringList({"a_cam01", "walk_cam02"}));

    // Created after the wait because finished thumbnails emit dataChanged too and would be counted
    // as status changes.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Row 0 came from the project load and row 1 from the import. Both ways of adding a video must
    // connect its status signal to the list, and just once, or the count below would not be 1.
    for (int row = 0; row < 2; ++row) {
        changed.clear();
        McTakeVideo* video = manager.getVideo(model->videoIds().at(row));
        QVERIFY(video->setUploadStatus(UploadStatus::Failed));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), row);
        QCOMPARE(model->index(row).data(VideosModel::UploadStatusRole).toString(), QStringLiteral("Failed"));
    }
}

// A change reaches every row of its id, and only those, also after rows above were removed.
void TestVideoManager::videosModelRowsAfterChanges() {
    // Works without a manager, because adding, removing and notifying deal with ids and rows only.
    VideosModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The id "a" is added twice on purpose: the model does not merge equal ids, so a change has to
    // find all rows of an id.
    for (const char* id : {"a", "b", "a", "c"})
        model.addVideo(QString::fromLatin1(id));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Collects the first row of each signal's range. This gives complete results because the model
    // emits one signal for each row concerned: for "a" it is 0 and 2, not one range from 0 to 2
    // that would include "b".
    const auto rowsChanged = [&](const QString& id) {
        changed.clear();
        model.notifyPropChanged(id);
        QList<int> rows;
        for (const QList<QVariant>& args : changed)
            rows << args.at(0).toModelIndex().row();
        return rows;
    };
    QCOMPARE(rowsChanged("a"), QList<int>({0, 2}));
    // Removing takes out one row, not all rows of the id. The rows below move up: b goes from 1 to
    // 0, the second a from 2 to 1 and c from 3 to 2, so positions remembered from before would be
    // wrong.
    model.removeVideo("a"); // the first "a": b, a, c
    QCOMPARE(rowsChanged("a"), QList<int>({1}));
    QCOMPARE(rowsChanged("c"), QList<int>({2}));
    QCOMPARE(rowsChanged("b"), QList<int>({0}));
    model.clear();
    QCOMPARE(rowsChanged("b"), QList<int>());
    model.addVideo("b");
    // After clear the numbering starts again at 0, and only the new row answers, with nothing left
    // of the old rows.
    QCOMPARE(rowsChanged("b"), QList<int>({0}));
}

// Creates a QCoreApplication, which gives the tests the event handling they need without a
// display. The moc file has to be included at the end because the class with Q_OBJECT is defined
// in this source file.
QTEST_GUILESS_MAIN(TestVideoManager)
#include "tst_video_manager.moc"
