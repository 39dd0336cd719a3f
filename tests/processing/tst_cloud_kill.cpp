// A cloud run survives the kill of the process that runs it. A child process (cloud_run_process, the
// application's services without the window) sends a take to the loopback cloud of this process and is
// killed with SIGKILL while its job polls, once the run record on disk holds the cloud identifiers. A
// second child opens the same project against the same cloud: the run resumes from the record, completes
// and files its outputs, and the cloud counts no second take, job or volume, nor a second upload.

#include "../cloud/CloudFixture.h"
#include "../projects/ProjectFixture.h"
#include "Authenticator.h"
#include "CamCalibFiles.h"
#include "CameraModels.h"
#include "JsonFile.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>

using namespace vorn::test;
using Json = nlohmann::ordered_json;

namespace {

// The record as it is on disk now; null while it cannot be read.
Json readRecord(const QString& path) {
    try {
        return vorn::formats::readJsonFile(QFile::encodeName(path).toStdString(),
                                           vorn::formats::FileKind::RunRecord);
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString text(const Json& record, const char* key) {
    return record.is_object() && record.contains(key) && record[key].is_string()
               ? QString::fromStdString(record[key].get<std::string>())
               : QString();
}

// A zip made by Python's zipfile, one text file per entry.
QByteArray makeZip(const QString& path, const QStringList& entries) {
    QByteArray err;
    if (runPython("import sys, zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    for e in sys.argv[2:]:\n"
                  "        z.writestr(e, 'content of ' + e)\n",
                  QStringList{path} + entries, nullptr, &err) != 0)
        return {};
    return readFile(path);
}

struct Take {
    QString id;
    QString recordPath;
};

} // namespace

class TestCloudKill : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedRunResumes_data();
    void killedRunResumes();

private:
    // A cloud project with a calibration and an action take of two real videos each, not uploaded.
    bool makeProject(const QString& projectId, Take* calib, Take* action);
    // The child on the project; standard output and error go to files named after the step.
    std::unique_ptr<QProcess> startChild(const QString& step, const QStringList& args);
    // Waits for the child's end; false (with its log in the message) when it does not end in time.
    bool waitChild(QProcess& child, int timeoutMs);
    QString childLog(const QString& step) const;
    QList<Json> childStatuses(const QString& step, const QString& takeId) const;

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CloudFixture> m_fx;
    std::unique_ptr<FakeBrowser> m_browser;
    std::unique_ptr<McCloudService> m_service;
    std::string m_timing;
    int m_videoCount = 0;
};

void TestCloudKill::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("Vornia");
    QCoreApplication::setApplicationName("Vornia");
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->isValid());
    QVERIFY(QFileInfo(binPath("cloud_run_process")).isExecutable());
    CameraModels::Instance();
    m_fx = std::make_unique<CloudFixture>();

    // The user signs in once here; the children sign in silently from the stored credentials.
    m_browser = std::make_unique<FakeBrowser>();
    m_browser->caFile = m_fx->certs().caFile;
    m_service = std::make_unique<McCloudService>(m_fx->config({QString::number(freeLoopbackPort())}),
                                                 vorn::cloud::Authenticator::defaultCredentialsPath(),
                                                 [this](const QUrl& u) { m_browser->visit(u); });
    m_service->startAuth(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_service->getIsAuthorized(), 20000);
    QTRY_VERIFY(!m_service->getIsRunning());
    QVERIFY(QFileInfo::exists(vorn::cloud::Authenticator::defaultCredentialsPath()));

    // What a test start of the application reads: the loopback cloud and a short poll wait.
    QSettings settings;
    settings.setValue("cloud/testCloudUrl", QString::fromStdString(m_fx->cloud().baseUrl()));
    settings.setValue("cloud/testCloudAuthority", QString::fromStdString(m_fx->certs().caFile));
    settings.setValue("cloud/jobPollWaitMs", 50);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);

    // Real outputs: calibration pickles of both cameras and a timing pickle for the volume, a zipped
    // animation and the timing pickle for the job.
    const QString fixtures = m_env->path("fixtures");
    QDir().mkpath(fixtures);
    QByteArray err;
    QCOMPARE(runPython("import pickle,sys\n"
                       "pickle.dump({'crop_duration_ms': 1500, 'cams_delays_ms': {'cam01': 0, 'cam02': 40}},"
                       " open(sys.argv[1], 'wb'), protocol=2)\n",
                       {fixtures + "/timing.pkl"}, nullptr, &err),
             0);
    m_timing = readFile(fixtures + "/timing.pkl").toStdString();
    std::vector<fakecloud::Output> volume;
    for (const QString& cam : {QStringLiteral("cam01"), QStringLiteral("cam02")}) {
        writeCalibPkl(fixtures + "/" + cam + ".pkl", calibData(cam, true));
        volume.push_back({(cam + "_volume_output").toStdString(), (cam + "_volume_output").toStdString(),
                          ".pkl", readFile(fixtures + "/" + cam + ".pkl").toStdString()});
    }
    volume.push_back({"sync_data", "pkl", ".pkl", m_timing});
    m_fx->cloud().setVolumeOutputs(volume);
    const QByteArray glb = makeZip(fixtures + "/glb.zip", {"actor_1_vornia.glb"});
    QVERIFY(!glb.isEmpty());
    m_fx->cloud().setJobOutputs(
        {{"ALL_GLB", "ALL_GLB", ".zip", glb.toStdString()}, {"sync_data", "pkl", ".pkl", m_timing}});
}

void TestCloudKill::cleanupTestCase() {
    McContext::Instance()->updateActiveProject(nullptr);
    m_service.reset();
}

bool TestCloudKill::makeProject(const QString& projectId, Take* calib, Take* action) {
    const QString dir = vorn::getProjectDir(projectId);
    saveMeta(projectData(projectId, 2, "webcam_720p", "Cloud"), dir);
    const auto data = loadMeta(dir);
    if (!data)
        return false;
    McVideoManager::Instance()->loadProjectVideos(projectId);
    McProject project(*data, dir);
    project.initialize();
    McContext::Instance()->updateActiveProject(&project);
    bool ok = true;
    const QList<std::pair<QString, Take*>> kinds{{"Extrinsic", calib}, {"Action", action}};
    for (const auto& [type, out] : kinds) {
        McTake* take = project.createTake(type, type.left(1).toLower() + "1");
        ok = ok && take;
        for (const QString& cam : {QStringLiteral("cam01"), QStringLiteral("cam02")}) {
            if (!ok)
                break;
            const QString src = m_env->path(QStringLiteral("src/v%1_%2.mp4").arg(++m_videoCount).arg(cam));
            VideoParams v;
            v.frames = 5;
            McTakeVideo* video =
                writeVideo(src, v) ? McVideoManager::Instance()->importVideo(src, cam) : nullptr;
            ok = video && take->addCamVideo(cam, video);
        }
        if (ok)
            *out = {take->getTakeId(), McTakeRun::metaFilePath(take->getRunDir())};
    }
    // The children own the project from here on: this process lets it go.
    McContext::Instance()->updateActiveProject(nullptr);
    return ok;
}

std::unique_ptr<QProcess> TestCloudKill::startChild(const QString& step, const QStringList& args) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("IS_TEST_API", "1");
    child->setProcessEnvironment(env);
    child->setStandardOutputFile(m_env->path(step + ".out"));
    child->setStandardErrorFile(m_env->path(step + ".log"));
    child->start(binPath("cloud_run_process"), args);
    if (!child->waitForStarted(30000))
        qWarning("cloud_run_process did not start: %s", qPrintable(child->errorString()));
    return child;
}

bool TestCloudKill::waitChild(QProcess& child, int timeoutMs) {
    return QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, timeoutMs);
}

QString TestCloudKill::childLog(const QString& step) const {
    // The end of its log is enough to tell what went wrong.
    const QByteArray log = readFile(m_env->path(step + ".log"));
    return QString::fromUtf8(log.right(6000)) + "\n--- stdout:\n" +
           QString::fromUtf8(readFile(m_env->path(step + ".out")).right(3000));
}

QList<Json> TestCloudKill::childStatuses(const QString& step, const QString& takeId) const {
    QList<Json> out;
    for (const QByteArray& line : readFile(m_env->path(step + ".out")).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const Json j = Json::parse(line.toStdString(), nullptr, false);
        if (j.is_object() && j.value("event", "") == "status" && text(j, "takeId") == takeId)
            out << j;
    }
    return out;
}

void TestCloudKill::killedRunResumes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("whilePolling"); // else while the action's cloud job is being created
    QTest::addRow("calibration, while polling") << "calibration" << true;
    QTest::addRow("action, while polling") << "action" << true;
    QTest::addRow("action, between its cloud take and job") << "action" << false;
}

void TestCloudKill::killedRunResumes() {
    QFETCH(QString, kind);
    QFETCH(bool, whilePolling);
    fakecloud::FakeCloud& cloud = m_fx->cloud();
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "_");
    const QString projectId = "project_kill_" + row;
    Take calib, action;
    QVERIFY(makeProject(projectId, &calib, &action));
    const bool isAction = kind == "action";
    const Take& take = isAction ? action : calib;

    if (isAction) {
        // The action needs the project's cloud calibration: a first child makes it, start to end.
        cloud.setRunDuration(std::chrono::milliseconds(0));
        auto prep = startChild(row + "_prep", {projectId, "--process", calib.id, "--until-ended", calib.id});
        QVERIFY2(waitChild(*prep, 180000), qPrintable(childLog(row + "_prep")));
        QVERIFY2(prep->exitStatus() == QProcess::NormalExit && prep->exitCode() == 0,
                 qPrintable(childLog(row + "_prep")));
        QCOMPARE(text(readRecord(calib.recordPath), "status"), QString("Completed"));
    }

    // The job polls a cloud object that keeps running, or waits for the creation of its cloud job, until
    // the process is killed.
    cloud.setRunDuration(std::chrono::hours(1));
    if (!whilePolling)
        cloud.holdCall("jobsCreateMulticam");
    const fakecloud::Counts before = cloud.counts();
    const QString step1 = row + "_killed";
    auto first = startChild(step1, {projectId, "--process", take.id});
    const auto atKillPoint = [&](const Json& r) {
        if (text(r, "status") != "Running")
            return false;
        if (!whilePolling)
            return !text(r, "cloudActionTakeId").isEmpty() && text(r, "cloudActionTakeJobId").isEmpty() &&
                   text(r, "progressMsg") == "Creating cloud job" && cloud.counts().held == 1;
        const bool ids =
            isAction ? !text(r, "cloudActionTakeId").isEmpty() && !text(r, "cloudActionTakeJobId").isEmpty()
                     : !text(r, "cloudCalibVolumeId").isEmpty();
        return ids && text(r, "progressMsg") == "Cloud job is running";
    };
    QVERIFY(QTest::qWaitFor(
        [&] { return first->state() == QProcess::NotRunning || atKillPoint(readRecord(take.recordPath)); },
        180000));
    QVERIFY2(first->state() == QProcess::Running, qPrintable(childLog(step1)));
    QCOMPARE(::kill(pid_t(first->processId()), SIGKILL), 0);
    QVERIFY(waitChild(*first, 30000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    // The held creation never reaches the service: the process died before it was carried out.
    cloud.dropHeldCalls();
    QTRY_COMPARE(cloud.counts().held, 0);

    // What the kill left: a whole record with the identifiers of what was created, and one cloud object
    // of each kind created so far.
    const Json killed = readRecord(take.recordPath);
    QVERIFY2(atKillPoint(killed) || !whilePolling, killed.dump().c_str());
    const fakecloud::Counts atKill = cloud.counts();
    QCOMPARE(atKill.volumes - before.volumes, isAction ? 0 : 1);
    QCOMPARE(atKill.takes - before.takes, isAction ? 1 : 0);
    QCOMPARE(atKill.jobs - before.jobs, isAction && whilePolling ? 1 : 0);
    QCOMPARE(atKill.uploads - before.uploads, 2);

    // The next start opens the project against the same cloud, whose objects finish at once now.
    cloud.setRunDuration(std::chrono::milliseconds(0));
    const QString step2 = row + "_resumed";
    auto second = startChild(step2, {projectId, "--until-ended", take.id});
    QVERIFY2(waitChild(*second, 180000), qPrintable(childLog(step2)));
    QVERIFY2(second->exitStatus() == QProcess::NormalExit && second->exitCode() == 0,
             qPrintable(childLog(step2)));

    // It resumed where the kill stopped it: only what had not been created is created, nothing is
    // uploaded again.
    QStringList messages;
    for (const Json& s : childStatuses(step2, take.id))
        messages << text(s, "message");
    QStringList skipped{"Cloud job already created."}, created;
    if (isAction && whilePolling)
        skipped = QStringList{"Cloud take already created", "Cloud job already created"};
    if (isAction && !whilePolling) {
        skipped = QStringList{"Cloud take already created"};
        created = QStringList{"Creating cloud job"};
    }
    for (const QString& m : skipped)
        QVERIFY2(messages.contains(m), qPrintable(messages.join(" | ")));
    for (const char* m : {"Creating cloud calib job", "Creating cloud take", "Creating cloud job"})
        QVERIFY2(messages.contains(QLatin1String(m)) == created.contains(QLatin1String(m)),
                 qPrintable(messages.join(" | ")));
    const fakecloud::Counts after = cloud.counts();
    QCOMPARE(after.volumes, atKill.volumes);
    QCOMPARE(after.takes, atKill.takes);
    QCOMPARE(after.jobs - before.jobs, isAction ? 1 : 0);
    QCOMPARE(after.files, atKill.files);
    QCOMPARE(after.uploads, atKill.uploads);

    // The record completed with the same identifiers.
    const Json done = readRecord(take.recordPath);
    QCOMPARE(text(done, "status"), QString("Completed"));
    for (const char* key : {"cloudCalibVolumeId", "cloudActionTakeId", "cloudActionTakeJobId"})
        if (whilePolling || QByteArray(key) != "cloudActionTakeJobId")
            QCOMPARE(text(done, key), text(killed, key));
    QVERIFY(!isAction || !text(done, "cloudActionTakeJobId").isEmpty());

    // The outputs are filed, as the project shows them at its next opening.
    const auto data = loadMeta(vorn::getProjectDir(projectId));
    QVERIFY(data);
    McVideoManager::Instance()->loadProjectVideos(projectId);
    McProject project(*data, vorn::getProjectDir(projectId));
    project.initialize();
    McContext::Instance()->updateActiveProject(&project);
    McTake* resumed = project.getTake(take.id);
    QVERIFY(resumed && resumed->runData());
    QCOMPARE(resumed->runData()->getCamVideoDelayCrop("cam02").syncDelayMs, 40);
    McCalibSet* active = project.getActiveCalibration();
    QVERIFY(active && project.isActiveValidCloudCalibration());
    if (isAction) {
        QCOMPARE(resumed->takeAction_GetTrackAnimGlbPaths().size(), 1);
        QVERIFY(QDir(resumed->getRunDir()).exists("actor_1_vornia.glb"));
        QVERIFY(!QDir(resumed->getRunDir()).exists("ALL_GLB.zip"));
    } else {
        QCOMPARE(active->getCloudVolumeId(), text(killed, "cloudCalibVolumeId"));
    }
    McContext::Instance()->updateActiveProject(nullptr);
}

QTEST_MAIN(TestCloudKill)
#include "tst_cloud_kill.moc"
