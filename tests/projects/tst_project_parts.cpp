// The parts behind the project object, each on its own over real folders: the actor-profile store, the
// calibration store, the model and rig lists on the pool, and the video checks.
#include "ActorProfileStore.h"
#include "CalibrationStore.h"
#include "McActorProfile.h"
#include "McCalibSet.h"
#include "ProjectFixture.h"
#include "ProjectModelLists.h"
#include "ProjectVideoChecks.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <nlohmann/json.hpp>

using namespace vorn::test;

namespace {

// Entries to lay out in a folder: "name" a file holding "{}", "name/" a folder, "name=content" a file
// with that content.
void layOut(const QString& dir, const QStringList& entries) {
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // runs on, so a later error in it may just follow from a layout that was not finished.
    QVERIFY(QDir().mkpath(dir));
    for (const QString& e : entries) {
        // The trailing slash is looked at before the equals sign, so "1.json/" makes a folder that
        // bears the name of a profile file.
        if (e.endsWith('/')) {
            QVERIFY(QDir().mkpath(dir + '/' + e));
            continue;
        }
        // Only the first equals sign splits, so the content may hold more of them. Without one, eq
        // is -1 and left(-1) gives the whole entry as the name.
        const qsizetype eq = e.indexOf('=');
        QVERIFY(writeTextFile(dir + '/' + e.left(eq), eq < 0 ? QByteArray("{}") : e.mid(eq + 1).toUtf8()));
    }
}

} // namespace

// Qt Test calls a slot named x_data before x and then runs x once for each row it added; a slot
// without such a partner runs once. The expected values sit in the rows, so a new case is mostly a
// new row.
class TestProjectParts : public QObject {
    Q_OBJECT

private slots:
    // New profile ids: the smallest number that neither a profile nor any entry on disk holds; every
    // profile that loaded is written, one that did not keeps its bytes.
    void actorProfileIds_data() {
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QString>("newId");
        QTest::addColumn<QStringList>("idsAfter");
        QTest::addRow("empty folder") << QStringList() << "1" << QStringList{"1"};
        QTest::addRow("after a profile")
            << QStringList{"1.json={\"actorName\": \"a\"}"} << "2" << QStringList{"1", "2"};
        // The expected ids are in the store's own order, not sorted: the loaded profile 2 comes
        // first and the new 1 is appended behind it.
        QTest::addRow("a gap is filled")
            << QStringList{"2.json={\"actorName\": \"a\"}"} << "1" << QStringList{"2", "1"};
        // The folder 1.json is no profile, so it is missing from the ids afterwards, yet 1 is not
        // handed out because its file could not be written under that name.
        QTest::addRow("a folder keeps its name taken") << QStringList{"1.json/"} << "2" << QStringList{"2"};
        // The JSON ends after the colon and cannot be parsed. The profile is still listed under id
        // 1, only not as loaded, so the new one gets 2.
        QTest::addRow("a broken file keeps its id")
            << QStringList{"1.json={\"actorName\":"} << "2" << QStringList{"1", "2"};
    }
    void actorProfileIds() {
        QFETCH(QStringList, onDisk);
        QFETCH(QString, newId);
        QFETCH(QStringList, idsAfter);
        TestEnv env;
        const QString dir = env.path("profiles");
        layOut(dir, onDisk);
        // Declared before the store, so the store is destroyed first and the profiles, which are
        // children of this object, go after it.
        QObject owner;
        ActorProfileStore store(&owner, dir);
        store.load();
        // Read after load() and before create(), so the comparison below shows what create() does
        // to the file. The fixed name is enough, as the one row with a profile that does not load
        // uses id 1.
        const QByteArray broken = readFile(dir + "/1.json");
        QCOMPARE(store.create("bob"), newId);
        QCOMPARE(store.ids(), idsAfter);
        QCOMPARE(store.get(newId)->parent(), &owner);
        QVERIFY(QFileInfo(dir + '/' + newId + ".json").isFile());
        for (McActorProfile* p : store.all())
            if (!p->isLoaded())
                QCOMPARE(readFile(p->getFilePath()), broken);
        // What a restart reads back.
        QObject owner2;
        // The second store shares nothing with the first but the folder, so the name it reports
        // has to come from the file that create() wrote.
        ActorProfileStore again(&owner2, dir);
        again.load();
        QCOMPARE(again.get(newId)->getActorName(), QString("bob"));
    }

    void actorProfileNames_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("unique");
        QTest::addRow("empty gives actor") << QStringList() << ""
                                           << "actor";
        QTest::addRow("free name") << QStringList{"bob"} << "eve"
                                   << "eve";
        // The reserved name is treated like a taken one even when the store is empty: the suffix
        // starts at 1, which gives main_1.
        QTest::addRow("main is reserved") << QStringList() << "main"
                                          << "main_1";
        QTest::addRow("taken") << QStringList{"bob"} << "bob"
                               << "bob_1";
        // The suffix counts up until a name is free: bob is taken, bob_1 is taken, so bob_2 is the
        // answer.
        QTest::addRow("taken twice") << QStringList{"bob", "bob_1"} << "bob"
                                     << "bob_2";
    }
    void actorProfileNames() {
        QFETCH(QStringList, names);
        QFETCH(QString, requested);
        QFETCH(QString, unique);
        TestEnv env;
        QObject owner;
        ActorProfileStore store(&owner, env.path("profiles"));
        QVERIFY(QDir().mkpath(store.dir()));
        for (const QString& n : names)
            store.create(n);
        // Asking for a name does not reserve it. With bob and bob_1 present this gives bob_2, and
        // the rename of "zed" to "bob" further down must end at the same bob_2.
        QCOMPARE(store.uniqueName(requested), unique);
        // A rename goes through the same rule; the same name changes nothing.
        const QString id = store.create("zed");
        QCOMPARE(store.rename(id, requested), requested != "zed");
        QCOMPARE(store.get(id)->getActorName(), unique);
        QVERIFY(!store.rename(id, unique));
        // An unknown id makes rename() return false; it does not create a profile.
        QVERIFY(!store.rename("99", "x"));
    }

    void actorProfileRemoval() {
        TestEnv env;
        QObject owner;
        ActorProfileStore store(&owner, env.path("profiles"));
        QVERIFY(QDir().mkpath(store.dir()));
        const QString id = store.create("bob");
        // The path is copied while the store still holds the profile; after remove() there is no
        // entry to ask for it.
        const QString file = store.get(id)->getFilePath();
        LogCapture log;
        QVERIFY(!store.remove("7"));
        QVERIFY(log.contains("Failed to remove actor profile 7. No actor profile with Id found"));
        QVERIFY(store.remove(id));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!store.contains(id));
        // With both the entry and its file gone, the number is the smallest free one again. An id
        // kept elsewhere can therefore come to mean another profile after a removal.
        QCOMPARE(store.create("eve"), id);
    }

    // The skeleton of a finished action run: exactly one readable JSON object in the run output's
    // actor-profile folder.
    void skeletonImport_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("profileId");
        QTest::addColumn<bool>("imported");
        // An empty text means that the row does not check the log, not that nothing may be logged.
        QTest::addColumn<QString>("logged");
        const QString skeleton = "s.json={\"joints\": [{\"name\": \"Hip\"}]}";
        QTest::addRow("one skeleton")
            << QStringList{skeleton} << "1" << true << "Actor profile \"1\" imported";
        QTest::addRow("no file") << QStringList() << "1" << false << "No actor profile files found in";
        QTest::addRow("two files") << QStringList{skeleton, "t.json={}"} << "1" << false
                                   << "Multiple actor profile files found in";
        QTest::addRow("cut off") << QStringList{"s.json={\"joints\": ["} << "1" << false
                                 << "Actor profile 1 not imported";
        // This is valid JSON, so it gets past the parser and is turned down by the check for an
        // object, unlike the cut-off file above.
        QTest::addRow("not an object")
            << QStringList{"s.json=[1]"} << "1" << false << "a skeleton must be an object";
        QTest::addRow("unknown profile") << QStringList{skeleton} << "5" << false << "";
        QTest::addRow("no profile linked") << QStringList{skeleton} << "" << false << "";
    }
    void skeletonImport() {
        QFETCH(QStringList, files);
        QFETCH(QString, profileId);
        QFETCH(bool, imported);
        QFETCH(QString, logged);
        TestEnv env;
        QObject owner;
        ActorProfileStore store(&owner, env.path("profiles"));
        QVERIFY(QDir().mkpath(store.dir()));
        QCOMPARE(store.create("bob"), QString("1"));
        // The bytes before the import are the measure for the failing rows: an import that returns
        // false must leave the profile's file exactly as it was.
        const QByteArray before = readFile(store.get("1")->getFilePath());
        // The folder is made even for an empty list, so the "no file" row is about an empty folder
        // and not about a missing one.
        layOut(env.path("out/actor_profile"), files);
        LogCapture log;
        QCOMPARE(store.importSkeleton(profileId, env.path("out"), "take_3", "run_9"), imported);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        // This is profile 1 in every row, also where the import was asked for "5" or for no id.
        // Those rows show that the import does not fall back on the only profile there is.
        McActorProfile* p = store.get("1");
        QCOMPARE(p->getIsReady(), imported);
        if (!imported) {
            QCOMPARE(readFile(p->getFilePath()), before);
            return;
        }
        QCOMPARE(p->getSourceTakeId(), QString("take_3"));
        QCOMPARE(p->getSourceTakeRunId(), QString("run_9"));
        // The skeleton file has no actor_name, so the import must have added the profile's own
        // name. The default of value() turns a missing key into a failed comparison instead of an
        // exception.
        QCOMPARE(p->getSkeleton().value("actor_name", std::string()), std::string("bob"));
        QCOMPARE(p->getSkeleton()["joints"].size(), size_t(1));
    }

    // New calibration ids skip every entry of the folder, loaded or not.
    void calibrationIds_data() {
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QString>("newId");
        QTest::addRow("empty") << QStringList() << "calib_1";
        QTest::addRow("a folder that is no set") << QStringList{"calib_1/"} << "calib_2";
        QTest::addRow("a file") << QStringList{"calib_1=x"} << "calib_2";
        // The numbering does not go on from the highest name: calib_2 is taken, calib_1 is free,
        // so calib_1 is given.
        QTest::addRow("a later name only") << QStringList{"calib_2/"} << "calib_1";
    }
    void calibrationIds() {
        QFETCH(QStringList, onDisk);
        QFETCH(QString, newId);
        TestEnv env;
        layOut(env.path("calibs"), onDisk);
        QObject owner;
        CalibrationStore store(&owner, env.path("calibs"));
        LogCapture log;
        store.load();
        // None of the entries loads as a set, so an id derived from the loaded sets alone would be
        // calib_1 in every row and clash with the entry on disk.
        QCOMPARE(store.size(), 0);
        QCOMPARE(store.genUniqueId(), newId);
    }

    // A run's output becomes a set of the project; it is active only when asked, and loads again.
    void calibrationFromRunOutput() {
        TestEnv env;
        McCalibSet* set = calibSet({"cam01", "cam02"}, true);
        // Two side folders in the run: calib_quality must be copied along with the set, the other
        // one must be left behind.
        QVERIFY(writeTextFile(env.path("run/calib_quality/q.txt"), "q"));
        QVERIFY(writeTextFile(env.path("run/other/x.txt"), "x"));
        set->setFolder(env.path("run"));
        // The set is saved into the run folder first, so that its files are there when the store
        // copies from it.
        set->save();
        QObject owner;
        CalibrationStore store(&owner, env.path("calibs"));
        QVERIFY(QDir().mkpath(store.dir()));
        // This copies the files, gives the set its new id and makes the store's owner its parent,
        // but does not list it: get() finds nothing until insert() is called. A caller needs both
        // steps, in this order.
        const QString id = store.addFromFolder(env.path("run"), set);
        QCOMPARE(id, QString("calib_1"));
        QCOMPARE(set->parent(), &owner);
        QCOMPARE(set->getCalibrationId(), id);
        QVERIFY(QFileInfo(store.dir() + "/calib_1/calib_quality/q.txt").isFile());
        QVERIFY(!QFileInfo::exists(store.dir() + "/calib_1/other"));
        QVERIFY(!store.get(id));
        store.insert(set);
        // The set is listed by now, but cameras and state are taken from the active set, and there
        // is none before setActive().
        QCOMPARE(store.cameraIds(), QStringList());
        QCOMPARE(store.calibrationState("Generic"), QString("None"));
        LogCapture log;
        QVERIFY(!store.setActive("calib_7", "p"));
        QVERIFY(log.contains("Calibration calib_7 not found in project"));
        QVERIFY(store.setActive(id, "p"));
        QCOMPARE(store.cameraIds(), QStringList({"cam01", "cam02"}));
        QCOMPARE(store.calibrationState("Generic"), QString("Extrinsic"));
        QCOMPARE(store.genUniqueId(), QString("calib_2"));

        QObject owner2;
        CalibrationStore again(&owner2, store.dir());
        again.load();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.get(id)->getCameraIDs(), QStringList({"cam01", "cam02"}));
        // load() brings back the sets but not the choice of the active one; that has to be made
        // again with setActive().
        QVERIFY(!again.active());
    }

    void rigLists_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QStringList>("userRigs");
        // How many rigs come on top of the delivered ones; -1 stands for a list that must be
        // empty.
        QTest::addColumn<int>("extra");
        QTest::addRow("delivered only") << false << QStringList() << 0;
        QTest::addRow("user rigs") << false << QStringList{"aaa_rig", "zzz_rig.fbx"} << 2;
        QTest::addRow("cloud, not signed in") << true << QStringList{"aaa_rig"} << -1;
    }
    void rigLists() {
        QFETCH(bool, cloud);
        QFETCH(QStringList, userRigs);
        QFETCH(int, extra);
        TestEnv env;
        // The user rigs lie beside the program's data: what the test adds goes again at its end.
        const QString userDir = vorn::getUserRigDir();
        const auto removeAdded = qScopeGuard([&] {
            for (const QString& r : userRigs)
                QFile::remove(userDir + '/' + r);
        });
        for (const QString& r : userRigs)
            QVERIFY(!QFileInfo::exists(userDir + '/' + r));
        layOut(userDir, userRigs);
        const auto count = [](const QString& dir) {
            return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        };
        // Counted after the test's own rigs were added, hence the subtraction. With 5 delivered
        // entries and 2 added ones this is 5 + 2 - 2 = 5, and the list must then hold 5 + 2 = 7.
        const int delivered = count(vorn::getDefaultRigRootDir()) + count(userDir) - int(userRigs.size());
        // Without any delivered rig the size comparison below could pass on an empty list and
        // prove nothing.
        QVERIFY(delivered > 0);
        QObject owner;
        auto* lists = new ProjectModelLists(cloud, &owner);
        // Both spies are attached before the request, so no signal of the task can be missed.
        QSignalSpy updated(lists, &ProjectModelLists::rigsUpdated);
        QSignalSpy idle(lists, &ProjectModelLists::idle);
        lists->retrieveRigs(false);
        QCOMPARE(lists->tasksInFlight(), 1);
        QVERIFY(updated.wait());
        // The idle signal need not have arrived together with the update, so it is polled for.
        QTRY_COMPARE(idle.count(), 1);
        QCOMPARE(lists->tasksInFlight(), 0);
        const QList<McRig> rigs = lists->rigs();
        QCOMPARE(rigs.size(), extra < 0 ? 0 : delivered + extra);
        QStringList names;
        for (const McRig& r : rigs)
            names << r.name;
        QStringList sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(rigs, ProjectModelLists::listRigs(cloud));
        // The list shows the file zzz_rig.fbx without its extension.
        if (extra > 0)
            QVERIFY(names.contains("zzz_rig"));
        // Kept: the next request answers at once, without a task; ignoring the cache starts one.
        lists->retrieveRigs(false);
        // The second update is counted without returning to the event loop, so it is emitted
        // inside the call. This holds for the empty cloud list too, which counts as kept.
        QCOMPARE(updated.count(), 2);
        QCOMPARE(lists->tasksInFlight(), 0);
        lists->retrieveRigs(true);
        QCOMPARE(lists->tasksInFlight(), 1);
        QVERIFY(updated.wait());
        // Three updates but two idle signals: the answer from the kept list started no task, so it
        // ended none.
        QTRY_COMPARE(idle.count(), 2);
    }

    void modelLists_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("logged");
        QTest::addRow("local") << false << QStringList{"M1", "M2"} << "";
        QTest::addRow("cloud without its service")
            << true << QStringList() << "the cloud service is not available";
    }
    void modelLists() {
        QFETCH(bool, cloud);
        QFETCH(QStringList, types);
        QFETCH(QString, logged);
        TestEnv env;
        QObject owner;
        auto* lists = new ProjectModelLists(cloud, &owner);
        QSignalSpy updated(lists, &ProjectModelLists::zorozModelsUpdated);
        LogCapture log;
        lists->retrieveZorozModels(false);
        // The signal also comes when the list could not be fetched; the list is then empty and the
        // reason is in the log.
        QVERIFY(updated.wait());
        QStringList got;
        for (const McZorozModel& m : lists->zorozModels())
            got << m.modelType;
        QCOMPARE(got, types);
        if (!logged.isEmpty())
            QVERIFY(log.contains(logged));
        // The first task must be over before the next request, or the count below would include
        // it.
        QTRY_COMPARE(lists->tasksInFlight(), 0);
        // A failed list is asked for again, a filled one is not.
        lists->retrieveZorozModels(false);
        QCOMPARE(lists->tasksInFlight(), cloud ? 1 : 0);
        // Lets the repeated cloud task end before the owner, and the lists with it, are destroyed.
        QTRY_COMPARE(lists->tasksInFlight(), 0);
    }

    // The callbacks die with the lists' object: a task that ends after it is gone calls nothing.
    void listTaskOutlivesItsOwner() {
        TestEnv env;
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With a single thread, held by the gate task, the rig task has to wait in the queue. That
        // makes sure it runs after its owner is gone, not just by luck.
        pool->setMaxThreadCount(1);
        QSemaphore gate;
        pool->start([&] { gate.acquire(); }); // holds the only thread
        auto owner = std::make_unique<QObject>();
        auto* lists = new ProjectModelLists(false, owner.get());
        int calls = 0;
        QObject::connect(lists, &ProjectModelLists::rigsUpdated, [&] { ++calls; });
        lists->retrieveRigs(false);
        // Deletes the lists as a child of the owner while their task is still queued; only then
        // does the gate open.
        owner.reset();
        gate.release();
        pool->waitForDone();
        // A callback posted by the task would be delivered here and raise the count, so the test
        // must not skip this step.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the later tests with one thread.
        pool->setMaxThreadCount(threads);
        QCOMPARE(calls, 0);
    }

    void videoResolution_data() {
        QTest::addColumn<QString>("cameraType");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("valid");
        QTest::addRow("the model's size") << "webcam_720p" << 1280 << 720 << true;
        // Width and height are not interchangeable: 720 x 1280 has the right numbers in the wrong
        // order and is refused.
        QTest::addRow("turned") << "webcam_720p" << 720 << 1280 << false;
        QTest::addRow("another size") << "webcam_720p" << 1920 << 1080 << false;
        // Without a camera model there is no size to compare with, so even 1280 x 720 is not
        // valid.
        QTest::addRow("no such model") << "Generic" << 1280 << 720 << false;
    }
    void videoResolution() {
        QFETCH(QString, cameraType);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, valid);
        TestEnv env;
        const ProjectVideoChecks checks("p", cameraType, 2);
        QCOMPARE(checks.isValidResolution(w, h), valid);
        QCOMPARE(bool(checks.cameraModel()), cameraType != "Generic");
    }

    // The camera-number rule applies only with a known number of cameras.
    void videoCameraNumber_data() {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("error");
        QTest::addRow("in range") << 2 << "t_cam02.mp4" << int(ParsingError::NoError);
        QTest::addRow("above") << 2 << "t_cam03.mp4" << int(ParsingError::CameraIdInvalid);
        QTest::addRow("no rule") << -1 << "t_cam09.mp4" << int(ParsingError::NoError);
        QTest::addRow("no camera in the name") << 2 << "take.mp4" << int(ParsingError::CameraIdNotFound);
        // Here -1 leaves the error code open: the file must be refused with some message,
        // whichever code it gets.
        QTest::addRow("not a video") << 2 << "t_cam01.mp4=not a video" << -1;
    }
    void videoCameraNumber() {
        QFETCH(int, cameras);
        QFETCH(QString, fileName);
        QFETCH(int, error);
        TestEnv env;
        // The same "name=content" form as in layOut(), except that a name alone makes a real video
        // here instead of a "{}" file.
        const qsizetype eq = fileName.indexOf('=');
        const QString path = env.path("in/" + fileName.left(eq));
        if (eq < 0)
            QVERIFY(writeVideo(path));
        else
            QVERIFY(writeTextFile(path, fileName.mid(eq + 1).toUtf8()));
        const ParsedVideoMeta meta = ProjectVideoChecks("p", "Generic", cameras).parse(path);
        if (error >= 0)
            QCOMPARE(int(meta.errorCode), error);
        else
            QVERIFY(!meta.isValid() && !meta.errorMsg.isEmpty());
        // The static shortcut must come to the same verdict as an object built with the same
        // camera type and count.
        QCOMPARE(int(ProjectVideoChecks::parseFor(path, "Generic", cameras).errorCode), int(meta.errorCode));
    }

    void trackingDataWithoutRun() {
        const ProjectVideoChecks checks("p", "Generic", 2);
        // A null pointer is an accepted argument and means that there is no valid data.
        QVERIFY(!checks.hasValidTrackingData(nullptr));
    }
};

// No GUI application is created, but a core one is, and its event loop is what the signal waits
// above depend on.
QTEST_GUILESS_MAIN(TestProjectParts)
#include "tst_project_parts.moc"
