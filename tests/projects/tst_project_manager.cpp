// The project manager: take creation, removal and loading, the threaded video import with its messages
// and progress (real video files, the real thread pool), finished runs with the run-folder clean-up,
// calibration import across a restart, and the take diagnostic file.
#include "CamCalibFiles.h"
#include "JsonFile.h"
#include "McActorProfile.h"
#include "McContext.h"
#include "McProjectChangeSink.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "PreviewTakesScanner.h"
#include "ProjectFixture.h"
#include "RunType.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

using Json = nlohmann::ordered_json;
using namespace vorn::test;

namespace {

// Records what the manager asks of the list models, and whether each call came on the GUI thread.
class RecordingViews : public McProjectChangeSink {
public:
    // Holds one entry per sink call in arrival order: the method name, then its arguments after
    // spaces, with id lists joined by commas, as in "resetTakes take_2,take_1". Tests clear the
    // list before a step to see the calls of that step alone.
    QStringList calls;
    // Once a call comes from another thread this stays false for the rest of the session, so one
    // check at the end of a test covers every call before it.
    bool allOnGuiThread = true;

    // Every override goes through here, so the thread check cannot be missed by a single method.
    // The GUI thread is taken to be the one the application object lives in.
    void note(const QString& call) {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        calls << call;
    }
    void resetTakes(const QStringList& ids) override { note("resetTakes " + ids.join(',')); }
    void addTake(const QString& id) override { note("addTake " + id); }
    void removeTake(const QString& id) override { note("removeTake " + id); }
    void takeChanged(const QString& id) override { note("takeChanged " + id); }
    void clearTakeVideos() override { note("clearTakeVideos"); }
    void addTakeVideo(const QString& id) override { note("addTakeVideo " + id); }
    void clearCameraViews() override { note("clearCameraViews"); }
    void addCameraView(const QString& cam, const QString& id) override {
        note("addCameraView " + cam + " " + id);
    }
    void resetActorProfiles(const QStringList& ids) override { note("resetActorProfiles " + ids.join(',')); }
    void addActorProfile(const QString& id) override { note("addActorProfile " + id); }
    void removeActorProfile(const QString& id) override { note("removeActorProfile " + id); }
    void actorProfileChanged(const QString& id) override { note("actorProfileChanged " + id); }
    // The prefix goes into a regular expression, so it matches longer names too: "addTake" also
    // finds "addTakeVideo ...". In a pattern with a bare "|" the leading "^" binds to the first
    // alternative alone; put the alternatives in parentheses to anchor them all.
    QStringList matching(const QString& prefix) const {
        return calls.filter(QRegularExpression("^" + prefix));
    }
};

// A manager with an open project for one test; the project leaves the context at the end.
struct Session {
    // The sink is attached before the project becomes active, so the calls made while a project
    // opens are recorded as well.
    explicit Session(int cameras = 2, const QString& cameraType = "Generic")
        : project(makeProject("project_1", cameras, cameraType)) {
        manager.setViews(&views);
        McContext::Instance()->updateActiveProject(project.get());
    }
    // Import workers must be done before anything is torn down. The views are then detached
    // because they are the last member and so are destroyed before the manager, and the context
    // lets go of the project while the pointer it was given is still valid.
    ~Session() {
        QThreadPool::globalInstance()->waitForDone();
        manager.setViews(nullptr);
        McContext::Instance()->updateActiveProject(nullptr);
    }
    // Opens the project anew from its files, as the next start does.
    void restart() {
        // The context drops the old project before the assignment below destroys it. The old
        // object still exists while reopen() reads the files. Afterwards tests look takes up again
        // by id instead of using pointers they got before the restart.
        McContext::Instance()->updateActiveProject(nullptr);
        project = reopen("project_1");
        McContext::Instance()->updateActiveProject(project.get());
    }
    // Creates a take and loads it, which makes it the active one. importTakeVideos() has no take
    // argument and works on the active take, so the import tests start here.
    McTake* activeTake(const QString& type = "Action") {
        McTake* take = manager.createTake({{"takeType", type}});
        manager.loadTake(take->getTakeId());
        return take;
    }
    // Declaration order matters: the project is built before the manager and destroyed after it,
    // and the views go first.
    std::unique_ptr<McProject> project;
    McProjectManager manager;
    RecordingViews views;
};

// The import's signals in the order they arrived on the GUI thread, up to "COMPLETED".
QStringList runImport(McProjectManager& m, const QStringList& paths) {
    // Context object of the three connections. It lives in the calling thread, so a signal emitted
    // on a pool thread is queued and its lambda runs here, where the list can be changed without a
    // lock. Its destruction at the end of the function also cuts the connections, whose lambdas
    // capture locals by reference.
    QObject receiver;
    QStringList events;
    bool completed = false;
    QObject::connect(&m, &McProjectManager::takeVideoAddFailed, &receiver,
                     [&](const QString&, const QString& name, const QString& msg) {
                         // Written as "failed|name|message". The name can be empty, which gives
                         // "failed||message"; the expected lists of the tests rely on that form.
                         events << "failed|" + name + "|" + msg;
                     });
    QObject::connect(&m, &McProjectManager::takeVideoAdded, &receiver,
                     [&](const QString&, const QString& cam, McTakeVideo* v) {
                         // A null video is written as the word "null", so it shows up in a
                         // comparison instead of crashing the helper.
                         events << "added|" + cam + "|" + (v ? v->getVideoId() : QString("null"));
                     });
    QObject::connect(&m, &McProjectManager::takeVideoAddProgressChanged, &receiver,
                     [&](const QString&, const QString& status, int progress, const QString& msg) {
                         // Written as "status|progress|message", for example "RUNNING|33|Importing
                         // Video t_cam01". The status alone ends the wait; the progress number
                         // plays no part in it.
                         events << QString("%1|%2|%3").arg(status).arg(progress).arg(msg);
                         completed = completed || status == "COMPLETED";
                     });
    // Started after the connections are made, otherwise the STARTED signal could be missed.
    m.importTakeVideos(paths);
    // qWaitFor runs the event loop while it waits, which is what delivers the queued signals. A
    // timeout becomes an entry of its own because the QVERIFY macros return without a value and
    // cannot be used in a function that returns a list; callers notice it when they compare the
    // last event.
    if (!QTest::qWaitFor([&] { return completed; }, 60000))
        events << "TIMED OUT";
    // Lets the workers end and then delivers what is still queued. A signal that came after
    // COMPLETED would thus be last in the list and fail the callers' check on events.last().
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return events;
}

// "name.ext[:WxH][@fps]" written into the test's input folder.
QString inputVideo(const TestEnv& env, const QString& params) {
    // The suffixes are cut from the right: "@fps" first, then ":WxH". With "a.mp4:80x48@25" this
    // leaves "a.mp4:80x48" for the second step; in the other order the height would be read from
    // "48@25", which toInt() turns into 0. A suffix that is absent leaves the default of
    // VideoParams.
    QString name = params;
    VideoParams v;
    if (int at = name.indexOf('@'); at >= 0) {
        v.fps = name.mid(at + 1).toDouble();
        name = name.left(at);
    }
    if (int colon = name.indexOf(':'); colon >= 0) {
        const QStringList wh = name.mid(colon + 1).split('x');
        // value() returns an empty string for a missing part, so a malformed size gives 0 rather
        // than an out-of-range access.
        v.width = wh.value(0).toInt();
        v.height = wh.value(1).toInt();
        name = name.left(colon);
    }
    const QString path = env.path("in/" + name);
    // A failed write gives a null string, which the caller passes on as an empty path.
    if (!writeVideo(path, v))
        return QString();
    return path;
}

} // namespace

// Each test makes its TestEnv before its Session, so the session is torn down while the
// environment still exists. Slots ending in _data supply the rows for the slot of the same name,
// which then runs once per row with fresh objects.
class TestProjectManager : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and points QStandardPaths at test locations, so that the user's
    // own settings and data are not touched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void createTakeTypesAndRemoval() {
        TestEnv env;
        Session s;
        QSignalSpy created(&s.manager, &McProjectManager::takeCreated);
        LogCapture log;
        // With no type given, the choice depends on what the project holds: the first take of an
        // empty project becomes Extrinsic, the next one Action. Both calls pass the same empty
        // map.
        McTake* first = s.manager.createTake({});
        McTake* second = s.manager.createTake({});
        QCOMPARE(first->getTakeType(), QString("Extrinsic"));
        QCOMPARE(second->getTakeType(), QString("Action"));
        QVERIFY(log.contains("No take type provided. Set Take Type to Extrinsic"));
        QVERIFY(log.contains("No take type provided. Set Take Type to Action"));
        QCOMPARE(created.count(), 2);
        QCOMPARE(s.views.matching("addTake"), QStringList({"addTake take_1", "addTake take_2"}));
        McTake* third = s.manager.createTake({{"takeType", "Action"}, {"takeName", "named"}});
        QCOMPARE(third->getTakeName(), QString("named"));

        // The active take and a running take stay; an absent one is refused; the others go.
        s.manager.loadTake("take_1");
        // take_2 is put into a running state by hand, without an engine; the status "Running" is
        // what makes the removal below refuse it.
        second->run()->initRunData(RunType::ActionLocal);
        second->updateRunStatus("", "Running", 10, "");
        QSignalSpy removed(&s.manager, &McProjectManager::takeRemoved);
        QVERIFY(!s.manager.isTakeValidToRemove("take_1"));
        QVERIFY(log.contains("Cannot remove a take while its being loaded take_1"));
        QVERIFY(!s.manager.isTakeValidToRemove("take_2"));
        QVERIFY(!s.manager.isTakeValidToRemove("take_9"));
        // The two refused removals must change nothing, so all three takes are still there.
        // removeTake() makes the check itself; callers need not ask isTakeValidToRemove() first.
        s.manager.removeTake("take_1");
        s.manager.removeTake("take_2");
        QCOMPARE(s.project->getNumTakes(), 3);
        s.manager.removeTake("take_3");
        QCOMPARE(removed.count(), 1);
        QCOMPARE(s.views.matching("removeTake"), QStringList({"removeTake take_3"}));
        QVERIFY(!s.manager.hasTake("take_3") && s.manager.hasTake("take_2"));
        // Ids are strings. A number in the variant is refused and logged; it is not turned into
        // "take_3".
        QVERIFY(!s.manager.getTake(QVariant(3)));
        QVERIFY(log.contains("Invalid takeId type: 3"));
    }

    void openProjectListsCalibrationTakesFirst() {
        TestEnv env;
        Session s;
        s.manager.createTake({{"takeType", "Action"}});
        s.manager.createTake({{"takeType", "Extrinsic"}});
        s.manager.createTake({{"takeType", "Action"}});
        s.manager.loadTake("take_2");
        QSignalSpy closed(&s.manager, &McProjectManager::takeClosed);
        // Forgets the calls made while the takes were created, so that what follows comes from the
        // restart alone.
        s.views.calls.clear();
        s.restart();
        // The restart changes the active project twice, to null and to the reopened one, but the
        // take is closed once: at the second change none is active any more.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!s.manager.getActiveTake());
        // Creation order was Action, Extrinsic, Action. The Extrinsic take_2 moves to the front,
        // and take_1 and take_3 keep their order behind it.
        QVERIFY(s.views.calls.contains("resetTakes take_2,take_1,take_3"));
        QVERIFY(s.views.calls.contains("clearTakeVideos") && s.views.calls.contains("clearCameraViews"));
    }

    void importMessages_data() {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QStringList>("first");    // imported first, all must succeed
        QTest::addColumn<QStringList>("second");   // then this
        QTest::addColumn<QStringList>("failures"); // of the second import: "name|message"
        QTest::addColumn<int>("videos");           // in the take at the end
        // The second list is empty on purpose: an import of no files must still run to COMPLETED
        // without a failure.
        QTest::addRow("two cameras") << 2 << QStringList{"t_cam01.mp4", "t_cam02.mp4"} << QStringList{}
                                     << QStringList{} << 2;
        // The second file has another name, so it is the camera id that clashes, not the file
        // name.
        QTest::addRow("camera already present")
            << 2 << QStringList{"t_cam01.mp4"} << QStringList{"u_cam01.mp4"}
            << QStringList{"|Video for camera cam01 already exists in take"} << 1;
        // cam002 reads as camera number 2 but is another camera id than cam02.
        QTest::addRow("all cameras added")
            << 2 << QStringList{"t_cam01.mp4", "t_cam002.mp4"} << QStringList{"t_cam02.mp4"}
            << QStringList{"|Cannot add more videos. All cameras are already added"} << 2;
        // The extension is compared with that of the videos already in the take, although both
        // formats are supported on their own.
        QTest::addRow("format") << 2 << QStringList{"t_cam01.mp4"} << QStringList{"t_cam02.avi"}
                                << QStringList{"|Video format mismatch (.mp4 vs .avi)"} << 1;
        // Messages name the value of the take first and that of the new file second. The first
        // video was written with the defaults, so 64x48 meets the requested 80x48.
        QTest::addRow("resolution") << 2 << QStringList{"t_cam01.mp4"} << QStringList{"t_cam02.mp4:80x48"}
                                    << QStringList{"|Video resolution mismatch ((64, 48) vs (80, 48))"} << 1;
        // Size and extension agree here, so the frame rate is the sole difference: the default of
        // 30 against 25.
        QTest::addRow("fps") << 2 << QStringList{"t_cam01.mp4"} << QStringList{"t_cam02.mp4@25"}
                             << QStringList{"|Video FPS mismatch (30 vs 25)"} << 1;
        // One bad file gives two failures: one with the video's name and a prefixed message, then
        // one with an empty name and the bare message. With two cameras the valid numbers are 1
        // and 2.
        QTest::addRow("camera number out of range")
            << 2 << QStringList{} << QStringList{"t_cam03.mp4"}
            << QStringList{"t_cam03|Invalid video file: Camera ID number 3 is not valid. Expected between 1 "
                           "and 2",
                           "|Camera ID number 3 is not valid. Expected between 1 and 2"}
            << 0;
        // t_cam02 would be accepted by itself, but it comes after the file that fails and is not
        // imported. The video added before the failure stays, hence a count of 1.
        QTest::addRow("stops at the first failure")
            << 2 << QStringList{} << QStringList{"t_cam01.mp4", "u_cam01.mp4", "t_cam02.mp4"}
            << QStringList{"|Video for camera cam01 already exists in take"} << 1;
    }
    void importMessages() {
        QFETCH(int, cameras);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, failures);
        QFETCH(int, videos);
        TestEnv env;
        Session s(cameras);
        McTake* take = s.activeTake();
        QStringList firstPaths, secondPaths;
        for (const QString& f : first)
            firstPaths << inputVideo(env, f);
        for (const QString& f : second)
            secondPaths << QUrl::fromLocalFile(inputVideo(env, f)).toString(); // file URLs are accepted
        // Rows without first files skip this import, so their second import meets a take with no
        // videos.
        if (!firstPaths.isEmpty()) {
            const QStringList events = runImport(s.manager, firstPaths);
            QVERIFY2(events.filter("failed|").isEmpty(), qPrintable(events.join('\n')));
            QCOMPARE(events.first(), QString("STARTED|0|Start Importing Videos"));
            QCOMPARE(events.last(), QString("COMPLETED|100|Finished Importing Videos"));
        }
        QStringList events = runImport(s.manager, second.isEmpty() ? QStringList() : secondPaths);
        // COMPLETED with 100 arrives after a failed import too. It means that the import has
        // ended, not that it succeeded; failures are told by their own signal.
        QCOMPARE(events.last(), QString("COMPLETED|100|Finished Importing Videos"));
        QStringList gotFailures;
        // "failed|" is seven characters long, so mid(7) leaves "name|message", the form used in
        // the data rows. An empty name leaves "|message".
        for (const QString& e : events.filter("failed|"))
            gotFailures << e.mid(7);
        QCOMPARE(gotFailures, failures);
        QCOMPARE(take->getNumVideos(), videos);

        // Every model step ran on the GUI thread; the rows match the take's videos.
        QVERIFY(s.views.allOnGuiThread);
        // The calls were not cleared between the two imports, so the counts cover both. A refused
        // video must not leave a row behind in either model.
        QCOMPARE(s.views.matching("addTakeVideo").size(), videos);
        QCOMPARE(s.views.matching("addCameraView").size(), videos);
        for (const auto& [cam, videoId] : take->getTakeCameraVideoIds()) {
            QVERIFY(s.views.calls.contains("addCameraView " + cam + " " + videoId));
            McTakeVideo* v = McVideoManager::Instance()->getVideo(videoId);
            QVERIFY(v && QFileInfo(v->getVideoPath()).isFile());
            // A QObject's thread decides where its queued slots run. The video has to belong to
            // the GUI thread even though the import does its work on the pool.
            QCOMPARE(v->thread(), QCoreApplication::instance()->thread());
        }
    }

    void importProgressAndDiskSpace() {
        TestEnv env;
        // Four cameras for three videos: the oversized fourth file below must not be refused for
        // its camera number or because all cameras are taken.
        Session s(4);
        McTake* take = s.activeTake();
        QStringList paths;
        for (const QString& f : {"t_cam01.mp4", "t_cam02.mp4", "t_cam03.mp4"})
            paths << inputVideo(env, f);
        QStringList events = runImport(s.manager, paths);
        // For each file the video is added first and the progress follows. Progress is cut, not
        // rounded: 1 of 3 gives 33 and 2 of 3 gives 66. The last file shows 95 instead of 100,
        // since 100 is sent with COMPLETED.
        QCOMPARE(events.filter(QRegularExpression("^(RUNNING|added)")),
                 QStringList({"added|cam01|t_cam01", "RUNNING|33|Importing Video t_cam01",
                              "added|cam02|t_cam02", "RUNNING|66|Importing Video t_cam02",
                              "added|cam03|t_cam03", "RUNNING|95|Importing Video t_cam03"}));

        // A file larger than the free space (sparse, so it costs nothing): nothing is added.
        const QString huge = env.path("in/t_cam04.mp4");
        QFile f(huge);
        // 2^43 bytes are 2^23 = 8388608 MB, the figure expected in the message. The cast is needed
        // because shifting a 32-bit int by 43 is undefined.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 43));
        f.close();
        events = runImport(s.manager, {huge});
        // The file holds no video data, yet the one failure is about space, so the space check
        // comes before any complaint about the content.
        QCOMPARE(events.filter("failed|").size(), 1);
        QVERIFY2(events.filter("failed|").first().startsWith(
                     "failed||Not enough disk space to import videos: free space "),
                 qPrintable(events.join('\n')));
        // Free space differs from machine to machine and is matched as a pattern; the required
        // size is fixed and matched exactly.
        QVERIFY(QRegularExpression("free space \\d+\\.\\dMB vs required space 8388608\\.0MB$")
                    .match(events.filter("failed|").first())
                    .hasMatch());
        QCOMPARE(events.last(), QString("COMPLETED|100|Finished Importing Videos"));
        QCOMPARE(take->getNumVideos(), 3);
        // The refused file must not leave a partial copy in the project's video folder.
        QVERIFY(!QFileInfo::exists(vorn::getProjectVideosDir("project_1") + "/t_cam04.mp4"));

        // Without an active take nothing starts.
        s.manager.closeTake();
        LogCapture log;
        // Called directly, not through runImport(), which would wait a full minute for a COMPLETED
        // that does not come.
        s.manager.importTakeVideos(paths);
        QVERIFY(log.contains("No active take to add videos"));
    }

    void loadTakeFillsModelsByCamera() {
        TestEnv env;
        Session s(3);
        McTake* take = s.activeTake();
        // Imported in the order cam03, cam01, so that the order expected below can come from
        // sorting by camera and not from the import.
        runImport(s.manager, {inputVideo(env, "t_cam03.mp4"), inputVideo(env, "t_cam01.mp4")});
        s.manager.closeTake();
        s.views.calls.clear();
        QSignalSpy loaded(&s.manager, &McProjectManager::takeLoaded);
        s.manager.loadTake(take->getTakeId());
        QCOMPARE(loaded.count(), 1);
        // "add" picks up the rows of both models and leaves the clear calls out. The video row of
        // a camera comes before its camera view.
        QCOMPARE(s.views.matching("add"),
                 QStringList({"addTakeVideo t_cam01", "addCameraView cam01 t_cam01", "addTakeVideo t_cam03",
                              "addCameraView cam03 t_cam03"}));
        LogCapture log;
        // Loading the active take again is a logged no-op, and an unknown id is logged as well;
        // neither throws.
        s.manager.loadTake(take->getTakeId());
        QVERIFY(log.contains("Take take_1 is already loaded"));
        s.manager.loadTake("take_9");
        QVERIFY(log.contains("Failed to load take take_9. No take with Id found"));
    }

    // Every extension a folder scan accepts is accepted by a drop and loads again at the next open, so a
    // video never drops out of its take; any other extension is refused at the drop.
    void videoExtensionsThroughScanDropAndLoad_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("accepted");
        // The upper-case entry shows that the extension is accepted whatever its case.
        for (const char* ext : {".mp4", ".avi", ".mov", ".flv", ".wmv", ".mkv", ".WMV"})
            QTest::addRow("%s", ext) << ext << true;
        QTest::addRow(".mpg") << ".mpg" << false;
    }
    void videoExtensionsThroughScanDropAndLoad() {
        QFETCH(QString, extension);
        QFETCH(bool, accepted);
        TestEnv env;
        Session s(2);
        QStringList paths;
        // The files become walk_cam01 and walk_cam02: the scan takes the camera from the end of
        // the name and "walk" as the name of the take.
        for (const QString cam : {"cam01", "cam02"}) {
            // A real video under the tested name (an mp4 inside for the refused extension).
            const QString path = env.path("in/walk_" + cam + extension);
            if (accepted) {
                QVERIFY(writeVideo(path));
            } else {
                // The content is a readable mp4, so the extension is the one possible reason for
                // the refusal. The target folder has to be made first because QFile::copy() does
                // not create folders.
                QVERIFY(writeVideo(env.path("mp4/walk_" + cam + ".mp4")));
                QVERIFY(QDir().mkpath(env.path("in")));
                QVERIFY(QFile::copy(env.path("mp4/walk_" + cam + ".mp4"), path));
            }
            paths << path;
        }

        // The folder scan.
        PreviewScanSettings settings;
        // Matches the two files written above and the camera count of the session, so the
        // candidate can be valid.
        settings.numberOfCameras = 2;
        const QList<McPreviewTakePtr> candidates = PreviewTakesScanner::build(env.path("in"), settings, 1);
        if (accepted) {
            QCOMPARE(candidates.size(), 1);
            QCOMPARE(candidates.first()->takeName, QString("walk"));
            QVERIFY2(candidates.first()->isValid, qPrintable(candidates.first()->errorMsg));
        } else {
            // A refused extension gives no candidate at all, not a candidate marked invalid.
            QVERIFY(candidates.isEmpty());
        }

        // The drop onto the take.
        McTake* take = s.activeTake();
        // Kept because the restart below replaces the project; the take is then looked up by id.
        const QString takeId = take->getTakeId();
        const QStringList events = runImport(s.manager, paths);
        QCOMPARE(events.last(), QString("COMPLETED|100|Finished Importing Videos"));
        const QString refusal =
            QStringLiteral("Unsupported video format \"%1\" (supported: .mp4, .avi, .mov, "
                           ".flv, .wmv, .mkv)")
                .arg(extension);
        // The import stops at the first refused file, so walk_cam01 is reported twice, with and
        // without its name, and walk_cam02 not at all.
        QCOMPARE(events.filter("failed|"),
                 accepted ? QStringList()
                          : QStringList(
                                {"failed|walk_cam01|Invalid video file: " + refusal, "failed||" + refusal}));
        QCOMPARE(take->getNumVideos(), accepted ? 2 : 0);
        if (!accepted)
            QVERIFY(!QFileInfo::exists(vorn::getProjectVideosDir("project_1") + "/walk_cam01" + extension));

        // The next open.
        s.restart();
        McTake* reopened = s.project->getTake(takeId);
        QVERIFY(reopened);
        // Counted after the reopen, so a video that was imported but could not be loaded from its
        // files again would be missing here.
        const TakeCameraVideos videos = McVideoManager::Instance()->getTakeCameraVideos(reopened);
        QCOMPARE(int(videos.size()), accepted ? 2 : 0);
        for (const auto& [cam, video] : videos) {
            // The format keeps the case of the file name: ".WMV" stays ".WMV". The duration must
            // be the same for every accepted container.
            QCOMPARE(video->getVideoFormat(), extension);
            QCOMPARE(video->getDurationMs(), 333);
        }
    }

    void runFolderCleanUp_data() {
        QTest::addColumn<QString>("disable");
        QTest::addColumn<bool>("junkKept");
        // An empty value counts as not disabled, so the clean-up runs.
        QTest::addRow("cleaned") << "" << false;
        QTest::addRow("VORN_DEV_DISABLE_CLEAN_UP=1") << "1" << true;
    }
    void runFolderCleanUp() {
        QFETCH(QString, disable);
        QFETCH(bool, junkKept);
        TestEnv env;
        qputenv("VORN_DEV_DISABLE_CLEAN_UP", disable.toUtf8());
        Session s;
        McTake* take = s.activeTake();
        // The folder holds one entry for each case: a result to be copied to the take, a folder to
        // be deleted, the log folder and a loose file, which both stay.
        const QString run = env.path("engine_run");
        QVERIFY(writeTextFile(run + "/blender/actor_1.glb", "glb"));
        QVERIFY(writeTextFile(run + "/junk/big.bin", "x"));
        QVERIFY(writeTextFile(run + "/log/run.log", "log"));
        QVERIFY(writeTextFile(run + "/notes.txt", "n"));
        QSignalSpy result(&s.manager, &McProjectManager::activeTakeResultChanged);
        LogCapture log;
        s.manager.onActionTakeRunCompleted(take->getTakeId(), run);
        // Unset right after the call and before the first check. A failing QCOMPARE returns from
        // the slot at once and would leave the variable set for the tests that follow.
        qunsetenv("VORN_DEV_DISABLE_CLEAN_UP");
        QCOMPARE(result.count(), 1);
        QCOMPARE(QFileInfo::exists(run + "/junk"), junkKept);
        QVERIFY(QFileInfo::exists(run + "/log/run.log") && QFileInfo::exists(run + "/notes.txt"));
        // The result lands directly in the take's run folder, without the "blender" level it had
        // in the engine's folder.
        QVERIFY(QFileInfo(take->getRunDir() + "/actor_1.glb").isFile());
        if (junkKept)
            QVERIFY(
                log.contains("Skipping clean up of " + run + " because VORN_DEV_DISABLE_CLEAN_UP is set"));
        s.manager.onActionTakeRunCompleted("take_9", run);
        QVERIFY(log.contains("Failed to update run status for take take_9. No take with Id found"));
    }

    // Exactly one file is importable. With none or several the import is refused with a log entry,
    // since nothing tells which file to take.
    void actorProfileFromRun_data() {
        QTest::addColumn<QStringList>("files"); // in the run's actor_profile folder
        QTest::addColumn<QString>("error");     // logged; "" = imported
        QTest::addRow("one file") << QStringList{"ann.json"} << "";
        QTest::addRow("none") << QStringList{} << "No actor profile files found in ";
        QTest::addRow("several") << QStringList{"a.json", "b.json"}
                                 << "Multiple actor profile files found in ";
    }
    void actorProfileFromRun() {
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        TestEnv env;
        Session s;
        McTake* take = s.manager.createTake({{"takeType", "Action"}});
        take->run()->initRunData(RunType::ActionLocal);
        // A fixed run id, so that the source run stored in the profile can be compared below.
        take->runData()->setRunId("run_20250101120000");
        const QString id = s.manager.createActorProfile("Ann");
        // The link in the take's settings selects the profile that receives the result. The take
        // is not loaded here, so the import does not depend on an active take.
        take->getSettingsAction()->setLinkedActorProfileId(id);
        const QString run = env.path("engine_run");
        QVERIFY(QDir().mkpath(run + "/actor_profile"));
        for (const QString& f : files)
            QVERIFY(writeTextFile(run + "/actor_profile/" + f,
                                  "{\"joints\": [{\"name\": \"Hip\"}], \"height\": 1.8}"));
        // The file is compared byte for byte later: a refused import must not even rewrite the
        // profile with the same values.
        const QByteArray before = readFile(s.project->getActorProfile(id)->getFilePath());
        QSignalSpy changed(&s.manager, &McProjectManager::actorProfileChanged);
        LogCapture log;
        s.manager.onActionTakeRunCompleted(take->getTakeId(), run);
        // Expected in every row: the change signal is sent once even when the import is refused,
        // so it is no proof of success.
        QCOMPARE(changed.count(), 1);
        McActorProfile* profile = s.project->getActorProfile(id);
        if (error.isEmpty()) {
            QVERIFY(profile->getIsReady());
            QCOMPARE(profile->getSourceTakeId(), take->getTakeId());
            QCOMPARE(profile->getSourceTakeRunId(), QString("run_20250101120000"));
            QCOMPARE(profile->getSkeleton().at("height").get<double>(), 1.8);
            QVERIFY(log.contains("Actor profile \"1\" imported"));
        } else {
            QVERIFY(log.contains(error + run + "/actor_profile"));
            QVERIFY(!profile->getIsReady());
            QCOMPARE(readFile(profile->getFilePath()), before);
        }
    }

    void runStatusReachesTheTake() {
        TestEnv env;
        Session s;
        McTake* take = s.manager.createTake({{"takeType", "Action"}});
        take->run()->initRunData(RunType::ActionLocal);
        // Drops the call from the creation of the take, so the exact comparison below proves that
        // one status change gives one takeChanged and nothing else.
        s.views.calls.clear();
        s.manager.onTakeRunStatusChanged(take->getTakeId(), "Running", 40, "Tracking");
        QCOMPARE(take->getRunStatus(), QString("Running"));
        QCOMPARE(take->getRunProgress(), 40);
        QCOMPARE(s.views.calls, QStringList({"takeChanged take_1"}));
        LogCapture log;
        s.manager.onTakeRunStatusChanged("take_9", "Running", 1, "");
        QVERIFY(log.contains("Failed to update run status for take take_9. No take with Id found"));
    }

    void finishedCalibrationBecomesActive() {
        TestEnv env;
        Session s;
        McTake* calibTake = s.activeTake("Extrinsic");
        McTake* action = s.manager.createTake({{"takeType", "Action"}});
        // Without an active calibration an action take cannot run; the same take is asked again
        // once the set has arrived.
        QVERIFY(!action->getIsValidForRun());
        // The run's output as the engine leaves it: calib/<cam>.pkl, quality material, more.
        const QString run = env.path("calib_run");
        // calibSet() hands over a raw pointer, so the helper set is owned here. It is only used to
        // write the files; the set given to the manager is read back from the folder.
        std::unique_ptr<McCalibSet> written(calibSet({"cam01", "cam02"}, true));
        written->setFolder(run);
        written->save();
        QVERIFY(writeTextFile(run + "/calib_quality/report.txt", "ok"));
        QVERIFY(writeTextFile(run + "/zoroz_viz_debug/x.png", "x"));
        McCalibSet* set = McCalibSet::loadDir(run);
        QVERIFY(set);
        // The source is the take that is active, and one activeTakeResultChanged is expected for
        // it.
        set->setSourceTakeId(calibTake->getTakeId());
        QSignalSpy active(&s.manager, &McProjectManager::activeCalibrationChanged);
        QSignalSpy result(&s.manager, &McProjectManager::activeTakeResultChanged);
        s.manager.onExtrinsicCalibJobCompleted(run, set);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.first().first().toString(), QString("calib_1"));
        QCOMPARE(result.count(), 1);
        // The manager keeps the very object it was given, not a copy, so the test must not delete
        // the set.
        QCOMPARE(s.manager.getActiveCalib(), set);
        QCOMPARE(s.project->getData().activeCalibName, QString("calib_1"));
        QCOMPARE(s.manager.getCalibStatus("cam01"), QString("Extrinsic"));
        // A camera that the set does not know reads as "Empty" rather than as an error.
        QCOMPARE(s.manager.getCalibStatus("cam09"), QString("Empty"));
        QVERIFY(action->getIsValidForRun()); // no cameras yet: an active set is enough
        // The debug folder is removed from the run folder, while the quality material is copied
        // into the project's own calibration folder.
        QVERIFY(!QFileInfo::exists(run + "/zoroz_viz_debug"));
        QVERIFY(QFileInfo(s.project->getProjectDir() + "/calibs/calib_1/calib_quality/report.txt").isFile());
        s.restart();
        // After the reopen the set is a new object, so it is compared by id and not by pointer.
        QCOMPARE(s.manager.getActiveCalib()->getCalibrationId(), QString("calib_1"));
    }

    void importedIntrinsicCalibrationSurvivesRestart() {
        TestEnv env;
        {
            // A manager of its own, used before any project is active: the import must log and
            // return. The block ends its life before the session makes another one.
            McProjectManager alone;
            LogCapture log;
            alone.importCalibration(QUrl::fromLocalFile(env.path("none")).toString());
            QVERIFY(log.contains("No active project to import calibration"));
        }
        Session s(2, "webcam_720p");
        const QString dir = env.path("intrinsics");
        QVERIFY(QDir().mkpath(dir));
        // Written with false where the finished-calibration test passes true; the sets read as
        // "Intrinsic" here and as "Extrinsic" there.
        writeCalibYaml(dir + "/cam01.yaml", calibData("cam01", false));
        writeCalibYaml(dir + "/cam02.yaml", calibData("cam02", false));
        QSignalSpy active(&s.manager, &McProjectManager::activeCalibrationChanged);
        s.manager.importCalibration(QUrl::fromLocalFile(dir).toString());
        QCOMPARE(active.count(), 1);
        // Taken from the signal and compared again after the restart, which shows that the same
        // set became active and not just one like it.
        const QString id = active.first().first().toString();
        QCOMPARE(id, QString("calib_1"));
        QCOMPARE(s.manager.getCalibStatus("cam01"), QString("Intrinsic"));
        QCOMPARE(s.project->getCalibrationState(), QString("Intrinsic"));

        s.restart();
        QVERIFY(s.manager.getActiveCalib());
        QCOMPARE(s.manager.getActiveCalib()->getCalibrationId(), id);
        QCOMPARE(s.manager.getCalibStatus("cam01"), QString("Intrinsic"));
        QCOMPARE(s.manager.getCalibStatus("cam02"), QString("Intrinsic"));
        QCOMPARE(s.project->getCalibrationState(), QString("Intrinsic"));

        LogCapture log;
        // A failed import is logged with its folder and adds nothing: the project still has its
        // one set.
        s.manager.importCalibration(QUrl::fromLocalFile(env.path("empty")).toString());
        QVERIFY(log.contains("Failed to import calibration from " + env.path("empty") + ". "));
        QCOMPARE(s.project->getCalibrations().size(), 1);
    }

    void actorProfileForwarding() {
        TestEnv env;
        Session s;
        QSignalSpy created(&s.manager, &McProjectManager::actorProfileCreated);
        QSignalSpy changed(&s.manager, &McProjectManager::actorProfileChanged);
        QSignalSpy deleted(&s.manager, &McProjectManager::actorProfileDeleted);
        QCOMPARE(s.manager.createActorProfile(), QString("1"));
        // "main" is stored as "main_1" although no other profile has that name, so callers must
        // read the name back and not assume the one they asked for.
        QCOMPARE(s.manager.createActorProfile("main"), QString("2"));
        QCOMPARE(s.project->getActorProfile("2")->getActorName(), QString("main_1"));
        s.manager.updateActorProfileName("1", "actor"); // unchanged: no signal
        s.manager.updateActorProfileName("1", "Ann");
        QVERIFY(s.manager.deleteActorProfile("2"));
        // The second deletion finds nothing and returns false without a signal, which is why the
        // count below stays at 1.
        QVERIFY(!s.manager.deleteActorProfile("2"));
        QCOMPARE(created.count(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(deleted.count(), 1);
        // Signals and model calls must agree: the unchanged name and the failed deletion leave no
        // entry here either.
        QCOMPARE(s.views.matching("(add|remove)ActorProfile|actorProfileChanged"),
                 QStringList({"addActorProfile 1", "addActorProfile 2", "actorProfileChanged 1",
                              "removeActorProfile 2"}));
    }

    void diagnosticFileAndSettings() {
        TestEnv env;
        Session s;
        McTake* take = s.activeTake();
        const QString path = s.manager.exportTakeDiagnosticFile(take->getTakeId(),
                                                                QUrl::fromLocalFile(env.path("")).toString());
        // The digits in the name change from call to call, so the path is matched by pattern and
        // anchored at its end.
        QVERIFY(QRegularExpression("/take_take_1_diagnostic_info_\\d{14}\\.json$").match(path).hasMatch());
        const QByteArray text = readFile(path);
        // Checked on the raw text because the indentation of four spaces is lost once the file is
        // parsed.
        QVERIFY(text.contains("\n    \"VornProVersion\""));
        const Json j = vorn::formats::readJsonFile(path.toStdString(), vorn::formats::FileKind::ProjectFile);
        QCOMPARE(QString::fromStdString(j.at("CameraModel").get<std::string>()), QString("Generic"));
        QCOMPARE(QString::fromStdString(j.at("CloudClientId").get<std::string>()), QString("N/A"));
        // ordered_json keeps the order of the file, so begin() is the first key written. The
        // default json type sorts its keys and would put "CameraModel" before "VornProVersion".
        QCOMPARE(QString::fromStdString(j.begin().key()), QString("VornProVersion"));
        LogCapture log;
        // An unknown take gives an empty path and a log entry; the clipboard call has no return
        // value and must simply survive it.
        QCOMPARE(s.manager.exportTakeDiagnosticFile("take_9", env.path("")), QString());
        s.manager.copyTakeInfoToClipboard("take_9");
        QVERIFY(log.contains("Failed to get take diagnostic info for take_9"));

        QSignalSpy draw(&s.manager, &McProjectManager::drawBBoxTrackCfgIdChanged);
        s.manager.setDrawBBoxTrackCfgId(2);
        // Setting the same value again sends no second signal.
        s.manager.setDrawBBoxTrackCfgId(2);
        QCOMPARE(draw.count(), 1);
        QCOMPARE(s.manager.getDrawBBoxTrackCfgId(), 2);

        QCOMPARE(s.manager.getMaxActorLimit(), 10);
        // The limit is read from the environment at each call, so a change takes effect at once.
        // Text that is no number falls back to the default of 10.
        qputenv("MAX_ACTOR_LIMIT", "4");
        QCOMPARE(s.manager.getMaxActorLimit(), 4);
        qputenv("MAX_ACTOR_LIMIT", "many");
        QCOMPARE(s.manager.getMaxActorLimit(), 10);
        qunsetenv("MAX_ACTOR_LIMIT");
        QVERIFY(!s.manager.isSupportLargeCaptureAreaSize());
        // Being set is enough here, even with an empty value, unlike the clean-up variable above,
        // where an empty value leaves the feature off.
        qputenv("ENABLE_LARGE_CAPTURE_AREA", "");
        QVERIFY(s.manager.isSupportLargeCaptureAreaSize());
        qunsetenv("ENABLE_LARGE_CAPTURE_AREA");

        QSignalSpy diag(&s.manager, &McProjectManager::diagnosisGenCompleted);
        s.manager.generateDiagnosticData("", env.path(""), false);
        // The signal may come during the call or later. The count is checked first because wait()
        // looks for a new signal and would time out if the only one had already arrived.
        QVERIFY(diag.count() == 1 || diag.wait(60000));
        QCOMPARE(diag.first().at(0).toBool(), true);
        QVERIFY(QFileInfo(diag.first().at(1).toString()).isFile());
    }
};

// Creates the application object before the tests run. RecordingViews compares threads with it,
// and the queued signals of the import need its event handling.
QTEST_MAIN(TestProjectManager)
#include "tst_project_manager.moc"
