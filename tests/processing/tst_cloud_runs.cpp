// Cloud runs against the loopback cloud: the cloud runs manager's scheduling, upload failures and
// aborts, whole calibration and action runs through the runs front and the project manager (outputs
// downloaded, zips unpacked, a zip that would write outside its folder refused), the job endings, the
// resume after an exit without new cloud objects, the download time-out and its failures, and the
// unpacking rules on their own.

#include "../cloud/CloudFixture.h"
#include "../projects/ProjectFixture.h"
#include "ActionCloudRunData.h"
#include "BaseRunData.h"
#include "CameraModels.h"
#include "CloudOutputFiles.h"
#include "ExtrinsicCloudRunData.h"
#include "FileLock.h"
#include "McCloudService.h"
#include "McContext.h"
#include "McProjectManager.h"
#include "McRunDirFiles.h"
#include "McTake.h"
#include "McTakeRunCloudJobs.h"
#include "McTakeRunsCloudManager.h"
#include "McTakeRunsManager.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "McVideosUploader.h"
#include "Paths.h"
#include "TestEnv.h"
#include "VideoFixture.h"
#include "VornError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <httplib.h>

#include <future>
#include <memory>
#include <thread>

using namespace vorn::test;

namespace {

// One takeRunStatusChanged signal as it arrived. The slot connected in init() appends these to
// m_statuses in arrival order, and waitForStatus() and startedTakes() read that history instead of
// the take's present state, so a status that lasted only a moment is still found.
struct Status {
    QString takeId, status;
    int progress;
    QString msg;
};

// The cast gives null when the runs front holds another kind of manager. initTestCase() checks
// this once, and the other callers use the result without a check.
McTakeRunsCloudManager* cloudManager() {
    return qobject_cast<McTakeRunsCloudManager*>(McTakeRunsManager::Instance()->cloudManager());
}

// Must match the manager's progress text exactly: startedTakes() tells the start of a run from its
// later "Running" updates by this message alone.
const QString Preparing = QStringLiteral("Preparing to process take on cloud");

// A zip made by Python's zipfile: entries name -> text; a name starting with "link:" becomes a link.
QByteArray makeZip(const QString& path, const QStringList& entries) {
    // A link in a zip is an ordinary entry whose Unix mode, in the upper 16 bits of external_attr,
    // has the link type; its content is the link's target. An entry name ending in "/" becomes a
    // folder.
    const QString script = R"(
import sys, zipfile, stat
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for e in sys.argv[2:]:
        if e.startswith('link:'):
            info = zipfile.ZipInfo(e[5:])
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, '/etc/passwd')
        else:
            z.writestr(e, 'content of ' + e)
)";
    QByteArray err;
    // A failure comes back as text, not as an empty array, so that a caller can look for the
    // "python failed" prefix and show Python's own error.
    if (runPython(script, QStringList{path} + entries, nullptr, &err) != 0)
        return "python failed: " + err;
    // The zip also stays at path: unzipRules() unpacks it from there, while the end-to-end test
    // hands the returned bytes to the cloud as an output.
    return readFile(path);
}

} // namespace

// The cloud, the service and the uploader live for the whole test program, while each test that
// needs a project gets a new one from init() and loses it in cleanup(). The runs manager is a
// process-wide singleton, so whatever a test leaves running or configured in it would reach the
// next test; cleanup() therefore ends all work before the project goes. Statuses are recorded by
// one connection per test and examined afterwards.
class TestCloudRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs the slots in the order they are declared here. The download and unzip tests
    // need neither project nor sign-in, and init() knows them by name, so a further test of that
    // kind has to be added to its list.
    void downloadTimeout_data();
    void downloadTimeout();
    void downloadFailures();
    void unzipRules_data();
    void unzipRules();

    void serviceStateAndWarnings();
    void schedulingPasses_data();
    void schedulingPasses();
    void uploadFailureFailsAndQueuesAgain();
    void abortQueuedTakeStopsUploads();
    void calibrationThenActionEndToEnd();
    void jobEndings_data();
    void jobEndings();
    void exitWhilePollingThenResume();

private:
    // With uploaded set, the videos are marked as already in the cloud under an id the cloud does
    // not know, so the run skips the uploads and fails soon after its start. Null when a video
    // could not be made, imported or added.
    McTake* newTake(const QString& type, bool uploaded);
    // Looks through everything recorded since m_statuses was last cleared, so it returns at once
    // when the status has already come and gone.
    bool waitForStatus(const QString& takeId, const QString& status, int timeoutMs = 30000);
    // The names of the takes whose runs began, in order of starting; a take started twice is
    // listed twice.
    QStringList startedTakes() const;
    void waitJobsEnded();
    // Opens the project from its files when they exist and creates it otherwise, so a second call
    // with the same id acts as a restart of the application.
    void openProject(const QString& id);
    // Calibration pickles of both cameras, a report and a timing pickle as the volume's outputs; the
    // timing pickle's bytes are returned.
    std::string setRealVolumeOutputs();

    // Members are destroyed in reverse order, and this order relies on it: the project and its
    // manager go first, then the uploader, whose callback holds a bare pointer to the service,
    // then the service, whose sign-in callback uses the browser.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CloudFixture> m_fx;
    std::unique_ptr<FakeBrowser> m_browser;
    std::unique_ptr<McCloudService> m_service;
    std::unique_ptr<McVideosUploader> m_uploader;
    std::unique_ptr<McProject> m_project;
    std::unique_ptr<McProjectManager> m_manager;
    QList<Status> m_statuses;
    // Kept so that cleanup() can disconnect it. The test object outlives the single tests, so
    // without this every further test would record each status once more.
    QMetaObject::Connection m_statusConn;
    // Counts on through all tests and is never reset, which keeps the path of each source video
    // unique.
    int m_videoCount = 0;
};

// Builds what all tests share. The service and the uploader are handed to the cloud runs manager
// before the runs front is initialized, the same order as at the application's start.
void TestCloudRuns::initTestCase() {
    // Comes first so that standard locations looked up from here on lead to Qt's test folders and
    // not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("Vornia");
    QCoreApplication::setApplicationName("Vornia");
    m_env = std::make_unique<TestEnv>();
    QVERIFY(m_env->isValid());
    CameraModels::Instance();
    m_fx = std::make_unique<CloudFixture>();
    // With the poll wait of 50 ms set below, a cloud object runs for about six waits, so a job
    // sees it running before it sees it finished. cleanup() sets the same value again after each
    // test.
    m_fx->cloud().setRunDuration(std::chrono::milliseconds(300));
    m_browser = std::make_unique<FakeBrowser>();
    m_browser->caFile = m_fx->certs().caFile;
    // Sign-in runs without a person: the redirect goes to a free loopback port, the credentials
    // are written inside the test environment, and the fake browser visits the sign-in address.
    m_service = std::make_unique<McCloudService>(m_fx->config({QString::number(freeLoopbackPort())}),
                                                 m_env->path("creds/credentials.json"),
                                                 [this](const QUrl& u) { m_browser->visit(u); });
    McCloudService* service = m_service.get();
    // The callback captures the bare service pointer and not this, so the service must outlive the
    // uploader; the order of the members sees to that.
    m_uploader = std::make_unique<McVideosUploader>(
        McVideoManager::Instance(), [service](const std::string& type, const std::string& name) {
            return service->files_create(type, name);
        });
    McTakeRunsCloudManager* cloud = cloudManager();
    QVERIFY(cloud);
    cloud->setCloudService(service);
    cloud->setVideosUploader(m_uploader.get());
    McTakeRunsManager::Instance()->initialize();
    // Without an active project there is no warning even though nobody is signed in.
    // serviceStateAndWarnings() checks the same state with a project open, where the login warning
    // is expected.
    QVERIFY(!cloud->getServiceIsAvailable());
    QCOMPARE(cloud->getWarningMessage(), QString());
    McCloudTakeJob::setPollWaitMs(50);
}

// Runs before the members are destroyed, so no job thread or pool task is left that could still
// use the service or the uploader.
void TestCloudRuns::cleanupTestCase() {
    McContext::Instance()->updateActiveProject(nullptr);
    QVERIFY(McCloudTakeJob::waitForJobThreads(30000));
    QThreadPool::globalInstance()->waitForDone();
}

void TestCloudRuns::openProject(const QString& id) {
    // The context holds a bare pointer to the project, so it lets go first; the manager follows,
    // and the project is destroyed last.
    McContext::Instance()->updateActiveProject(nullptr);
    m_manager.reset();
    m_project.reset();
    const QString dir = vorn::getProjectDir(id);
    // The first opening finds no metadata, writes that of a two-camera cloud project and reads it
    // back. A later opening with the same id keeps what is on disk, including the run records.
    auto d = loadMeta(dir);
    if (!d) {
        saveMeta(projectData(id, 2, "webcam_720p", "Cloud"), dir);
        d = loadMeta(dir);
    }
    // A failed QVERIFY returns from this helper only; the calling test goes on, although it is
    // marked as failed.
    QVERIFY(d);
    // The videos are loaded before the project that refers to them is initialized. The project
    // becomes active only when it and its manager are ready, and the runs manager is told last.
    McVideoManager::Instance()->loadProjectVideos(id);
    m_project = std::make_unique<McProject>(*d, dir);
    m_project->initialize();
    m_manager = std::make_unique<McProjectManager>();
    m_manager->initialize();
    McContext::Instance()->updateActiveProject(m_project.get());
    // Interrupted runs are taken up during this opening: exitWhilePollingThenResume() calls
    // nothing else between opening the project and waiting for the run to complete.
    McTakeRunsManager::Instance()->onInitActiveProject();
}

void TestCloudRuns::init() {
    // init() runs before every data row as well, so each row gets a project folder of its own:
    // project_1, project_2 and so on.
    static int n = 0;
    m_statuses.clear();
    m_statusConn = connect(McTakeRunsManager::Instance(), &McTakeRunsManager::takeRunStatusChanged, this,
                           [this](const QString& id, const QString& s, int p, const QString& m) {
                               m_statuses << Status{id, s, p, m};
                           });
    const char* name = QTest::currentTestFunction();
    const bool needsProject = QByteArray(name) != "downloadTimeout" &&
                              QByteArray(name) != "downloadFailures" && QByteArray(name) != "unzipRules";
    if (needsProject)
        openProject(QStringLiteral("project_%1").arg(++n));
    // The sign-in outlasts a test, so usually only the first test that needs it pays for it.
    // serviceStateAndWarnings() is left out because it checks the signed-out state and signs in by
    // itself.
    if (needsProject && QByteArray(name) != "serviceStateAndWarnings" && !m_service->getIsAuthorized()) {
        m_service->startAuth(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->getIsAuthorized(), 20000);
        QTRY_VERIFY(!m_service->getIsRunning());
    }
    // Waits for availability and not just for authorization, since takes start only on an
    // available service. The second condition lets serviceStateAndWarnings() through at once.
    if (needsProject)
        QTRY_VERIFY(cloudManager()->getServiceIsAvailable() || QByteArray(name) == "serviceStateAndWarnings");
}

// Runs after failed tests too, so it undoes every cloud setting a test may have changed without
// asking which test it was.
void TestCloudRuns::cleanup() {
    disconnect(m_statusConn);
    m_fx->cloud().clearFaults();
    // Stalled requests have to be released before the wait for the uploads below, which would
    // otherwise sit on a request that gets no answer.
    m_fx->cloud().releaseStalls();
    m_fx->cloud().setJobsFail(false);
    m_fx->cloud().resetOutputs();
    m_fx->cloud().setRunDuration(std::chrono::milliseconds(300));
    if (m_project) {
        // Order matters: abort the runs, let their jobs and uploads end, drain the thread pool,
        // and only then detach and destroy the project that this work refers to.
        cloudManager()->abortAllTakes();
        waitJobsEnded();
        QTRY_VERIFY_WITH_TIMEOUT(m_uploader->getNumActiveUploads() == 0, 30000);
        QThreadPool::globalInstance()->waitForDone();
        McContext::Instance()->updateActiveProject(nullptr);
        m_manager.reset();
        m_project.reset();
    }
}

// The name is the first letter of the type and the number of takes before this one. Two
// calibrations and then three actions in a new project are e0, e1, a2, a3 and a4, the names
// schedulingPasses() expects. The returned pointer does not survive openProject(), so a test that
// reopens the project looks the take up again by its id.
McTake* TestCloudRuns::newTake(const QString& type, bool uploaded) {
    McTake* take =
        m_project->createTake(type, type.left(1).toLower() + QString::number(m_project->getNumTakes()));
    for (const QString& cam : {QStringLiteral("cam01"), QStringLiteral("cam02")}) {
        const QString src = m_env->path(QStringLiteral("src/v%1_%2.mp4").arg(++m_videoCount).arg(cam));
        VideoParams v;
        // Five frames keep the file small while it is still a real video that can be imported.
        v.frames = 5;
        if (!writeVideo(src, v))
            return nullptr;
        McTakeVideo* video = McVideoManager::Instance()->importVideo(src, cam);
        if (!video || !take->addCamVideo(cam, video))
            return nullptr;
        if (uploaded) {
            // A file id the cloud never issued: such a run fails at its first cloud step.
            video->setCloudFileId("file_never_uploaded");
            video->setUploadStatus(UploadStatus::Cloud);
        }
    }
    return take;
}

bool TestCloudRuns::waitForStatus(const QString& takeId, const QString& status, int timeoutMs) {
    // qWaitFor runs the event loop between checks, which lets signals queued from other threads
    // arrive and be recorded.
    return QTest::qWaitFor(
        [&] {
            for (const Status& s : m_statuses)
                if (s.takeId == takeId && s.status == status)
                    return true;
            return false;
        },
        timeoutMs);
}

QStringList TestCloudRuns::startedTakes() const {
    QStringList out;
    for (const Status& s : m_statuses)
        if (s.status == "Running" && s.msg == Preparing)
            out << m_project->getTake(s.takeId)->getTakeName();
    return out;
}

void TestCloudRuns::waitJobsEnded() {
    // Three steps: the manager has let go of its jobs, which needs the running event loop of QTRY;
    // then the threads themselves have ended; then the events still queued for this thread are
    // delivered, so that a test sees the final state.
    QTRY_VERIFY_WITH_TIMEOUT(cloudManager()->jobTakeIds().isEmpty(), 60000);
    QVERIFY(McCloudTakeJob::waitForJobThreads(60000));
    QCoreApplication::processEvents();
}

// Needs an open project, whose id names the fixtures folder. Returns an empty string, with the
// cloud's outputs unchanged, when Python fails. The outputs stay set until cleanup() resets them.
std::string TestCloudRuns::setRealVolumeOutputs() {
    const QString fixtures = m_env->path(QStringLiteral("fixtures_%1").arg(m_project->getProjectId()));
    QDir().mkpath(fixtures);
    std::vector<fakecloud::Output> volume;
    for (const QString& cam : {QStringLiteral("cam01"), QStringLiteral("cam02")}) {
        writeCalibPkl(fixtures + "/" + cam + ".pkl", calibData(cam, true));
        volume.push_back({(cam + "_volume_output").toStdString(), (cam + "_volume_output").toStdString(),
                          ".pkl", readFile(fixtures + "/" + cam + ".pkl").toStdString()});
    }
    QByteArray err;
    // The figures are checked again after the run: a delay of 40 ms for cam02 and a crop duration
    // of 1500 ms must turn up in the take's run data, which shows that the timing file was
    // downloaded and read.
    if (runPython("import pickle,sys\n"
                  "pickle.dump({'crop_duration_ms': 1500, 'cams_delays_ms': {'cam01': 0, 'cam02': 40}},"
                  " open(sys.argv[1], 'wb'), protocol=2)\n",
                  {fixtures + "/timing.pkl"}, nullptr, &err) != 0)
        return {};
    const std::string timing = readFile(fixtures + "/timing.pkl").toStdString();
    volume.push_back({"volume_report", "pdf", ".pdf", "%PDF-1.4 report"});
    volume.push_back({"sync_data", "pkl", ".pkl", timing});
    // Not one of the outputs a calibration is made of; the run has to complete in spite of it.
    volume.push_back({"unexpected_extra", "bin", ".bin", "skipped"});
    // A name from the cloud that would lead out of the run folder is not used as a path.
    volume.push_back({"cam03_volume_output", "../../../../escaped_volume_output", ".pkl", "outside"});
    m_fx->cloud().setVolumeOutputs(volume);
    return timing;
}

// ---------------------------------------------------------------------------------------------------

void TestCloudRuns::downloadTimeout_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("warned");
    // A null array stands for an unset variable; the test body tells it apart with isNull().
    QTest::addRow("unset") << QByteArray() << 1800 << false;
    QTest::addRow("not a number") << QByteArray("abc") << 1800 << true;
    // The variable is in minutes and may be a fraction: 0.5 × 60 gives 30 seconds. Text that is no
    // number, and zero, fall back to 30 × 60 = 1800 seconds with a warning, while an unset
    // variable gives the same value silently.
    QTest::addRow("half a minute") << QByteArray("0.5") << 30 << false;
    QTest::addRow("two minutes") << QByteArray("2") << 120 << false;
    QTest::addRow("zero") << QByteArray("0") << 1800 << true;
}

void TestCloudRuns::downloadTimeout() {
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    QFETCH(bool, warned);
    if (value.isNull())
        qunsetenv("VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES");
    else
        qputenv("VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES", value);
    LogCapture log;
    // All rows run in one process, so this holds only as long as the variable is read on each call
    // and not kept from the first.
    QCOMPARE(vorn::processing::downloadTimeoutSeconds(), seconds);
    QCOMPARE(log.contains("Invalid timeout value from env variable " + value + ". Default to 30 minutes"),
             warned);
    // The environment belongs to the whole process; left set, the value would also apply to the
    // downloads of later tests.
    qunsetenv("VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES");
}

void TestCloudRuns::downloadFailures() {
    // A loopback file server: a good answer, a refusal, an answer that never comes, a slow body.
    httplib::Server server;
    // Written by the test and read by a server thread, hence atomic.
    std::atomic_bool release{false};
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    server.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
        res.set_content("<Error>AccessDenied</Error>", "application/xml");
    });
    server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        // Holds a server thread until release is set, which has to happen before the server is
        // stopped and joined.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", "text/plain");
    });
    server.Get("/long", [](const httplib::Request&, httplib::Response& res) {
        // The provider always asks to be called again, so the body has no end and only the client
        // can finish the transfer.
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            static const std::string piece(4096, 'x');
            sink.write(piece.data(), piece.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        });
    });
    // Binding comes before the thread starts, so the port is known here and a request cannot go to
    // an unbound one.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Plays the part of a pre-signed address: its value must turn up neither in the log nor in an
    // error's text or data.
    const std::string query = "?X-Signature=secret-signature-123";
    TestEnv env;
    const QString target = env.path("run/blender/out.bin");

    QVERIFY(vorn::processing::downloadOutputFile(base + "/ok" + query, target, "out.bin", 5, nullptr));
    QCOMPARE(readFile(target), QByteArray("hello"));
    // Removed so that the checks below that no file exists speak about the failed downloads and
    // not about this one.
    QVERIFY(QFile::remove(target));

    struct Case {
        std::string path;
        std::string code;
        nlohmann::json data;
    };
    // A refusal carries the HTTP status and its reason. A time-out has another code and no status,
    // and names the limit that was passed, here the 1 second given in the loop.
    const Case cases[] = {
        {"/denied",
         "VN_080_002_0003",
         {{"status_code", 403}, {"reason", "Forbidden"}, {"file_name", "out.bin"}}},
        {"/stall", "VN_080_002_0004", {{"reason", "Timeouted after 1 seconds"}, {"file_name", "out.bin"}}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        try {
            vorn::processing::downloadOutputFile(base + c.path + query, target, "out.bin", 1, nullptr);
            QFAIL(("no failure for " + c.path).c_str());
        } catch (const vorn::errors::VornError& e) {
            QCOMPARE(e.codeText(), c.code);
            // The round trip through text gives a plain nlohmann::json, whose objects are sorted
            // by key, so the order in which the error's data was filled in plays no part.
            const nlohmann::json data = nlohmann::json::parse(e.data().dump());
            QVERIFY2(data == c.data, data.dump().c_str());
            QVERIFY(!QString(e.what()).contains("secret-signature"));
        }
        QVERIFY2(!log.contains("secret-signature"), qPrintable(log.lines().join('\n')));
        QVERIFY(!QFileInfo::exists(target));
        // Hidden files are listed as well, so a partial download left under a dotted name would
        // also be caught.
        QCOMPARE(QDir(env.path("run/blender")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // Lets the stalled handler return; the server could not finish stopping while one of its
    // threads still loops.
    release = true;

    // A stop asked while the body comes ends the download without a file.
    int pieces = 0;
    // The callback answers false three times and true at the fourth call, when pieces reaches 4. A
    // stop that was asked for is reported by the return value false, not by an exception.
    QVERIFY(!vorn::processing::downloadOutputFile(base + "/long" + query, target, "out.bin", 5,
                                                  [&] { return ++pieces > 3; }));
    QVERIFY(!QFileInfo::exists(target));

    // Nothing listens: a failure without an answer.
    server.stop();
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program. The port is then closed for the check that follows.
    serving.join();
    try {
        vorn::processing::downloadOutputFile(base + "/ok" + query, target, "out.bin", 2, nullptr);
        QFAIL("no failure without a server");
    } catch (const vorn::errors::VornError& e) {
        QCOMPARE(e.codeText(), std::string("VN_080_002_0003"));
        // Without any answer the error has the same code as a refusal, with the text "unknown"
        // where the status number would be.
        QVERIFY2(e.data()["status_code"] == "unknown", e.data().dump().c_str());
        QVERIFY(!QString::fromStdString(e.data().dump()).contains("secret-signature"));
    }
    QVERIFY(!QFileInfo::exists(target));
}

void TestCloudRuns::unzipRules_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("refusal"); // "" when the archive unpacks
    // The last entry is a folder with nothing in it, which must be created too.
    QTest::addRow("plain files and folders") << QStringList{"a.fbx", "sub/b.fbx", "sub/c/"} << QString();
    QTest::addRow("parent folder") << QStringList{"a.fbx", "../escaped.fbx"} << QString("leaves its folder");
    // The path goes down one folder and up two, so it ends one above the target although it does
    // not start with "..". A check of the beginning alone would miss it.
    QTest::addRow("parent inside the path")
        << QStringList{"sub/../../escaped.fbx"} << QString("leaves its folder");
    QTest::addRow("absolute path") << QStringList{"/tmp/escaped.fbx"} << QString("absolute path");
    // The good entry comes first, here and under "parent folder", so an unpacker that checks
    // entries one at a time while writing would leave a.fbx behind and fail the test.
    QTest::addRow("a link") << QStringList{"a.fbx", "link:passwd"} << QString("is a link");
}

void TestCloudRuns::unzipRules() {
    QFETCH(QStringList, entries);
    QFETCH(QString, refusal);
    TestEnv env;
    const QString zip = env.path("out/blender/ALL_FBX.zip");
    QVERIFY(QDir().mkpath(env.path("out/blender")));
    const QByteArray made = makeZip(zip, entries);
    QVERIFY2(!made.startsWith("python failed"), made.constData());
    const QString folder = env.path("out/blender");
    try {
        const int written = vorn::processing::unzipInto(zip, folder);
        QVERIFY2(refusal.isEmpty(), "unpacked an archive that should be refused");
        // Only files are counted: a.fbx and sub/b.fbx make 2, and the folder sub/c is not
        // included.
        QCOMPARE(written, 2);
        QCOMPARE(readFile(folder + "/sub/b.fbx"), QByteArray("content of sub/b.fbx"));
        QVERIFY(QFileInfo(folder + "/sub/c").isDir());
    } catch (const vorn::processing::UnzipError& e) {
        QVERIFY2(!refusal.isEmpty(), e.what());
        QVERIFY2(QString(e.what()).contains(refusal) && QString(e.what()).contains(zip), e.what());
        // Nothing at all was written: not the good entries, not outside the folder.
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"ALL_FBX.zip"});
        // The target folder is out/blender, so both "../escaped.fbx" and "sub/../../escaped.fbx"
        // would land here.
        QVERIFY(!QFileInfo::exists(env.path("out/escaped.fbx")));
        QVERIFY(!QFileInfo::exists("/tmp/escaped.fbx"));
    }
}

// ---------------------------------------------------------------------------------------------------

void TestCloudRuns::serviceStateAndWarnings() {
    McTakeRunsCloudManager* cloud = cloudManager();
    // An earlier test may have left the service signed in; the checks start from the signed-out
    // state.
    if (m_service->getIsAuthorized()) {
        m_service->logout();
        QTRY_VERIFY(!m_service->getIsAuthorized());
    }
    QTRY_COMPARE(cloud->getWarningMessage(), QString("Login to cloud service is required to process takes."));
    QVERIFY(!cloud->getServiceIsAvailable());
    McTake* calib = newTake("Extrinsic", true);
    QCOMPARE(cloud->isTakeValidForProcessing(calib).msg,
             QString("Login to cloud service is required to process takes."));
    m_service->startAuth(0);
    // No events are processed between startAuth() and this check, so the warning has to change
    // within the call itself.
    QCOMPARE(cloud->getWarningMessage(), QString("Cloud service is starting up."));
    QTRY_VERIFY_WITH_TIMEOUT(cloud->getServiceIsAvailable(), 20000);
    QCOMPARE(cloud->getWarningMessage(), QString());
    QVERIFY(cloud->isTakeValidForProcessing(calib).isValid);
    // An action take needs a calibration, or a calibration take on its way.
    McTake* action = newTake("Action", true);
    // The calibration take made above does not count here, because it has not been sent for
    // processing; calibrationThenActionEndToEnd() covers the case where it has.
    QCOMPARE(cloud->isTakeValidForProcessing(action).msg,
             QString("Process a successful calibration in order to process an action take"));
    // Made directly and without videos: the type is what gets reported, whatever else the take
    // lacks.
    McTake* intrinsic = m_project->createTake("Intrinsic", "i1");
    QCOMPARE(cloud->isTakeValidForProcessing(intrinsic).msg, QString("Invalid take type: Intrinsic"));
}

void TestCloudRuns::schedulingPasses_data() {
    QTest::addColumn<int>("calibs");
    QTest::addColumn<int>("actions");
    QTest::addColumn<QStringList>("firstPass");
    QTest::addColumn<QStringList>("all");
    // Calibrations run one at a time and before any action, so the first pass starts e0 alone.
    // With actions only, up to four start together.
    QTest::addRow("two calibrations and three actions")
        << 2 << 3 << QStringList{"e0"} << QStringList{"e0", "e1", "a2", "a3", "a4"};
    QTest::addRow("six actions") << 0 << 6 << QStringList{"a0", "a1", "a2", "a3"}
                                 << QStringList{"a0", "a1", "a2", "a3", "a4", "a5"};
}

void TestCloudRuns::schedulingPasses() {
    QFETCH(int, calibs);
    QFETCH(int, actions);
    QFETCH(QStringList, firstPass);
    QFETCH(QStringList, all);
    QList<McTake*> calibTakes, takes;
    for (int i = 0; i < calibs; ++i)
        calibTakes << newTake("Extrinsic", true);
    for (int i = 0; i < actions; ++i)
        takes << newTake("Action", true);
    // Actions first in the call, so queued first: the calibrations still go first.
    takes << calibTakes;
    QVERIFY(!takes.contains(nullptr));
    cloudManager()->processTakes(takes);
    // Checked without running the event loop, so the first pass must start its takes inside
    // processTakes().
    QCOMPARE(startedTakes(), firstPass);
    for (McTake* t : takes)
        QCOMPARE(t->getRunStatus(), QString(firstPass.contains(t->getTakeName()) ? "Running" : "Queued"));
    // These runs fail at their first cloud step; each end schedules the next pass.
    QTRY_COMPARE_WITH_TIMEOUT(startedTakes().size(), all.size(), 60000);
    QStringList started = startedTakes();
    if (calibs == 0)
        std::sort(started.begin(), started.end()); // one pass starts its four together
    else
        std::sort(started.begin() + calibs, started.end());
    QCOMPARE(started, all);
    waitJobsEnded();
}

void TestCloudRuns::uploadFailureFailsAndQueuesAgain() {
    McTake* calib = newTake("Extrinsic", false);
    QVERIFY(calib);
    // Uploads are refused: not a failure that is tried again.
    m_fx->cloud().addFault({fakecloud::Fault::HttpStatus, "/files/", 403, -1});
    McTakeRunsManager::Instance()->processTake(calib);
    QVERIFY(waitForStatus(calib->getTakeId(), "Failed", 60000));
    QCOMPARE(calib->runData()->getErrorCode(), QString("VN_080_002_0005"));
    QCOMPARE(calib->runData()->getProgressMsg(), QString("Take run failed due to failed video upload"));
    // The run failed while its videos were going up, before the stage at which a job announces its
    // start.
    QVERIFY(!startedTakes().contains(calib->getTakeName()));
    // Uploads still under way must end while the fault is in place; one that outlived it could
    // succeed and blur what is checked next.
    QTRY_VERIFY(m_uploader->getNumActiveUploads() == 0);

    // The service comes back: the take is queued again, its videos go up and its run starts.
    m_fx->cloud().clearFaults();
    // The first processing has left statuses of its own; without clearing, the wait for "Queued"
    // below would be met by an old entry.
    m_statuses.clear();
    // Signed out and in again: the service is next available.
    m_service->logout();
    // The loss of the service has to be seen before signing in again, as it is the return to being
    // available that queues the take. Nothing here calls processTake() a second time.
    QTRY_VERIFY(!cloudManager()->getServiceIsAvailable());
    m_service->startAuth(0);
    QVERIFY(waitForStatus(calib->getTakeId(), "Queued", 30000));
    QVERIFY(waitForStatus(calib->getTakeId(), "Completed", 60000));
    for (const QString& id : calib->getVideoIds())
        QVERIFY(m_project->getVideo(id)->isCloudUploaded());
}

void TestCloudRuns::abortQueuedTakeStopsUploads() {
    McTake* calib = newTake("Extrinsic", false);
    m_fx->cloud().addFault({fakecloud::Fault::Stall, "/files/", 0, -1});
    McTakeRunsManager::Instance()->processTake(calib);
    // Makes sure that an upload is really hanging in the cloud when the abort comes, and not still
    // waiting to begin.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->cloud().counts().stalled > 0, 30000);
    McTakeRunsManager::Instance()->abortTakeRun(calib->getTakeId());
    // The stalls are released only further down, so the abort has to show within a second while
    // the upload still hangs. It must not wait for the transfer.
    QVERIFY(waitForStatus(calib->getTakeId(), "Aborted", 1000));
    QCOMPARE(calib->getRunStatus(), QString("Aborted"));
    QCOMPARE(calib->runData()->getProgressMsg(), QString("Take run aborted"));
    m_fx->cloud().releaseStalls();
    QTRY_VERIFY_WITH_TIMEOUT(m_uploader->getNumActiveUploads() == 0, 30000);
    // The released requests may now get their answers, yet the videos must not be marked as
    // uploaded after the abort.
    for (const QString& id : calib->getVideoIds())
        QVERIFY(!m_project->getVideo(id)->isCloudUploaded());
    QVERIFY(!startedTakes().contains(calib->getTakeName()));
}

void TestCloudRuns::calibrationThenActionEndToEnd() {
    fakecloud::FakeCloud& cloud = m_fx->cloud();
    // The cloud counts over all tests, so only differences from this point mean anything.
    const fakecloud::Counts before = cloud.counts();
    // Real outputs: calibration pickles, a timing pickle, zips of animation files.
    const QString fixtures = m_env->path(QStringLiteral("fixtures_%1").arg(m_project->getProjectId()));
    // Also creates the fixtures folder, so it has to come before the makeZip() calls that write
    // there.
    const std::string timing = setRealVolumeOutputs();
    QVERIFY(!timing.empty());
    std::vector<fakecloud::Output> job;
    job.push_back(
        {"ALL_GLB", "ALL_GLB", ".zip", makeZip(fixtures + "/glb.zip", {"actor_1_vornia.glb"}).toStdString()});
    job.push_back({"ALL_FBX", "ALL_FBX", ".zip",
                   makeZip(fixtures + "/fbx.zip", {"actor_1.fbx", "textures/skin.png"}).toStdString()});
    // The good entry stands before the escaping one: the archive must be refused as a whole, so
    // ok.usdc must not appear either.
    job.push_back({"ALL_USDC", "ALL_USDC", ".zip",
                   makeZip(fixtures + "/slip.zip", {"ok.usdc", "../../escaped.usdc"}).toStdString()});
    job.push_back({"sync_data", "pkl", ".pkl", timing});
    job.push_back({"mp4", "mp4", ".mp4", "rendered"});
    cloud.setJobOutputs(job);

    McTake* calib = newTake("Extrinsic", false);
    McTake* action = newTake("Action", false);
    QVERIFY(calib && action);
    LogCapture log;
    // Processing both at once: the action waits for the calibration.
    McTakeRunsManager* runs = McTakeRunsManager::Instance();
    // With no calibration done or under way the action is refused. As soon as the calibration has
    // been sent, the same question is answered with yes, although its run has not finished.
    QVERIFY(runs->isTakeValidForProcessing(action->getTakeId()).value("isValid").toBool() == false);
    runs->processTakes({QVariant::fromValue(calib)});
    QVERIFY(runs->isTakeValidForProcessing(action->getTakeId()).value("isValid").toBool());
    runs->processTakes({QVariant::fromValue(action)});
    QVERIFY(waitForStatus(calib->getTakeId(), "Completed", 60000));
    QVERIFY(waitForStatus(action->getTakeId(), "Completed", 60000));
    waitJobsEnded();

    // Uploads before any cloud object, and one of each.
    const fakecloud::Counts after = cloud.counts();
    // Two takes with two cameras each make four uploads.
    QCOMPARE(after.uploads - before.uploads, 4);
    QCOMPARE(after.volumes - before.volumes, 1);
    QCOMPARE(after.takes - before.takes, 1);
    QCOMPARE(after.jobs - before.jobs, 1);
    const QStringList started = startedTakes();
    // The order of the starts shows that the action waited for the calibration; the extra
    // parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(started, (QStringList{calib->getTakeName(), action->getTakeName()}));
    // Both runs ended, so their takes are free again.
    for (McTake* t : {calib, action})
        QVERIFY2(!vorn::FileLock::holderOf(vorn::FileLock::takeLockPath(t->takeDir())),
                 qPrintable(t->getTakeName()));

    // The calibration is the project's active one, with its cloud volume.
    const ExtrinsicCloudRunData* calibRun = calib->run()->asExtrinsicCloudData();
    QVERIFY(calibRun && !calibRun->getCloudCalibVolumeId().isEmpty());
    McCalibSet* active = m_project->getActiveCalibration();
    QVERIFY(active);
    QCOMPARE(active->getCloudVolumeId(), calibRun->getCloudCalibVolumeId());
    QVERIFY(m_project->isActiveValidCloudCalibration());
    QCOMPARE(calib->runData()->getCamVideoDelayCrop("cam02").syncDelayMs, 40);
    QVERIFY(log.contains("Invalid output: "));
    QDirIterator escaped(m_env->path(""), {"escaped.pkl"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!escaped.hasNext());

    // The action run used it; its animation files are in the take, its timing file was read.
    const ActionCloudRunData* actionRun = action->run()->asActionCloudData();
    QVERIFY(actionRun);
    // The action must have used the volume created by this test's calibration, not merely some
    // volume.
    QCOMPARE(actionRun->getActionTakeCloudCalibrationVolumeId(), calibRun->getCloudCalibVolumeId());
    QVERIFY(!actionRun->getCloudActionTakeId().isEmpty() && !actionRun->getCloudActionTakeJobId().isEmpty());
    QCOMPARE(action->runData()->getProgressMsg(), QString("Action cloud job completed"));
    QCOMPARE(action->runData()->getCamVideoDelayCrop("cam02").syncDelayMs, 40);
    QCOMPARE(action->runData()->getCamVideoDelayCrop("cam01").syncCropDurationMs, 1500);
    QCOMPARE(action->takeAction_GetTrackAnimGlbPaths().size(), 1);
    const QDir takeRun(action->getRunDir());
    QVERIFY(takeRun.exists("actor_1_vornia.glb"));
    QVERIFY(takeRun.exists("actor_1.fbx"));
    // The cloud's "mp4" output is filed under a name of its own in the run folder.
    QVERIFY(takeRun.exists("rendered_video.mp4"));
    // The zips that unpacked are gone; the one that would write outside its folder stays, unpacked not.
    QVERIFY(!takeRun.exists("ALL_GLB.zip") && !takeRun.exists("ALL_FBX.zip"));
    QVERIFY(takeRun.exists("ALL_USDC.zip"));
    QVERIFY(!takeRun.exists("ok.usdc"));
    QVERIFY(log.contains("Failed to unzip file: "));
    QVERIFY(log.contains("'../../escaped.usdc' leaves its folder"));
    // Searches the whole home of the test environment, because the entry climbs two folders and
    // could land outside the take.
    QDirIterator it(m_env->home(), {"escaped.usdc"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QVERIFY(log.contains("Unzipped file: "));
    // Logs name files, never pre-signed addresses.
    QVERIFY(!log.contains("X-Signature"));
    for (const std::string& secret : cloud.secretsSeen())
        QVERIFY(!log.contains(QString::fromStdString(secret)));
}

void TestCloudRuns::jobEndings_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("msgStart");
    QTest::addRow("volume FAILED") << "fail"
                                   << "VN_080_002_0999"
                                   << "Cloud job failed without error code";
    // The cloud object itself succeeds here; the run fails because there is nothing to download.
    QTest::addRow("volume without outputs")
        << "no outputs"
        << ""
        << "Exception in cloud calib  take job: the cloud volume lists no output files";
    // The error type the cloud answers with becomes the run's error code unchanged; its message is
    // checked through the error data at the end of the test.
    QTest::addRow("query error") << "query error"
                                 << "ValidationError"
                                 << "";
    QTest::addRow("no ending within the polling limit") << "never ends"
                                                        << "VN_080_002_0999"
                                                        << "Cloud job did not finish within 24 hours";
}

void TestCloudRuns::jobEndings() {
    QFETCH(QString, setup);
    QFETCH(QString, code);
    QFETCH(QString, msgStart);
    fakecloud::FakeCloud& cloud = m_fx->cloud();
    if (setup == "fail")
        cloud.setJobsFail(true);
    else if (setup == "no outputs")
        cloud.setVolumeOutputs({});
    else if (setup == "never ends") {
        // The cloud object outlasts the test, so only the polling limit can end this run. The "24
        // hours" in the expected message is fixed text: it stays the same with the limit set to
        // 300 ms.
        cloud.setRunDuration(std::chrono::hours(1));
        McCloudTakeJob::setPollLimitMs(300);
    } else
        cloud.failCall("volumesCreateHumanVolume",
                       {{"errorType", "ValidationError"}, {"message", "bad sources"}, {"errorInfo", nullptr}},
                       1);
    McTake* calib = newTake("Extrinsic", false);
    McTakeRunsManager::Instance()->processTake(calib);
    QVERIFY(waitForStatus(calib->getTakeId(), "Failed", 60000));
    // The job must have ended before the limit is put back, and the limit is put back before the
    // checks, because a failed check leaves the function at once and the setting is shared by the
    // whole process.
    waitJobsEnded();
    McCloudTakeJob::setPollLimitMs(qint64(24) * 60 * 60 * 1000);
    const BaseRunData* d = calib->runData();
    QCOMPARE(d->getErrorCode(), code);
    QVERIFY2(d->getProgressMsg().startsWith(msgStart), qPrintable(d->getProgressMsg()));
    if (setup == "fail") {
        // The error data is stored as JSON text, so it is parsed before its fields are compared.
        const QJsonObject data = QJsonDocument::fromJson(d->getErrorData().toUtf8()).object();
        QCOMPARE(data.value("code").toString(), QString("VnCloudErrorCode.VN_080_002_0999"));
        QCOMPARE(data.value("message").toString(), QString("Cloud job failed without error code"));
        QVERIFY(data.contains("info") && data.contains("is_display") && data.contains("data"));
    }
    if (setup == "query error")
        QCOMPARE(QJsonDocument::fromJson(d->getErrorData().toUtf8()).object().value("message").toString(),
                 QString("bad sources"));
}

void TestCloudRuns::exitWhilePollingThenResume() {
    fakecloud::FakeCloud& cloud = m_fx->cloud();
    cloud.setRunDuration(std::chrono::hours(1));
    McCloudTakeJob::setPollWaitMs(60000); // a poll wait that only a flag can cut short
    QVERIFY(!setRealVolumeOutputs().empty());
    McTake* calib = newTake("Extrinsic", false);
    // The ids are kept as strings because openProject() below destroys the project, and with it
    // the take that calib points to.
    const QString takeId = calib->getTakeId();
    const QString projectId = m_project->getProjectId();
    const fakecloud::Counts before = cloud.counts();
    McTakeRunsManager::Instance()->processTake(calib);
    // This message comes once the job polls; by then the volume exists and its id is in the run
    // data, which the resume depends on.
    QTRY_VERIFY_WITH_TIMEOUT(calib->runData()->getProgressMsg() == "Cloud job is running", 60000);
    const QString volumeId = calib->run()->asExtrinsicCloudData()->getCloudCalibVolumeId();
    QVERIFY(!volumeId.isEmpty());

    // The application quits: the polling job ends within a second and the run stays "Running".
    McTakeRunsManager::Instance()->handleAppQuit();
    // One second against a poll wait of 60 seconds: the threads can end in time only if quitting
    // interrupts the wait.
    QVERIFY(McCloudTakeJob::waitForJobThreads(1000));
    // The unfinished status is kept on purpose: it is how the next opening knows a run that has to
    // go on, whereas "Aborted" or "Failed" would be an ending.
    QCOMPARE(calib->getRunStatus(), QString("Running"));

    // The next start opens the project from its files and resumes without a second volume.
    McCloudTakeJob::setPollWaitMs(50);
    cloud.setRunDuration(std::chrono::milliseconds(0));
    m_statuses.clear();
    openProject(projectId);
    McTake* again = m_project->getTake(takeId);
    QVERIFY(again);
    QVERIFY(waitForStatus(takeId, "Completed", 60000));
    // A single status with this message proves that the job passed the creation step by; the
    // volume count below confirms it from the cloud's side.
    bool skipped = false;
    for (const Status& s : m_statuses)
        skipped |= s.takeId == takeId && s.msg == "Cloud job already created.";
    QVERIFY(skipped);
    waitJobsEnded();
    QCOMPARE(cloud.counts().volumes - before.volumes, 1);
    QCOMPARE(again->run()->asExtrinsicCloudData()->getCloudCalibVolumeId(), volumeId);
    QCOMPARE(m_project->getActiveCalibration()->getCloudVolumeId(), volumeId);

    // An action run stopped while its job polls resumes at the poll: no second cloud take or job.
    cloud.setRunDuration(std::chrono::hours(1));
    McCloudTakeJob::setPollWaitMs(60000);
    // The action can start because the resumed calibration has become the active one of the
    // project just reopened.
    McTake* action = newTake("Action", false);
    const QString actionId = action->getTakeId();
    McTakeRunsManager::Instance()->processTake(action);
    QTRY_VERIFY_WITH_TIMEOUT(action->runData()->getProgressMsg() == "Cloud job is running", 60000);
    McTakeRunsManager::Instance()->handleAppQuit();
    QVERIFY(McCloudTakeJob::waitForJobThreads(1000));
    McCloudTakeJob::setPollWaitMs(50);
    cloud.setRunDuration(std::chrono::milliseconds(0));
    m_statuses.clear();
    openProject(projectId);
    QVERIFY(waitForStatus(actionId, "Completed", 60000));
    waitJobsEnded();
    QStringList messages;
    for (const Status& s : m_statuses)
        if (s.takeId == actionId)
            messages << s.msg;
    QVERIFY2(messages.contains("Cloud take already created") &&
                 messages.contains("Cloud job already created"),
             qPrintable(messages.join('|')));
    QVERIFY(!messages.contains("Creating cloud take") && !messages.contains("Creating cloud job"));
    // before was taken at the start of the test, so one take and one job cover both the
    // interrupted part and the resumed one.
    QCOMPARE(cloud.counts().takes - before.takes, 1);
    QCOMPARE(cloud.counts().jobs - before.jobs, 1);
}

QTEST_MAIN(TestCloudRuns)
#include "tst_cloud_runs.moc"
