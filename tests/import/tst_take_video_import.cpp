// The video step both imports share, from a worker thread as they run it: the project's video or a new
// copy, then the video added to its take on the GUI thread. Real files in a real project.
#include "McAppManager.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "TakeVideoImport.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <thread>

using namespace vorn::test;
using vorn::takeimport::AddResult;

namespace {

// Runs fn on a thread of its own while this (the GUI) thread serves its hand-overs.
template <typename F> auto offGuiThread(F fn) {
    // Value-initialised, so a pointer or enum result has a defined value before fn assigns it. fn
    // must return something: a void result could not be declared here.
    std::invoke_result_t<F> result{};
    std::atomic<bool> done{false};
    // The result is written before done is set. Together with the atomic store and load, that
    // order makes the result complete once the loop below sees done as true.
    std::thread worker([&] {
        result = fn();
        done = true;
    });
    // Joining straight away would deadlock whenever fn waits for this thread to run something, so
    // events are processed until fn has returned.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A std::thread that is still joinable when destroyed terminates the program, so it is joined
    // even though fn is already finished.
    worker.join();
    return result;
}

} // namespace

class TestTakeVideoImport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Parent of the McAppManager made in init(); resetting it deletes the manager.
    std::unique_ptr<QObject> owner;
    // Borrowed from McProjectManager and valid from init() to cleanup(); videosDir() dereferences
    // it.
    McProject* project = nullptr;

    QString videosDir() const { return vorn::getProjectDir(project->getProjectId()) + "/videos"; }

private slots:
    void initTestCase() {
        // Set before initialize(), so that any standard path looked up from there on is the test
        // location and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        McProjectManager::Instance()->initialize();
    }
    void init() {
        env = std::make_unique<TestEnv>();
        owner = std::make_unique<QObject>();
        auto* app = new McAppManager(owner.get());
        QVERIFY(app->createProject({{"cameraType", "Generic"}, {"cameraNumber", 2}, {"runMode", "Local"}}));
        project = McProjectManager::Instance()->getProject();
        QVERIFY(project);
    }
    void cleanup() {
        // Teardown runs in reverse of init(): the context lets go of the project, then the app
        // manager is deleted, and the test environment goes last.
        McContext::Instance()->updateActiveProject(nullptr);
        owner.reset();
        project = nullptr;
        env.reset();
    }

    void getOrImportThenAdd_data() {
        QTest::addColumn<QString>("source"); // relative to the test folder; "@" the project's videos folder
        QTest::addColumn<QByteArray>("content"); // empty: a real video
        QTest::addColumn<QString>("outcome");    // "new", "existing" or "none"
        QTest::addRow("new video") << "in/run_cam02.avi" << QByteArray() << "new";
        QTest::addRow("the project's own copy") << "@/walk_cam01.avi" << QByteArray() << "existing";
        QTest::addRow("same id from another folder") << "other/walk_cam01.avi" << QByteArray() << "existing";
        // The lookup has to go by video id, not by file name: walk_cam01.mp4 counts as the
        // walk_cam01.avi the project already has.
        QTest::addRow("same id, other extension") << "other/walk_cam01.mp4" << QByteArray() << "existing";
        QTest::addRow("unreadable as a video") << "in/bad_cam02.avi" << QByteArray("not a video") << "none";
        QTest::addRow("cut short") << "in/cut_cam02.avi" << QByteArray("RIFF") << "none";
        // "-" is a marker, not file content: nothing is written for this row, whereas empty
        // content would produce a real video.
        QTest::addRow("missing file") << "in/gone_cam02.avi" << QByteArray("-") << "none";
    }
    void getOrImportThenAdd() {
        QFETCH(QString, source);
        QFETCH(QByteArray, content);
        QFETCH(QString, outcome);
        // The project holds walk_cam01 already, in take "a".
        QVERIFY(writeVideo(env->path("first/walk_cam01.avi")));
        McTakeVideo* existing = offGuiThread([&] {
            return vorn::takeimport::getOrImportVideo("walk_cam01", env->path("first/walk_cam01.avi"),
                                                      "cam01");
        });
        QVERIFY(existing);
        McTake* a = project->createTake("Action", "a");
        QCOMPARE(offGuiThread(
                     [&] { return vorn::takeimport::addVideoToTake([&] { return a; }, "cam01", existing); }),
                 AddResult::Added);
        // Both snapshots are taken after the first import, so any later difference comes from the
        // second call alone. Hidden files are listed too, so a leftover dot file would also show.
        const QByteArray projectCopy = readFile(videosDir() + "/walk_cam01.avi");
        const QStringList before = QDir(videosDir()).entryList(QDir::Files | QDir::Hidden);

        // "@/walk_cam01.avi" loses its "@" and becomes videosDir() + "/walk_cam01.avi";
        // "in/run_cam02.avi" is resolved inside the test folder.
        const QString path = source.startsWith('@')   ? videosDir() + source.mid(1)
                             : source.startsWith('/') ? source
                                                      : env->path(source);
        const bool inProject = source.startsWith('@'); // the file is there already
        if (!inProject && content.isEmpty())
            QVERIFY(writeVideo(path, VideoParams{80, 60, 25.0, 5, {}}));
        else if (!inProject && content != "-")
            QVERIFY(writeTextFile(path, content));
        const QString videoId = McVideoManager::exactVideoIdFromVideoPath(path);
        McTakeVideo* video =
            offGuiThread([&] { return vorn::takeimport::getOrImportVideo(videoId, path, "cam02"); });

        const QStringList after = QDir(videosDir()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(readFile(videosDir() + "/walk_cam01.avi"), projectCopy); // never copied over
        if (outcome == "existing") {
            // The very same object is expected, although this call asks for cam02 and the first
            // one asked for cam01.
            QCOMPARE(video, existing);
            QCOMPARE(after, before);
        } else if (outcome == "new") {
            QVERIFY(video && video != existing);
            QCOMPARE(video->getVideoId(), videoId);
            QCOMPARE(McVideoManager::Instance()->getVideo(videoId), video);
            QVERIFY(QFileInfo(video->getVideoPath()).isFile());
            QCOMPARE(QFileInfo(video->getVideoPath()).absolutePath(), videosDir());
            // The call came from a worker thread, yet the object must belong to the GUI thread,
            // because a QObject's queued slots and events run in the thread it lives in.
            QCOMPARE(video->thread(), QCoreApplication::instance()->thread());
        } else {
            QVERIFY(!video);
            QVERIFY(!McVideoManager::Instance()->getVideo(videoId));
            QCOMPARE(after, before); // no copy and no metadata file left behind
        }

        // Added to a second take on the GUI thread; `then` runs there with the take either way.
        McTake* b = project->createTake("Action", "b");
        McTake* thenGot = nullptr;
        bool thenOnGui = false;
        // In the "none" rows video is null here. The add is then refused, but the callback still
        // receives b.
        const AddResult added = offGuiThread([&] {
            return vorn::takeimport::addVideoToTake([&] { return b; }, "cam02", video,
                                                    [&](McTake* t) {
                                                        // Written on the GUI thread while offGuiThread()
                                                        // processes events, and read below only after the
                                                        // worker is joined.
                                                        thenGot = t;
                                                        thenOnGui = QThread::currentThread() ==
                                                                    QCoreApplication::instance()->thread();
                                                    });
        });
        QCOMPARE(added, video ? AddResult::Added : AddResult::Refused);
        QCOMPARE(thenGot, b);
        QVERIFY(thenOnGui);
        // The camera comes from the argument, not from the video's id: in the "existing" rows
        // walk_cam01 is listed under cam02 in take b, while take a keeps it under cam01.
        QCOMPARE(b->getCamIds(), video ? QStringList{"cam02"} : QStringList());
        QCOMPARE(a->getCamIds(), QStringList{"cam01"});
    }

    // A take that is gone by the time the video comes: nothing is added, `then` does not run.
    void takeGone() {
        QVERIFY(writeVideo(env->path("in/walk_cam01.avi")));
        McTakeVideo* video = offGuiThread([&] {
            return vorn::takeimport::getOrImportVideo("walk_cam01", env->path("in/walk_cam01.avi"), "cam01");
        });
        QVERIFY(video);
        bool thenRan = false;
        const AddResult added = offGuiThread([&] {
            // The cast gives the lambda the return type McTake*; a bare nullptr would make it
            // std::nullptr_t.
            return vorn::takeimport::addVideoToTake([] { return static_cast<McTake*>(nullptr); }, "cam01",
                                                    video, [&](McTake*) { thenRan = true; });
        });
        // Unlike Refused, where the take exists and the callback runs, NoTake leaves nothing to
        // hand to it.
        QCOMPARE(added, AddResult::NoTake);
        QVERIFY(!thenRan);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the event processing and the
// thread checks above.
QTEST_GUILESS_MAIN(TestTakeVideoImport)
#include "tst_take_video_import.moc"
