// Take and project locks between real processes: a child holds the lock, the holder is named, and the
// system frees the lock when the child dies however it dies. Also the project file written by two
// writers that each change their own keys, and a calibration made by another process becoming active.
#include "../projects/ProjectFixture.h"
#include "FileLock.h"
#include "McCalibSet.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "SharedProjectFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>

using vorn::FileLock;
using vorn::LockHolder;
using vorn::test::TestEnv;

namespace {

// A child that holds the lock until it is told to go or is killed.
struct Holder {
    QProcess proc;
    bool start(const QString& lockPath) {
        proc.start(vorn::test::binPath("lock_holder"), {lockPath});
        if (!proc.waitForStarted(10000))
            return false;
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(30000))
                return false;
        return proc.readLine().trimmed() == "locked";
    }
    ~Holder() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }
};

} // namespace

class TestFileLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void childHoldsAndDeathReleases_data() {
        QTest::addColumn<bool>("crash");
        QTest::addRow("orderly end") << false;
        QTest::addRow("killed") << true;
    }
    void childHoldsAndDeathReleases() {
        QFETCH(bool, crash);
        TestEnv env;
        const QString path = env.path("take/.take.lock");
        QVERIFY(QDir().mkpath(env.path("take")));
        QVERIFY(!FileLock::holderOf(path)); // no file yet: nobody
        Holder child;
        QVERIFY(child.start(path));

        const std::optional<LockHolder> seen = FileLock::holderOf(path);
        QVERIFY(seen);
        QCOMPARE(seen->pid, qint64(child.proc.processId()));
        QCOMPARE(seen->host, QSysInfo::machineHostName());
        QVERIFY(!seen->isThisProcess());
        QCOMPARE(
            seen->describe(),
            QStringLiteral("process %1 on %2").arg(child.proc.processId()).arg(QSysInfo::machineHostName()));
        std::optional<LockHolder> refusedBy;
        QVERIFY(!FileLock::tryLock(path, &refusedBy));
        QVERIFY(refusedBy);
        QCOMPARE(refusedBy->pid, qint64(child.proc.processId()));

        if (crash) {
            child.proc.kill();
        } else {
            child.proc.closeWriteChannel();
        }
        QVERIFY(child.proc.waitForFinished(30000));
        QVERIFY(!FileLock::holderOf(path)); // no stale lock, whatever the file still says
        auto mine = FileLock::tryLock(path);
        QVERIFY(mine);
        QVERIFY(FileLock::holderOf(path)->isThisProcess());
        // Locks belong to open files, not processes: a second taker in this process is refused as well.
        QVERIFY(!FileLock::tryLock(path));
        mine.reset();
        QVERIFY(!FileLock::holderOf(path));
    }

    void lockFileThatIsNoRegularFile() {
        TestEnv env;
        const QString fifo = env.path("fifo.lock");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FileLock::tryLock(fifo)); // and it did not block
        QVERIFY(!FileLock::holderOf(fifo));
        QVERIFY(QFile::link(env.path("elsewhere"), env.path("link.lock")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FileLock::tryLock(env.path("link.lock")));
        QVERIFY(!QFile::exists(env.path("elsewhere"))); // the link was not followed
    }

    void projectLockWaitsForItsHolder() {
        TestEnv env;
        const QString dir = env.path("project");
        QVERIFY(QDir().mkpath(dir + "/.meta"));
        Holder child;
        QVERIFY(child.start(FileLock::projectLockPath(dir)));
        McProjectData data;
        data.projectId = data.projectName = "P";
        McProjectData base = data;
        try {
            vorn::projectfile::saveShared(data, base, dir);
            QFAIL("saved while another process held the project lock");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains(QString::number(child.proc.processId())), e.what());
        }
        QVERIFY(!QFile::exists(getMetaFilePath(dir)));
    }

    void writersChangeOnlyTheirOwnKeys() {
        TestEnv env;
        const QString dir = env.path("project");
        McProjectData start;
        start.projectId = start.projectName = "P";
        start.activeCalibName = "calib_1";
        start.lastUsedTime = "2020-01-01T00:00:00.000000";
        saveMeta(start, dir);

        // Two writers that both read the same file: a farm job sets the calibration, the window its time.
        McProjectData jobBase = start, windowBase = start;
        McProjectData job = start, window = start;
        job.activeCalibName = "calib_2";
        vorn::projectfile::saveShared(job, jobBase, dir);
        window.lastUsedTime = "2021-02-02T00:00:00.000000";
        vorn::projectfile::saveShared(window, windowBase, dir);
        auto disk = loadMeta(dir);
        QVERIFY(disk);
        QCOMPARE(disk->activeCalibName, QString("calib_2")); // the window did not write its stale value
        QCOMPARE(disk->lastUsedTime, QString("2021-02-02T00:00:00.000000"));
        // The window's later saves still leave the job's key alone.
        vorn::projectfile::saveShared(window, windowBase, dir);
        QCOMPARE(loadMeta(dir)->activeCalibName, QString("calib_2"));

        // A file that does not load is never written over.
        QVERIFY(vorn::test::writeTextFile(getMetaFilePath(dir), "{ not json"));
        window.lastUsedTime = "2022-03-03T00:00:00.000000";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, vorn::projectfile::saveShared(window, windowBase, dir));
        QCOMPARE(vorn::test::readFile(getMetaFilePath(dir)), QByteArray("{ not json"));
    }

    void calibrationMadeElsewhereBecomesActive() {
        TestEnv env;
        McProjectManager* manager = McProjectManager::Instance();
        const QString dir = env.path("vornia/projects/P");
        McProjectData data;
        data.projectId = data.projectName = "P";
        data.cameraNumber = 2;
        saveMeta(data, dir);
        auto* window = new McProject(data, dir);
        McContext::Instance()->updateActiveProject(window);
        QSignalSpy active(manager, &McProjectManager::activeCalibrationChanged);

        {
            // Another process stores a calibration and makes it active.
            McProject farm(*loadMeta(dir), dir);
            McCalibSet* set = vorn::test::calibSet({"cam01", "cam02"}, true, &farm);
            QVERIFY(vorn::test::writeTextFile(env.path("run/calib_quality/q.txt"), "q"));
            set->setFolder(env.path("run"));
            set->save();
            const QString id = farm.addCalibrationFromFolder(env.path("run"), set);
            farm.addNewCalibration(set);
            QCOMPARE(id, QString("calib_1"));
        }
        QVERIFY(!window->getActiveCalibration());
        manager->checkSharedState();
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.first().first().toString(), QString("calib_1"));
        QVERIFY(window->getActiveCalibration());
        QCOMPARE(window->getActiveCalibration()->getCalibrationId(), QString("calib_1"));
        manager->checkSharedState(); // nothing new: no second report
        QCOMPARE(active.size(), 1);
        McContext::Instance()->updateActiveProject(nullptr);
        delete window;
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "tst_file_lock.moc"
