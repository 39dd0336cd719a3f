// The local runs manager in a project: the queue's pick order and one job at a time (with jobs held at
// their set-up until the test lets them go), aborts, the restore on reopening, the service state from
// the real generator manager, and whole runs of a calibration take and an action take with the
// stand-in engine through the runs front and the project manager.

#include "../projects/ProjectFixture.h"
#include "BaseRunData.h"
#include "CameraModels.h"
#include "McContext.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeRunLocalJobs.h"
#include "McTakeRunsLocalManager.h"
#include "McTakeRunsManager.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "RunErrors.h"
#include "StandinEngine.h"
#include "TrtGenManager.h"
#include "VideoFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace vorn::test;

namespace {

// Holds jobs at their set-up until the test releases them (ending them "Failed"), or aborts them.
struct Gate {
    // Guards both sets: the test thread inserts ids while a held job reads them from a thread of
    // the pool.
    std::mutex m;
    std::condition_variable cv;
    // An id stays in its set until init() clears it, so a release that comes before the job
    // reaches its wait is not lost.
    std::set<QString> released, aborted;
    // Lets the job of one take leave its wait. With abort true the id goes into the aborted set
    // and the job ends as aborted by the user, otherwise it ends as failed.
    void release(const QString& id, bool abort = false) {
        std::lock_guard l(m);
        (abort ? aborted : released).insert(id);
        // Wakes whichever jobs are waiting, since they share one condition variable; a job whose
        // id is in neither set goes back to sleep.
        cv.notify_all();
    }
};

// A job that never gets past its set-up, because setUpJob() has no path that returns. The queue,
// abort and status handling can therefore be tested with no engine process and with the test
// deciding when a job ends.
class GateJob : public McTakeRunJob {
public:
    // The run folder is passed as an empty string: the job throws before it has anything to write
    // there.
    GateJob(McTake* take, Gate& gate)
        : McTakeRunJob(take->getTakeId(), take->getTakeType(), QString())
        , m_gate(gate) {}

protected:
    // Blocks the thread that runs the job until the test names this take in the gate, then leaves
    // by an exception. The kind of exception decides the final status: McAbortJobException gives
    // "Aborted", the runtime_error gives "Failed".
    vorn::formats::YamlDocument setUpJob() override {
        std::unique_lock l(m_gate.m);
        // The condition looks at the take's own id, so a spurious wake-up or the release of
        // another take does not end this job.
        m_gate.cv.wait(
            l, [&] { return m_gate.released.count(getTakeId()) || m_gate.aborted.count(getTakeId()); });
        // Checked before the plain release, so a take whose id is in both sets counts as aborted.
        if (m_gate.aborted.count(getTakeId()))
            throw McAbortJobException();
        throw std::runtime_error("held by the test");
    }
    int progressBase() const override { return 20; }

private:
    // Only a reference: the gate must outlive the job. It belongs to the test object, and
    // cleanup() waits for the thread pool to empty after each test.
    Gate& m_gate;
};

// One emission of takeRunStatusChanged, stored in the order of arrival so that tests can search
// the history or look at the last entry.
struct Status {
    QString takeId, status;
    int progress;
    QString msg;
};

// The manager behind the runs front, which the tests share through the instance. The cast gives
// null for another type of manager, and callers use the result unchecked. What one test sets on
// it, such as the job factory, stays until it is replaced, so init() sets the factory again for
// each test.
McTakeRunsLocalManager* localManager() {
    return qobject_cast<McTakeRunsLocalManager*>(McTakeRunsManager::Instance()->localManager());
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each data row, so a row
// of pickOrder() also gets a project of its own. The members below belong to the one test object
// and must be reset by hand between tests.
class TestLocalRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pickOrder_data();
    void pickOrder();
    void abortQueuedAndRunning();
    void processingARunningTakeKeepsItsRun();
    void reopenShowsAborted();
    void serviceStateFollowsGenerator();
    void calibrationThenAction();

private:
    McTake* newTake(const QString& type, bool createsProfile = false);
    QStringList importVideos(McTake* take, const QStringList& names);
    bool waitForStatus(const QString& takeId, const QString& status, int timeoutMs);

    // Held by pointer because it may only be built once initTestCase() has set the organisation
    // and application names.
    std::unique_ptr<TestEnv> m_env;
    QString m_root;
    std::unique_ptr<McProject> m_project;
    std::unique_ptr<McProjectManager> m_manager;
    Gate m_gate;
    // Names of the takes in the order in which the manager asked the factory for a job, which is
    // the order in which takes were picked.
    QStringList m_started;
    QList<Status> m_statuses;
    // Kept so that cleanup() can cut the connection. Its receiver is the test object, which lives
    // through all the tests; without the cut a later test would record each status more than once.
    QMetaObject::Connection m_statusConn;
};

void TestLocalRuns::initTestCase() {
    // The engines' folder lies beside the application's data folder.
    QCoreApplication::setOrganizationName("Vornia");
    // The standard data paths of Qt are built from these two names, so both are set before any
    // path is asked for.
    QCoreApplication::setApplicationName("Vornia");
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->isValid());
    QString why;
    // An empty result means that the installation did not work; the reason is then in why and goes
    // into the failure message.
    m_root = installStandinEngine(*m_env, &why);
    QVERIFY2(!m_root.isEmpty(), qPrintable(why));
    qputenv("VORN_STANDIN_WORKER_SECONDS", "120");
    // The test mode of the standard paths moves the application's data folder; the generator follows.
    qputenv("VORN_STANDIN_MODELS_DIR", vorn::getEngineModelsDir().toUtf8());
    CameraModels::Instance();
}

// Builds a fresh project, makes it the active one, empties the records and the gate, and only then
// installs the gate-held job factory and starts recording statuses. A test that wants real jobs
// replaces the factory itself.
void TestLocalRuns::init() {
    // Counts through the whole program run, giving project_1, project_2 and so on, so that no test
    // finds the files of an earlier one.
    static int n = 0;
    const QString id = QStringLiteral("project_%1").arg(++n);
    m_project = makeProject(id, 2, "webcam_720p");
    m_manager = std::make_unique<McProjectManager>();
    m_manager->initialize();
    // The context gets a bare pointer while the project stays owned by m_project. Whoever replaces
    // or resets m_project has to take the pointer out of the context first.
    McContext::Instance()->updateActiveProject(m_project.get());
    m_started.clear();
    m_statuses.clear();
    {
        // Ids left over from an earlier test are dropped; one that came up again would let its job
        // run straight through the gate.
        std::lock_guard l(m_gate.m);
        m_gate.released.clear();
        m_gate.aborted.clear();
    }
    // The lambda notes the take before the job exists, so m_started grows at the moment of the
    // pick and not when the job reaches its set-up.
    localManager()->setJobFactory([this](McTake* take, McProject*) -> McTakeRunJob* {
        m_started << take->getTakeName();
        return new GateJob(take, m_gate);
    });
    // With the test object as context, Qt runs the lambda in that object's thread, even for a
    // signal sent from another one. That is why m_statuses needs no lock.
    m_statusConn = connect(McTakeRunsManager::Instance(), &McTakeRunsManager::takeRunStatusChanged, this,
                           [this](const QString& id, const QString& s, int p, const QString& m) {
                               m_statuses << Status{id, s, p, m};
                           });
}

// Ends whatever the test left running and takes the project down. The order matters: jobs must be
// gone before the project is, and the context must let go of the project before it is deleted.
void TestLocalRuns::cleanup() {
    // First of all, so that the aborts below add nothing to the records.
    disconnect(m_statusConn);
    // Not enough by itself to end a held job: its wait looks only at the gate's sets, so the gate
    // is opened next.
    localManager()->abortAllTakes();
    {
        std::lock_guard l(m_gate.m);
        // Takes in every take of the project and not just the running one, so that a job which
        // still starts now also leaves its wait at once.
        for (const QString& id : m_project->getTakeIds())
            m_gate.aborted.insert(id);
        m_gate.cv.notify_all();
    }
    // Waits with the event loop running, since the manager may learn of the end of a job through
    // signals queued to this thread. A plain blocking wait would hold those signals back.
    QTRY_VERIFY_WITH_TIMEOUT(localManager()->getRunningTakeIds().isEmpty(), 60000);
    // The manager can drop a job from its list a moment before the pool thread has left the job's
    // code, and that code still uses the gate.
    QThreadPool::globalInstance()->waitForDone();
    McContext::Instance()->updateActiveProject(nullptr);
    m_manager.reset();
    m_project.reset();
}

// Makes a take whose name is the first letter of its type in lower case plus the number of takes
// so far: with no takes yet "Extrinsic" becomes e0, and an "Action" after it a1. The growing
// number keeps the names different, which pickOrder() needs to tell takes apart.
McTake* TestLocalRuns::newTake(const QString& type, bool createsProfile) {
    McTake* take =
        m_project->createTake(type, type.left(1).toLower() + QString::number(m_project->getNumTakes()));
    // The link to a profile is what turns a plain action take into one that creates an actor
    // profile, and so moves it forward in the queue.
    if (createsProfile)
        take->getSettingsAction()->setLinkedActorProfileId("1");
    return take;
}

// Runs the event loop until the status has been recorded for the take, or gives false at the
// timeout. It searches the whole history, so a status that came earlier counts at once; to wait
// for a second run, m_statuses has to be cleared first.
bool TestLocalRuns::waitForStatus(const QString& takeId, const QString& status, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            for (const Status& s : m_statuses)
                if (s.takeId == takeId && s.status == status)
                    return true;
            return false;
        },
        timeoutMs);
}

void TestLocalRuns::pickOrder_data() {
    // Takes: c (calibration), a and b (action), p (action creating an actor profile). Steps: "q:x,y"
    // queues the takes in one call; "end" lets the running job end and the next start.
    QTest::addColumn<QStringList>("steps");
    // The keys in the order in which their jobs must start. A row has one "end" for each start, so
    // at its end nothing is left running.
    QTest::addColumn<QStringList>("starts");
    // The calibration comes while a already runs. It does not push the running job aside and
    // starts after the first "end".
    QTest::addRow("action, then calibration in a later call")
        << QStringList{"q:a", "q:c", "end", "end"} << QStringList{"a", "c"};
    // Here nothing runs yet when both arrive, so the order within the call does not count and the
    // calibration goes first.
    QTest::addRow("both in one call, action first")
        << QStringList{"q:a,c", "end", "end"} << QStringList{"c", "a"};
    // With c running, a is queued before p. The first "end" still starts p, because creating a
    // profile ranks above a plain action; the second one starts a.
    QTest::addRow("profile-creating action queued later")
        << QStringList{"q:c", "q:a", "q:p", "end", "end", "end"} << QStringList{"c", "p", "a"};
    // Take a is created before b but queued after it, so this row tells the queued time from the
    // order of creation or of names.
    QTest::addRow("plain actions by queued time")
        << QStringList{"q:c", "q:b", "q:a", "end", "end", "end"} << QStringList{"c", "b", "a"};
}

// Plays the steps of a row against the real manager with gate-held jobs and compares the order of
// the starts at the end.
void TestLocalRuns::pickOrder() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, starts);
    // The entries are made from left to right, which gives the takes the names e0, a1, a2 and a3.
    QMap<QString, McTake*> takes{{"c", newTake("Extrinsic")},
                                 {"a", newTake("Action")},
                                 {"b", newTake("Action")},
                                 {"p", newTake("Action", true)}};
    // The way back from a take's name to the key used in the rows, since m_started holds names.
    QMap<QString, QString> nameOf;
    for (auto it = takes.begin(); it != takes.end(); ++it)
        nameOf[it.value()->getTakeName()] = it.key();
    // Reads m_started anew at each call, so it can be used both during the steps and for the final
    // comparison.
    auto startedKeys = [&] {
        QStringList out;
        for (const QString& name : m_started)
            out << nameOf.value(name);
        return out;
    };
    for (const QString& step : steps) {
        if (step.startsWith("q:")) {
            QList<McTake*> batch;
            // Cuts off the "q:" and splits the rest: "q:a,c" gives one batch of a and c, in that
            // order.
            for (const QString& k : step.mid(2).split(','))
                batch << takes[k];
            localManager()->processTakes(batch);
            // Queued times are the clock's milliseconds: the next call must come at a later one.
            const qint64 queuedAt = QDateTime::currentMSecsSinceEpoch();
            QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > queuedAt);
        } else {
            // Read before the release, so that the check below can see whether exactly one more
            // job has started.
            const int before = m_started.size();
            // With one job at a time, the take that started last is the one that is running.
            McTake* running = takes[startedKeys().last()];
            m_gate.release(running->getTakeId());
            QVERIFY(waitForStatus(running->getTakeId(), "Failed", 30000));
            // The next job (if any) has started by the time the failure was handled.
            QVERIFY(m_started.size() == before + 1 || m_project->getTakesByStatus("Queued").isEmpty());
        }
        // Never more than one job.
        QVERIFY(localManager()->getRunningTakeIds().size() <= 1);
    }
    QCOMPARE(startedKeys(), starts);
}

// The two kinds of abort: a queued take is finished with at once, while a running one is reported
// as aborted at once and then a second time when its job has really stopped.
void TestLocalRuns::abortQueuedAndRunning() {
    McTake* calib = newTake("Extrinsic");
    McTake* action = newTake("Action");
    localManager()->processTakes({calib, action});
    // Compared with no wait in between: processTakes() starts the first job before it returns.
    QCOMPARE(m_started, QStringList{calib->getTakeName()});
    QVERIFY(localManager()->hasActiveTakes());

    McTakeRunsManager::Instance()->abortTakeRun(action->getTakeId());
    QCOMPARE(action->getRunStatus(), QString("Aborted"));
    QCOMPARE(m_statuses.last().msg, QString("Job is not running"));

    McTakeRunsManager::Instance()->abortTakeRun(calib->getTakeId());
    // At once, while the job still has to stop.
    QCOMPARE(m_statuses.last().takeId, calib->getTakeId());
    QCOMPARE(m_statuses.last().status, QString("Aborted"));
    QCOMPARE(m_statuses.last().msg, QString("Job is not running"));
    // The status is already "Aborted", yet the job still counts as running. Code that needs the
    // job gone must ask isJobRunning() and not the status.
    QVERIFY(localManager()->isJobRunning(calib->getTakeId()));
    // Stands for the moment at which the job notices the abort; until the gate opens it is held
    // inside its set-up.
    m_gate.release(calib->getTakeId(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!localManager()->isJobRunning(calib->getTakeId()), 30000);
    QCOMPARE(m_statuses.last().status, QString("Aborted"));
    // The second report replaces the message of the first, so the text tells which of the two
    // stages was reached last.
    QCOMPARE(m_statuses.last().msg, QString("Job aborted by user"));
    // The aborted queued take did not start afterwards.
    QCOMPARE(m_started, QStringList{calib->getTakeName()});
    QVERIFY(!localManager()->hasActiveTakes());
}

// A take that runs or waits keeps its run record; a new run right after the last one never reuses
// that one's folder, even within the same second.
void TestLocalRuns::processingARunningTakeKeepsItsRun() {
    McTake* calib = newTake("Extrinsic");
    McTake* action = newTake("Action");
    localManager()->processTakes({calib, action});
    const QString calibRun = calib->runData()->getRunId();
    const QString actionRun = action->runData()->getRunId();
    // Set up just before the second call, whose two refusals are looked for in it.
    LogCapture log;
    // Handing in the same takes again must be refused for both, the running one and the waiting
    // one. Otherwise a new run record would take the place of the one the job is working with.
    localManager()->processTakes({calib, action});
    QCOMPARE(calib->runData()->getRunId(), calibRun);
    QCOMPARE(action->runData()->getRunId(), actionRun);
    QVERIFY(localManager()->isJobRunning(calib->getTakeId()));
    QCOMPARE(action->getRunStatus(), QString("Queued"));
    QVERIFY(log.contains("Take " + calib->getTakeId() + " is already running"));
    QVERIFY(log.contains("Take " + action->getTakeId() + " is already in queue"));
    QCOMPARE(m_started, QStringList{calib->getTakeName()});

    m_gate.release(calib->getTakeId());
    QVERIFY(waitForStatus(calib->getTakeId(), "Failed", 30000));
    // Run folders of this second and the next two are taken (the held job made none).
    QStringList taken;
    const QDateTime now = QDateTime::currentDateTime();
    // If the clock shows 12:00:05, the folders ending in 120005, 120006 and 120007 now exist. A
    // new run that simply took the present second would land in one of them, even if this test is
    // a little slow.
    for (int sec = 0; sec < 3; ++sec) {
        taken << "run_" + now.addSecs(sec).toString("yyyyMMddHHmmss");
        QVERIFY(QDir().mkpath(
            vorn::paths::takeLocalRunDir(m_project->getProjectId(), calib->getTakeId(), taken.last())));
    }
    localManager()->processTakes({calib});
    const QString next = calib->runData()->getRunId();
    // The first run's id is compared separately, because its job made no folder and the id need
    // not be among the taken ones.
    QVERIFY2(!taken.contains(next) && next != calibRun, qPrintable(next));
    // The capital letters serve only for their length: "run_" and fourteen characters make 18, so
    // an id made unique by a suffix would fail here.
    QVERIFY(next.startsWith("run_") && next.size() == QString("run_YYYYMMDDHHMMSS").size());
}

// Writes a running, a queued and a completed state straight into the run data, without any job,
// which is what a project looks like when the application ended in mid-run.
void TestLocalRuns::reopenShowsAborted() {
    McTake* running = newTake("Action");
    McTake* queued = newTake("Action");
    McTake* done = newTake("Action");
    running->run()->initRunData("ACTION_LOCAL");
    running->runData()->updateStatusProgress("Running", 40, "Running OpsZoroz");
    queued->run()->initRunData("ACTION_LOCAL");
    queued->runData()->setStatus("Queued");
    done->run()->initRunData("ACTION_LOCAL");
    done->runData()->updateStatusProgress("Completed", 100, "");
    const QString projectId = m_project->getProjectId();
    // Copied as text because the take pointers die with the old project a few lines below.
    const QString runningId = running->getTakeId(), queuedId = queued->getTakeId(),
                  doneId = done->getTakeId();

    // The next start opens the project from its files.
    McContext::Instance()->updateActiveProject(nullptr);
    // The new project is read from the files while the old object still exists; the assignment
    // then deletes the old one. Pointers to its takes are invalid from here on.
    m_project = reopen(projectId);
    QVERIFY(m_project);
    m_project->initialize();
    McContext::Instance()->updateActiveProject(m_project.get());
    // Comes after the project has been made active, as the front works on the active project.
    McTakeRunsManager::Instance()->onInitActiveProject();
    for (McTake* take : {m_project->getTake(runningId), m_project->getTake(queuedId)}) {
        QVERIFY(take);
        QCOMPARE(take->getRunStatus(), QString("Aborted"));
        QCOMPARE(take->runData()->getProgressMsg(), QString("Aborted"));
    }
    // A finished run must come through the restore untouched; only runs that were under way or
    // waiting are turned into aborted ones.
    QCOMPARE(m_project->getTake(doneId)->getRunStatus(), QString("Completed"));
    // And on disk.
    McContext::Instance()->updateActiveProject(nullptr);
    // Opened a second time without the call to onInitActiveProject(), so that the state is the one
    // read from the files.
    m_project = reopen(projectId);
    m_project->initialize();
    McContext::Instance()->updateActiveProject(m_project.get());
    QCOMPARE(m_project->getTake(runningId)->getRunStatus(), QString("Aborted"));
}

// Takes a generator through a stopped, a failed and a successful run and watches what the manager
// says about the service. Both objects are local, so the shared manager of the other tests is left
// alone.
void TestLocalRuns::serviceStateFollowsGenerator() {
    McTakeRunsLocalManager local;
    TrtGenManager gen;
    local.setModelGenState(&gen);
    local.initialize();
    QVERIFY(!local.getServiceIsAvailable());
    QCOMPARE(local.getWarningMessage(), QString("AI model is not ready"));

    McTake* calib = newTake("Extrinsic");
    // Set before start(), because a child process gets its copy of the environment when it is
    // launched. The same holds for the two later modes.
    qputenv("VORN_STANDIN_GEN_MODE", "hang");
    // The spy must exist before start(), or a signal sent early would be missed.
    QSignalSpy started(&gen, &TrtGenManager::started);
    gen.start();
    QVERIFY(started.wait(30000));
    // While the generation is under way the take itself is not judged yet: the answer is about the
    // model.
    QCOMPARE(local.isTakeValidForProcessing(calib).msg, QString("Checking AI model availability"));
    // One spy serves three runs; wait() returns for the next emission after the call, not for one
    // already counted.
    QSignalSpy finished(&gen, &TrtGenManager::finished);
    gen.stop();
    QVERIFY(finished.wait(30000));

    qputenv("VORN_STANDIN_GEN_MODE", "fail");
    gen.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(!local.getServiceIsAvailable());
    // The text between the two fixed parts comes from the failed generation, so only the beginning
    // and the end are compared.
    QVERIFY2(
        local.getWarningMessage().startsWith("Error: ") &&
            local.getWarningMessage().endsWith(
                "\nSuggestion: Please make sure the Nvidia driver is up to date and your GPU is supported."),
        qPrintable(local.getWarningMessage()));

    qputenv("VORN_STANDIN_GEN_MODE", "ok");
    gen.start();
    QVERIFY(finished.wait(60000));
    // Removed again, since the environment belongs to the whole process and later tests start
    // generators too.
    qunsetenv("VORN_STANDIN_GEN_MODE");
    // The service has to be ready for the next check to mean anything: only then does the answer
    // come from the take, which has no videos at all.
    QVERIFY2(local.getServiceIsAvailable(), qPrintable(local.getWarningMessage()));
    // A calibration take of the wrong number of videos.
    QCOMPARE(local.isTakeValidForProcessing(calib).msg,
             QString("Number of videos in Take does not match the project setting."));
}

// Writes small videos and imports them into the take through the project manager. Gives back the
// failures, so an empty list means success and callers can compare with one.
QStringList TestLocalRuns::importVideos(McTake* take, const QStringList& names) {
    // importTakeVideos() is given paths only; the take it works on is the one loaded here.
    m_manager->loadTake(take->getTakeId());
    QStringList paths;
    for (const QString& name : names) {
        VideoParams v;
        v.width = 1280;
        v.height = 720;
        // At 10 frames a second, 20 frames make a video of two seconds.
        v.fps = 10;
        v.frames = 20;
        const QString path = m_env->path("in/" + name);
        if (!writeVideo(path, v))
            return {"not written: " + name};
        paths << path;
    }
    bool completed = false;
    QStringList failures;
    // Receiver of both connections. It dies when the function returns and the connections die with
    // it, so the lambdas cannot be called later with references to locals that are gone.
    QObject receiver;
    connect(m_manager.get(), &McProjectManager::takeVideoAddFailed, &receiver,
            [&](const QString&, const QString& name, const QString& msg) { failures << name + ": " + msg; });
    connect(m_manager.get(), &McProjectManager::takeVideoAddProgressChanged, &receiver,
            [&](const QString&, const QString& status, int, const QString&) {
                // Once true it stays true, whatever statuses follow.
                completed = completed || status == "COMPLETED";
            });
    m_manager->importTakeVideos(paths);
    // A timeout is reported as one more entry in the list, so the caller sees it in the same way
    // as a failed video.
    if (!QTest::qWaitFor([&] { return completed; }, 60000))
        failures << "import timed out";
    // Lets work that the import still has on the pool end before the caller goes on.
    QThreadPool::globalInstance()->waitForDone();
    return failures;
}

// The whole path with real jobs: generate the model, import videos, calibrate, process the action
// take that waited for the calibration, and then repeat its outputs with a failing engine. The
// parts build on one another and cannot be reordered.
void TestLocalRuns::calibrationThenAction() {
    McTakeRunsLocalManager* local = localManager();
    // Takes the place of the gate-held jobs from init(), so these runs really start the engine.
    local->setJobFactory([](McTake* take, McProject* project) -> McTakeRunJob* {
        // The cast gives both branches a common type; the compiler finds none by itself for
        // pointers to two different derived classes.
        McTakeRunJob* job = take->getTakeType() == "Extrinsic"
                                ? static_cast<McTakeRunJob*>(new McTakeRunCalibJob(take, project))
                                : new McTakeRunActionJob(take, project);
        job->setTickIntervalMs(20);
        return job;
    });
    TrtGenManager gen;
    // The shared manager now points to a local object, which is why the last line of the test sets
    // the pointer back to null.
    local->setModelGenState(&gen);
    local->initialize();
    QSignalSpy genDone(&gen, &TrtGenManager::finished);
    gen.start();
    QVERIFY(genDone.wait(60000));
    QVERIFY(McTakeRunsManager::Instance()->getServiceIsAvailable());

    McTake* calib = newTake("Extrinsic");
    McTake* action = newTake("Action");
    QCOMPARE(importVideos(calib, {"calib_cam01.mp4", "calib_cam02.mp4"}), QStringList());
    QCOMPARE(importVideos(action, {"walk_cam01.mp4", "walk_cam02.mp4"}), QStringList());
    auto* runs = McTakeRunsManager::Instance();
    // The videos are in place, so the missing calibration is the only thing that stops the action
    // take here.
    QCOMPARE(runs->isTakeValidForProcessing(action->getTakeId())["msg"].toString(),
             QString("Process a successful calibration in order to process an action take"));
    QVERIFY(runs->isTakeValidForProcessing(calib->getTakeId())["isValid"].toBool());

    // "Process all Takes": the calibration first, and the action take may wait for it.
    const QVariantList all = runs->getIncompleteTakes();
    QVERIFY(runs->checkTakesValidForProcessing(all)["isValid"].toBool());
    QSignalSpy calibDone(runs, &McTakeRunsManager::extrinsicCalibRunCompleted);
    QSignalSpy actionDone(runs, &McTakeRunsManager::actionRunCompleted);
    // Handed in with the action first, to show that the manager and not the caller puts the
    // calibration in front.
    runs->processTakes(QVariantList{QVariant::fromValue(action), QVariant::fromValue(calib)});
    QVERIFY(local->isJobRunning(calib->getTakeId()));
    QCOMPARE(action->getRunStatus(), QString("Queued"));
    // The same take was refused a moment ago. A calibration that is still running is enough for it
    // to be accepted into the queue.
    QVERIFY(runs->isTakeValidForProcessing(action->getTakeId())["isValid"].toBool());

    QVERIFY(waitForStatus(calib->getTakeId(), "Completed", 240000));
    QCOMPARE(calibDone.size(), 1);
    // The calibration became the active set before the final status went out.
    QCOMPARE(m_project->getCalibrationState(), QString("Extrinsic"));
    QStringList calibProgress;
    for (const Status& s : m_statuses)
        if (s.takeId == calib->getTakeId())
            calibProgress << s.status + " " + QString::number(s.progress);
    QCOMPARE(calibProgress.first(), QString("Queued 0"));
    // The digit after "Running" must not be 0, so "Running 5" counts and "Running 0" does not.
    // Four such entries show that progress moved during the run and did not jump from the queue to
    // the end.
    QVERIFY2(calibProgress.filter(QRegularExpression("^Running [1-9]")).size() >= 4,
             qPrintable(calibProgress.join(", ")));
    QCOMPARE(calibProgress.last(), QString("Completed 100"));

    QVERIFY(waitForStatus(action->getTakeId(), "Completed", 240000));
    QCOMPARE(actionDone.size(), 1);
    // The second argument of the signal is the run folder, kept here because the re-run below is
    // checked against the same one.
    const QString runDir = actionDone.first().at(1).toString();
    QVERIFY(QFileInfo::exists(runDir + "/blender/main_vornia.glb"));
    QVERIFY2(!action->takeAction_GetTrackAnimGlbPaths().isEmpty(), qPrintable(action->getRunDir()));
    QVERIFY(!action->runData()->getStartTime().isEmpty() && !action->runData()->getEndTime().isEmpty());

    // A re-run of the outputs with an engine that fails: the engine's error text reaches the take.
    qputenv("VORN_STANDIN_ENGINE_FAIL_AT", "OpsKalman");
    // The history is emptied so that the entries looked at from here on belong to the re-run
    // alone.
    m_statuses.clear();
    runs->refreshTakeRun(action->getTakeId());
    QVERIFY(waitForStatus(action->getTakeId(), "Failed", 240000));
    qunsetenv("VORN_STANDIN_ENGINE_FAIL_AT");
    QVERIFY(!m_statuses.last().msg.isEmpty());
    // The text that was sent out and the text stored with the run must be the same, or a reopened
    // project would show something else.
    QCOMPARE(action->runData()->getProgressMsg(), m_statuses.last().msg);
    // The re-run worked in the same run folder and left the tracking off.
    QVERIFY(QFileInfo(runDir + "/input_settings.yaml").isFile());
    const QByteArray settings = readFile(runDir + "/input_settings.yaml");
    QVERIFY(settings.contains("OpsZoroz: false"));
    // The blender folder existed after the first run. It has to go before the outputs are made
    // again, so that a failed re-run does not leave old results looking like new ones.
    QVERIFY(!QFileInfo::exists(runDir + "/blender"));
    // The generator is destroyed at the end of this function while the shared manager lives on.
    local->setModelGenState(nullptr);
}

QTEST_MAIN(TestLocalRuns)
#include "tst_local_runs.moc"
