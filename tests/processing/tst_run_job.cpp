// The job body of a local run on the thread pool, with the stand-in engine: a calibration run set up by
// run preparation, its statuses, the one message per tick, an abort while the engine works (engine and
// worker gone afterwards), and an engine failure.

#include "EngineLauncher.h"
#include "EngineSettingsGen.h"
#include "McTakeRunJob.h"
#include "RunFolderPrep.h"
#include "RunProgress.h"
#include "StandinEngine.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

#include <signal.h>

using namespace vorn::test;
using namespace vorn::processing;

namespace {

// One status signal of the job, without the take id, since only one job runs at a time here.
struct Status {
    QString status;
    int progress;
    QString msg;
};

// Reads the state letter from the process's stat line, which looks like "812 (python3) S 640". The
// name in brackets may hold spaces or brackets itself, so the search is for the last ")", here at
// 12, and the letter stands two places on, at 14. A zombie, "Z", counts as gone: it runs no code
// and only waits to be collected by its parent. With no bracket found the process counts as gone
// too.
bool alive(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// A calibration job whose set-up is run preparation on three small videos.
class CalibTestJob : public McTakeRunJob {
public:
    CalibTestJob(const QString& runDir, const QString& srcDir, const QString& root)
        : McTakeRunJob("take_1", "Extrinsic", runDir)
        , m_srcDir(srcDir)
        , m_root(root) {}

    // The times are written by the job's body and read by the test, possibly on different threads,
    // hence the lock and the copy.
    QString startTime() {
        std::lock_guard l(m_mutex);
        return m_start;
    }
    QString endTime() {
        std::lock_guard l(m_mutex);
        return m_end;
    }

protected:
    // Does what a real calibration job needs before its engine starts: write videos, fill the run
    // folder, generate the settings. The folder has to come before the settings, which are written
    // into it.
    vorn::formats::YamlDocument setUpJob() override {
        RunVideoMap videos;
        for (int c = 1; c <= 3; ++c) {
            const QString id = QStringLiteral("cam%1").arg(c);
            VideoParams p;
            p.fps = 10;
            p.frames = 20;
            writeVideo(m_srcDir + "/" + id + ".mp4", p);
            videos[id] = RunVideo{m_srcDir + "/" + id + ".mp4", QSize(p.width, p.height)};
        }
        prepareCalibRunFolder(getRunDir(), videos);
        CameraModel model;
        // Row by row a 3 x 3 camera matrix: focal length 80 in both directions and the centre at
        // 32, 24.
        model.intrinsic = {80, 0, 32, 0, 80, 24, 0, 0, 1};
        McExtrinsicSettingsData s;
        s.isSyncVideoWithClaps = false;
        // Matches the videos above: 20 frames at 10 a second last 2.0 seconds.
        s.actionEndTimeSeconds = 2.0;
        generateCalibSettings({"cam1", "cam2", "cam3"}, s, "webcam_1080p", &model, "normal",
                              binPath("settings/settings_extrinsic.yaml"), getSettingsPath(),
                              RunDirPlaceholder, getRunDir());
        // Loaded back from the written file, so the job works with the same content that the
        // engine will read.
        return vorn::formats::YamlDocument::load(getSettingsPath().toStdString(),
                                                 vorn::formats::FileKind::EngineSettings);
    }
    // The progress at which the set-up ends and the engine's share begins; completes() passes the
    // same 10 to opsProgress().
    int progressBase() const override { return 10; }
    void storeStartTime(const QString& t) override {
        std::lock_guard l(m_mutex);
        m_start = t;
    }
    void storeEndTime(const QString& t) override {
        std::lock_guard l(m_mutex);
        m_end = t;
    }
    // Takes the ordinary arguments and changes only the paths, so the rest of the command line is
    // the one that real runs use.
    EngineProcessArgs engineArgs() const override {
        EngineProcessArgs a = McTakeRunJob::engineArgs();
        a.python = m_root + "/python/bin/python3";
        a.errorTables = binPath("engine/ops_error_tables.json");
        a.logSettings = binPath("settings/pipeline_log_settings.yaml");
        return a;
    }

private:
    QString m_srcDir, m_root;
    // Guards only the two times below; the paths are set in the constructor and not changed
    // afterwards.
    std::mutex m_mutex;
    QString m_start, m_end;
};

} // namespace

// Runs jobs directly, without a manager or a queue. Tests that steer the engine by environment
// variables set them before the job and unset them after it, because they hold for the whole
// process.
class TestRunJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void completes();
    void abortWhileRunning();
    void engineFailure();
    void engineKilled();

private:
    std::unique_ptr<CalibTestJob> job(const QString& name);
    QList<Status> collect(McTakeRunJob* job, std::function<void(const QList<Status>&)> onStatus = {});

    TestEnv m_env;
    QString m_root;
};

void TestRunJob::initTestCase() {
    QVERIFY(m_env.isValid());
    QString why;
    m_root = installStandinEngine(m_env, &why);
    QVERIFY2(!m_root.isEmpty(), qPrintable(why));
    qputenv("VORN_STANDIN_WORKER_SECONDS", "120");
}

// The name gives the job its own run and source folders. The short tick keeps the tests quick, as
// the job takes one engine message per tick.
std::unique_ptr<CalibTestJob> TestRunJob::job(const QString& name) {
    auto j = std::make_unique<CalibTestJob>(m_env.path("runs/" + name), m_env.path("src/" + name), m_root);
    j->setTickIntervalMs(20);
    return j;
}

// Runs the job to its end and returns its statuses in order. The optional callback is called after
// each new status with the list so far, which lets a test act in the middle of a run; the list it
// gets is never empty.
QList<Status> TestRunJob::collect(McTakeRunJob* job, std::function<void(const QList<Status>&)> onStatus) {
    QList<Status> statuses;
    // Using the test object as context brings the handler to the test's thread, so the list needs
    // no lock.
    connect(job, &McTakeRunJob::runStatusChanged, this,
            [&](const QString&, const QString& s, int p, const QString& m) {
                statuses << Status{s, p, m};
                if (onStatus)
                    onStatus(statuses);
            });
    // Made before the start, so that the end of a very quick job is not missed.
    QSignalSpy finished(job, &McTakeRunJob::jobFinished);
    job->start_run();
    // Only a warning: the statuses go back as they are, and the caller's check of the last one
    // reports the failure.
    if (!finished.wait(240000))
        qWarning("the job did not finish");
    return statuses;
}

void TestRunJob::completes() {
    auto j = job("complete");
    const QList<Status> s = collect(j.get());
    QVERIFY(s.size() >= 4);
    // The first three statuses belong to the set-up, with fixed values up to the base of 10. The
    // engine's messages begin at index 3.
    QCOMPARE(s[0].progress, 1);
    QCOMPARE(s[1].progress, 5);
    QCOMPARE(s[2].progress, 10);
    QCOMPARE(s.last().status, QString("Completed"));
    QCOMPARE(s.last().progress, 100);
    // The operations are read from the settings that the run used, so the expected progress
    // follows the template and no list is repeated here.
    const QStringList ops = switchedOnOps(vorn::formats::YamlDocument::load(
        j->getSettingsPath().toStdString(), vorn::formats::FileKind::EngineSettings));
    int engineMessages = 1; // the final one
    // Leaves out the three set-up statuses and the final one. With 6 statuses it looks at 3 and 4,
    // and engineMessages ends at 3.
    for (int i = 3; i + 1 < s.size(); ++i) {
        QCOMPARE(s[i].status, QString("Running"));
        // What follows "Running " is the name of the operation, from which the expected progress
        // is worked out.
        const QString op = s[i].msg.mid(QString("Running ").size());
        QCOMPARE(s[i].progress, vorn::processing::opsProgress(ops, op, 10));
        ++engineMessages;
    }
    // The stand-in sends its messages within a fraction of a second; the job still took one per tick.
    QVERIFY2(j->tickCount() >= engineMessages, qPrintable(QString("%1 ticks").arg(j->tickCount())));
    QVERIFY(!j->startTime().isEmpty() && !j->endTime().isEmpty());
    QVERIFY(QFileInfo::exists(j->getRunDir() + "/calib/cam1.pkl"));
    // The engine has ended before the job read its last message: its worker is still ended.
    const qint64 worker =
        QString::fromUtf8(readFile(j->getRunDir() + "/log/mocap-nogui.pid")).trimmed().toLongLong();
    // The conversion gives 0 for an empty or unreadable file, so this also shows that the pid was
    // written.
    QVERIFY(worker > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!alive(worker), 30000);
}

void TestRunJob::abortWhileRunning() {
    qputenv("VORN_STANDIN_ENGINE_DELAY_MS", "3000");
    auto j = job("abort");
    McTakeRunJob* raw = j.get();
    const QString pidFile = j->getRunDir() + "/log/mocap-nogui.pid";
    // Also serves as a flag: once a pid has been read, later statuses do not ask for the abort
    // again.
    qint64 worker = 0;
    // Abort once the engine reports its first operation (and its worker is up).
    const QList<Status> s = collect(raw, [&](const QList<Status>& got) {
        if (got.last().msg.startsWith("Running Ops") && worker == 0) {
            worker = QString::fromUtf8(readFile(pidFile)).trimmed().toLongLong();
            // Called from inside the status handler, while the job is under way and its engine
            // still has operations to do.
            raw->requestAbort();
        }
    });
    qunsetenv("VORN_STANDIN_ENGINE_DELAY_MS");
    QCOMPARE(s.last().status, QString("Aborted"));
    QCOMPARE(s.last().msg, QString("Job aborted by user"));
    // An aborted job also ends at 100, as a failed one does. Progress alone does not tell success;
    // the status text does.
    QCOMPARE(s.last().progress, 100);
    QVERIFY2(worker > 0, "no worker pid");
    QTRY_VERIFY_WITH_TIMEOUT(!alive(worker), 30000);
}

void TestRunJob::engineFailure() {
    qputenv("VORN_STANDIN_ENGINE_FAIL_AT", "OpsCalibrate");
    auto j = job("fail");
    const QList<Status> s = collect(j.get());
    qunsetenv("VORN_STANDIN_ENGINE_FAIL_AT");
    QCOMPARE(s.last().status, QString("Failed"));
    QCOMPARE(s.last().progress, 100);
    QVERIFY(!s.last().msg.isEmpty());
    // The end time is stored for failed runs as well, not only for completed ones.
    QVERIFY(!j->endTime().isEmpty());
}

// An engine that dies without a final report: once the stream has ended and every message is taken,
// the run fails instead of waiting for ever.
void TestRunJob::engineKilled() {
    qputenv("VORN_STANDIN_ENGINE_DELAY_MS", "3000");
    auto j = job("killed");
    const QString pidFile = j->getRunDir() + "/log/mocap-nogui.pid";
    bool killed = false;
    const QList<Status> s = collect(j.get(), [&](const QList<Status>& got) {
        if (got.last().msg.startsWith("Running Ops") && !killed) {
            // The worker's parent is the engine process.
            const qint64 worker = QString::fromUtf8(readFile(pidFile)).trimmed().toLongLong();
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(worker));
            // After the last ")" and a space come the state and the parent's pid: from "S 640 ..."
            // the split gives "S" and "640", and entry 1 is the parent.
            const qint64 engine = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
            // Must hold before the kill: 0 and negative numbers address groups of processes and 1
            // is the system's first process.
            QVERIFY(engine > 1);
            // SIGKILL cannot be caught, so the engine has no chance to send a final message.
            killed = ::kill(pid_t(engine), SIGKILL) == 0;
        }
    });
    qunsetenv("VORN_STANDIN_ENGINE_DELAY_MS");
    QVERIFY(killed);
    // The killed engine's orphaned worker goes too.
    const qint64 worker = QString::fromUtf8(readFile(pidFile)).trimmed().toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(!alive(worker), 30000);
    QCOMPARE(s.last().status, QString("Failed"));
    // The text is the job's own, as the engine left none. It is set apart from an abort, which has
    // its own status and message.
    QCOMPARE(s.last().msg, QString("The processing engine stopped unexpectedly"));
}

QTEST_GUILESS_MAIN(TestRunJob)
#include "tst_run_job.moc"
