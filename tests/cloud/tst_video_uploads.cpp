// Video uploads to the loopback cloud over HTTPS: four at a time, progress, retries of connection
// failures up to seven tries, no retry of a time-out, stopping, and the uploads model.

#include "ActiveVideoUploadsModel.h"
#include "CloudFixture.h"
#include "McCloudService.h"
#include "McVideoManager.h"
#include "McVideosUploader.h"
#include "TestEnv.h"
#include "VideoFixture.h"
#include "VideoUploader.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// Drives uploads from McVideosUploader through the service's files_create to a cloud in the same
// process, and judges them by signals, the uploads model, the video's own state and the bytes the
// cloud stored. UploadWorld wires these parts together for most tests. Faults are added to the
// cloud before a video is queued, so that requests are held or dropped at a known point and the
// states in between can be checked. The transfers run on other threads while the test waits in its
// event loop, so checks that depend on them come after a wait, and an active upload must end
// before the world is taken down.
const char* kDebugKey = "debug-key-for-upload-tests";

// A signed-in service (debug key) on a fresh loopback cloud, a project's videos, and the uploader.
struct UploadWorld {
    // Members are destroyed in reverse order: the uploader goes first, then the videos and the
    // service it uses, then the cloud, and the directory last. Moving one of them could leave the
    // uploader with a dangling pointer.
    test::TestEnv env;
    std::unique_ptr<test::CloudFixture> fx;
    std::unique_ptr<McCloudService> service;
    McVideoManager videos;
    std::unique_ptr<McVideosUploader> uploader;

    explicit UploadWorld(int uploadPauseMs = 0) {
        fakecloud::Options options;
        options.debugKey = kDebugKey;
        options.uploadPauseMs = uploadPauseMs;
        fx = std::make_unique<test::CloudFixture>("authority", options);
        McApiConfig cfg = fx->config();
        cfg.API_DEBUG_KEY = kDebugKey;
        // The callback for opening a browser does nothing, since the debug key replaces the
        // sign-in.
        service = std::make_unique<McCloudService>(cfg, env.path("c.json"), [](const QUrl&) {});
        videos.loadProjectVideos("project_1");
        // The uploader's callback keeps this raw pointer, so the service has to outlive the
        // uploader; the member order sees to that.
        McCloudService* s = service.get();
        uploader = std::make_unique<McVideosUploader>(
            &videos,
            [s](const std::string& type, const std::string& name) { return s->files_create(type, name); });
    }
    ~UploadWorld() {
        // Held requests are let go first, because a task waiting for an answer could otherwise
        // keep the wait below from ending. The faults are then cleared so that later requests are
        // not caught again.
        fx->cloud().releaseStalls();
        fx->cloud().clearFaults();
        // Every task ends before the objects it reports to go.
        QTRY_VERIFY_WITH_TIMEOUT(uploader->getNumActiveUploads() == 0, 30000);
    }
    // Imports a video file of `bytes` bytes (a real video when 0) named <id>.mp4.
    McTakeVideo* addVideo(const QString& id, int bytes = 0) {
        const QString src = env.path("src/" + id + ".mp4");
        if (bytes == 0) {
            test::writeVideo(src);
        } else {
            // The pattern starts 7, 138, 13 and repeats after 256 bytes, so misplaced or missing
            // pieces show up when contents are compared. The product i * 131 stays within int up
            // to about 16 million bytes; the largest file here has about 6.3 million.
            QByteArray data(bytes, '\0');
            for (int i = 0; i < bytes; ++i)
                data[i] = char((i * 131 + 7) & 0xff);
            test::writeTextFile(src, data);
        }
        // The last two characters of the id become the camera number: "take_cam01" gives "cam01".
        // Ids therefore have to end in two digits.
        return videos.importVideo(src, "cam" + id.right(2));
    }
    // Reads the source file, not the imported one, so a comparison with the cloud covers the
    // import as well as the upload.
    QByteArray sourceBytes(const QString& id) const { return test::readFile(env.path("src/" + id + ".mp4")); }
};

} // namespace

class TestVideoUploads : public QObject {
    Q_OBJECT
private slots:
    // Keeps the standard paths away from the user's real application data.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void fourAtATimeThenTheOldestQueued() {
        UploadWorld w;
        // Watches the model for as long as the test runs and fails it when a row change breaks the
        // rules of Qt's item models.
        QAbstractItemModelTester tester(w.uploader->uploadsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList ids;
        for (int i = 1; i <= 6; ++i) {
            // Numbers are padded to two digits (1 gives take_cam01), so sorting by text is also
            // sorting by number; the sorted comparison below needs this.
            ids << QString("take_cam%1").arg(i, 2, 10, QChar('0'));
            QVERIFY(w.addVideo(ids.last()));
        }
        // Queued one by one, so that the queued times are in this order.
        w.fx->cloud().addFault({fakecloud::Fault::Stall, "/files/"});
        QSignalSpy started(w.uploader.get(), &McVideosUploader::uploadStarted);
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        for (const QString& id : ids) {
            w.uploader->uploadVideos({id});
            QTest::qWait(5);
        }
        // Once four requests are held, the slots are known to be full and nothing can finish until
        // the release, so the checks that follow look at a steady state.
        QTRY_COMPARE_WITH_TIMEOUT(w.fx->cloud().counts().stalled, 4, 20000);
        QCOMPARE(w.uploader->getNumActiveUploads(), 4);
        QTRY_COMPARE(started.count(), 4);
        QCOMPARE(w.uploader->uploadsModel()->rowCount(), 4);
        // The rows follow the order of queueing, even though the four uploads run side by side.
        QCOMPARE(w.uploader->uploadsModel()->videoIds(), ids.mid(0, 4));
        const QModelIndex row = w.uploader->uploadsModel()->index(0);
        QCOMPARE(row.data(ActiveVideoUploadsModel::StatusRole).toString(), QString("Uploading"));
        // Only four rows exist, so index 9 is invalid and yields an invalid QVariant rather than a
        // value.
        QVERIFY(!w.uploader->uploadsModel()->index(9).data(ActiveVideoUploadsModel::VideoIdRole).isValid());
        QCOMPARE(w.videos.getVideo(ids[4])->getUploadStatusValue(), QString("Queued"));
        QCOMPARE(w.videos.getVideo(ids[5])->getUploadStatusValue(), QString("Queued"));

        w.fx->cloud().releaseStalls();
        // Releasing lets the held requests go on, but the two queued videos start only afterwards,
        // so this waits for six ends and not four.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 6, 30000);
        // The two left waiting get the slots the first four free, which free at once: both start
        // together, on threads of their own, in either order.
        QStringList later{started.at(4).at(0).toString(), started.at(5).at(0).toString()};
        later.sort();
        QCOMPARE(later, ids.mid(4, 2));
        // The signal carries the video id, whether it succeeded, the cloud file id and the error
        // text, in that order.
        for (const QList<QVariant>& c : completed) {
            McTakeVideo* v = w.videos.getVideo(c.at(0).toString());
            QCOMPARE(c.at(1).toBool(), true);
            QCOMPARE(c.at(3).toString(), QString());
            QCOMPARE(v->getUploadStatusValue(), QString("Cloud"));
            QCOMPARE(v->getUploadProgress(), 100);
            QCOMPARE(v->getCloudFileId(), c.at(2).toString());
            QCOMPARE(QByteArray::fromStdString(w.fx->cloud().storedFile(c.at(2).toString().toStdString())),
                     w.sourceBytes(v->getVideoId()));
        }
        // The completed signal can come before its task has ended, so the active count is waited
        // for and not read at once.
        QTRY_COMPARE(w.uploader->getNumActiveUploads(), 0);
        QCOMPARE(w.uploader->uploadsModel()->rowCount(), 0);
        // The state is the video's own, on disk.
        McTakeVideo again(ids[0], w.videos.getVideo(ids[0])->getVideoPath());
        QCOMPARE(again.getUploadStatusValue(), QString("Cloud"));
        QCOMPARE(again.getCloudFileId(), w.videos.getVideo(ids[0])->getCloudFileId());

        // A video in the cloud is never queued again.
        w.uploader->uploadVideos({ids[0]});
        QCOMPARE(w.videos.getVideo(ids[0])->getUploadStatusValue(), QString("Cloud"));
        QCOMPARE(w.uploader->getNumActiveUploads(), 0);
    }

    void progressIsStreamedAndCappedWhereStored() {
        UploadWorld w;
        // The odd 17 bytes keep the size from being a whole number of MiB, so the last piece is a
        // short one.
        McTakeVideo* v = w.addVideo("big_cam01", 5 * 1024 * 1024 + 17);
        QVERIFY(v);
        QList<int> signalled, stored;
        // The video's stored progress is read inside the handler, which pairs each signalled value
        // with what the video holds at that moment.
        connect(w.uploader.get(), &McVideosUploader::uploadProgressUpdated, this, [&](const QString&, int p) {
            signalled << p;
            stored << v->getUploadProgress();
        });
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        w.uploader->uploadVideos({"big_cam01"});
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
        QCOMPARE(signalled.mid(0, 3), QList<int>({1, 2, 3}));
        QCOMPARE(signalled.last(), 100);
        QVERIFY(signalled.size() >= 8); // one report per read of the body
        QVERIFY(std::is_sorted(signalled.begin(), signalled.end()));
        // While the body is sent the video never shows more than 95, although the signal goes up
        // to 100. The stored 100 comes only with the completed upload, so a full bar cannot appear
        // on an unfinished one.
        QCOMPARE(*std::max_element(stored.begin(), stored.end()), 95);
        QCOMPARE(v->getUploadProgress(), 100);
        QCOMPARE(w.fx->cloud().storedFileSize(v->getCloudFileId().toStdString()), 5LL * 1024 * 1024 + 17);
    }

    void connectionFailuresAreRetriedUpToSevenTries() {
        UploadWorld w;
        QVERIFY(w.addVideo("take_cam01"));
        // This fault stays until clearFaults(), so every try of the first part fails.
        w.fx->cloud().addFault({fakecloud::Fault::Drop, "/files/"});
        QList<int> attemptsAtStart;
        // The counter is read as each try starts: the first sees 0 and the seventh sees 6.
        connect(w.uploader.get(), &McVideosUploader::uploadStarted, this, [&](const QString& id) {
            attemptsAtStart << w.videos.getVideo(id)->getUploadAttemptTries();
        });
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        w.uploader->uploadVideos({"take_cam01"});
        // A single completed signal for seven tries shows that the failures in between are retried
        // without being reported.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 60000);
        QCOMPARE(attemptsAtStart, QList<int>({0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(completed.at(0).at(1).toBool(), false);
        QCOMPARE(completed.at(0).at(3).toString(), QString("ConnectionError"));
        McTakeVideo* v = w.videos.getVideo("take_cam01");
        QCOMPARE(v->getUploadStatusValue(), QString("Failed"));
        // The counter goes back to 0 after the last failure, so queueing the video again gives it
        // the full number of tries.
        QCOMPARE(v->getUploadAttemptTries(), 0);
        QCOMPARE(v->getUploadError(), QString("ConnectionError"));
        QCOMPARE(v->getCloudFileId(), QString());
        QTRY_COMPARE(w.uploader->getNumActiveUploads(), 0);

        // Six uploads while six connections drop: every one ends in the cloud, each reported once.
        w.fx->cloud().clearFaults();
        // Six drops are few enough for any spread: even if one video took them all, its seventh
        // try would still succeed.
        w.fx->cloud().addFault({fakecloud::Fault::Drop, "/files/", 500, 6});
        QStringList ids;
        for (int i = 1; i <= 6; ++i) {
            ids << QString("six_cam%1").arg(i, 2, 10, QChar('0'));
            QVERIFY(w.addVideo(ids.last()));
        }
        completed.clear();
        w.uploader->uploadVideos(ids);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 6, 60000);
        // Gives a surplus completed signal time to arrive, which the count below would then show.
        QTest::qWait(100);
        QCOMPARE(completed.count(), 6);
        for (const QString& id : ids)
            QCOMPARE(w.videos.getVideo(id)->getUploadStatusValue(), QString("Cloud"));
        // Dropped tries are not counted as uploads, so twelve starts still make six.
        QCOMPARE(w.fx->cloud().counts().uploads, 6);
    }

    void failuresThatAreNotRetried_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addRow("answer time-out") << int(fakecloud::Fault::Stall) << "Connection timeout";
        // A negative kind selects signing out instead of a cloud fault, and the empty error makes
        // the test look for an error code rather than compare the whole text.
        QTest::addRow("signed out") << -1 << "";
    }
    void failuresThatAreNotRetried() {
        QFETCH(int, kind);
        QFETCH(QString, error);
        UploadWorld w;
        QVERIFY(w.addVideo("take_cam01"));
        // The limit is static and so applies to later uploads too; one second keeps the stalled
        // row short, and the value is put back after the wait.
        vorn::cloud::SinglePartVideoUploader::setTimeoutSeconds(1);
        if (kind >= 0)
            w.fx->cloud().addFault({fakecloud::Fault::Kind(kind), "/files/"});
        else
            w.service->logout(); // no user: the file record cannot be made
        QSignalSpy started(w.uploader.get(), &McVideosUploader::uploadStarted);
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        w.uploader->uploadVideos({"take_cam01"});
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
        vorn::cloud::SinglePartVideoUploader::setTimeoutSeconds(60);
        // The client has given up by now, but the cloud still holds the request.
        w.fx->cloud().releaseStalls();
        // One start means no second try was made, unlike a dropped connection, which leads to
        // seven.
        QCOMPARE(started.count(), 1);
        const QString text = completed.at(0).at(3).toString();
        if (error.isEmpty())
            QVERIFY2(text.contains("VN_080_002_0002"), qPrintable(text));
        else
            QCOMPARE(text, error);
        QCOMPARE(w.videos.getVideo("take_cam01")->getUploadStatusValue(), QString("Failed"));
    }

    void stoppingLeavesQueuedVideosQueued() {
        UploadWorld w;
        QStringList ids;
        for (int i = 1; i <= 6; ++i) {
            ids << QString("take_cam%1").arg(i, 2, 10, QChar('0'));
            QVERIFY(w.addVideo(ids.last()));
        }
        w.fx->cloud().addFault({fakecloud::Fault::Stall, "/files/"});
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        for (const QString& id : ids) {
            w.uploader->uploadVideos({id});
            QTest::qWait(5);
        }
        // Both waits are needed: the first shows that the cloud holds four requests, the second
        // that the model has caught up with them.
        QTRY_COMPARE_WITH_TIMEOUT(w.fx->cloud().counts().stalled, 4, 20000);
        QTRY_COMPARE(w.uploader->uploadsModel()->rowCount(), 4);

        // An empty list stops every running upload; the queued ones are not touched.
        w.uploader->stopUploads({});
        QCOMPARE(w.uploader->uploadsModel()->rowCount(), 0);
        // The model drops its rows at once, while the active count follows the tasks, which still
        // wait for the cloud. Their slots stay taken, so neither queued video can start yet.
        QCOMPARE(w.uploader->getNumActiveUploads(), 4); // stopping, not yet ended
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.videos.getVideo(ids[i])->getUploadStatusValue(), QString("Failed"));
        QCOMPARE(w.videos.getVideo(ids[4])->getUploadStatusValue(), QString("Queued"));
        QCOMPARE(w.videos.getVideo(ids[5])->getUploadStatusValue(), QString("Queued"));

        // The stopped tasks end ("Upload aborted", ignored); the queued ones start as slots free up.
        w.fx->cloud().releaseStalls();
        // Six videos were queued, but only the two that were never stopped report an end; a
        // stopped one is already marked Failed and sends no completed signal.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 30000);
        QTRY_COMPARE(w.uploader->getNumActiveUploads(), 0);
        QStringList done{completed.at(0).at(0).toString(), completed.at(1).at(0).toString()};
        done.sort();
        QCOMPARE(done, ids.mid(4, 2));
        QCOMPARE(w.videos.getVideo(ids[4])->getUploadStatusValue(), QString("Cloud"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.videos.getVideo(ids[i])->getUploadStatusValue(), QString("Failed"));
    }

    // Queued again while its stopped task is still ending: the old task's end and its "Upload aborted"
    // belong to the old task and leave the new upload alone.
    void requeuedWhileTheStoppedTaskEnds() {
        UploadWorld w(3); // the cloud takes its time over each piece: the uploads overlap
        QVERIFY(w.addVideo("take_cam01", 6 * 1024 * 1024));
        QSignalSpy completed(w.uploader.get(), &McVideosUploader::uploadCompleted);
        int lastProgress = 0;
        connect(w.uploader.get(), &McVideosUploader::uploadProgressUpdated, this,
                [&](const QString&, int p) { lastProgress = p; });
        w.uploader->uploadVideos({"take_cam01"});
        // At 10 percent the body is under way, so the stop below hits a running transfer and not
        // one that is about to start or end.
        QTRY_VERIFY_WITH_TIMEOUT(lastProgress >= 10, 20000);
        w.uploader->stopUploads({"take_cam01"});
        w.uploader->uploadVideos({"take_cam01"});
        // The count covers both tasks for the same video id, so an id alone does not tell which
        // task a report belongs to.
        QCOMPARE(w.uploader->getNumActiveUploads(), 2); // the stopped task still ends, the new one runs
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(w.uploader->getNumActiveUploads(), 0, 20000);
        // Leaves time for a late report of the old task, which would raise the count or turn the
        // status to Failed.
        QTest::qWait(200);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).at(1).toBool(), true);
        QCOMPARE(w.videos.getVideo("take_cam01")->getUploadStatusValue(), QString("Cloud"));
    }

    // A whole session (sign-in through the browser, a refresh, an upload) leaves no code, challenge,
    // verifier, token or pre-signed address signature in the log.
    void aSessionLeavesNoSecretInTheLog() {
        test::TestEnv env;
        test::LogCapture log;
        test::CloudFixture fx;
        test::FakeBrowser browser{fx.certs().caFile};
        // The callback hands the sign-in address to the fake browser, which is declared earlier
        // and therefore outlives the service.
        McCloudService service(fx.config({QString::number(test::freeLoopbackPort())}), env.path("c.json"),
                               [&](const QUrl& u) { browser.visit(u); });
        service.startAuth(0);
        QTRY_VERIFY_WITH_TIMEOUT(service.getIsAuthorized(), 20000);
        QTRY_VERIFY(!service.getIsRunning());
        // Going offline and online again makes the service refresh its sign-in; the refresh count
        // below proves that it really took place.
        service.onReachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        service.onReachabilityChanged(QNetworkInformation::Reachability::Online); // refreshes
        QTRY_VERIFY_WITH_TIMEOUT(service.getIsAuthorized() && !service.getIsRunning(), 20000);
        QCOMPARE(fx.cloud().counts().refreshes, 1);

        McVideoManager videos;
        videos.loadProjectVideos("project_1");
        QVERIFY(test::writeVideo(env.path("src/take_cam01.mp4")));
        QVERIFY(videos.importVideo(env.path("src/take_cam01.mp4"), "cam01"));
        McVideosUploader uploader(
            &videos, [&](const std::string& t, const std::string& n) { return service.files_create(t, n); });
        QSignalSpy completed(&uploader, &McVideosUploader::uploadCompleted);
        uploader.uploadVideos({"take_cam01"});
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 20000);
        QCOMPARE(completed.at(0).at(1).toBool(), true);
        QTRY_COMPARE(uploader.getNumActiveUploads(), 0);

        const QString text = log.lines().join('\n');
        // The list comes from the cloud, which saw the real values, so the test does not have to
        // know how the client makes them.
        const std::vector<std::string> secrets = fx.cloud().secretsSeen();
        QVERIFY(secrets.size() >= 8); // code, challenge, verifier, two token answers, a signature
        // Empty entries are refused separately, because each text contains the empty string and
        // the message would be misleading.
        for (const std::string& secret : secrets)
            QVERIFY2(!secret.empty() && !text.contains(QString::fromStdString(secret)),
                     ("a secret reached the log: " + secret).c_str());
        // The parameter name is looked for too, so that a pre-signed address cannot slip through
        // with its signature cut or encoded differently.
        QVERIFY(!text.contains("X-Signature"));
    }
};

QTEST_GUILESS_MAIN(TestVideoUploads)
#include "tst_video_uploads.moc"
