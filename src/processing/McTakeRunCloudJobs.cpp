/*
 * Runs a take as a cloud job on a thread of its own, from creating it over polling to downloading
 * its outputs. Starting copies what the work needs on the GUI thread; afterwards the worker
 * reaches the take's record through hand-overs to that thread and posts its signals there. Abort
 * and exit are flags that the worker tests between steps and while waiting, and they leave the
 * steps as exceptions. One place turns every ending into the record's final state. Ids of created
 * cloud objects are stored at once, so a later job continues with them.
 */
#include "McTakeRunCloudJobs.h"

#include "ActionCloudRunData.h"
#include "ActiveProject.h"
#include "BaseRunData.h"
#include "CameraModel.h"
#include "CloudOutputFiles.h"
#include "ExtrinsicCloudRunData.h"
#include "FileOps.h"
#include "GuiThread.h"
#include "Log.h"
#include "McCalibSet.h"
#include "McCloudService.h"
#include "McProject.h"
#include "McRunDirFiles.h"
#include "McRunSubDirNames.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "Paths.h"
#include "RunErrors.h"
#include "RunStatus.h"
#include "TakeType.h"
#include "VnCloudErrorCode.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"
#include "VornUgc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fmt/format.h>

#include <chrono>
#include <thread>

using vorn::errors::Info;
using vorn::errors::VornError;
using Json = nlohmann::json;

namespace {

// A negative value means no override; 0 is a valid override and makes polling go on without a
// pause.
std::atomic<int> g_pollWaitOverrideMs{-1};
std::atomic<qint64> g_pollLimitMs{qint64(24) * 60 * 60 * 1000};

// Job threads that have not ended yet.
std::mutex g_threadsMutex;
// Used with g_threadsMutex, which also guards the count below.
std::condition_variable g_threadsCv;
int g_threads = 0;

std::string str(const QString& s) {
    return s.toStdString();
}
// A non-object, a missing key and a value that is not a string all give an empty text, so callers
// need just one test for a bad answer.
QString qstr(const Json& j, const char* key) {
    if (!j.is_object())
        return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An output as the log may show it: without its pre-signed address.
std::string redacted(Json output) {
    // Works on a copy, so the caller's output keeps the address it needs for the download.
    if (output.is_object() && output.contains("file") && output["file"].is_object() &&
        output["file"].contains("presigned_url"))
        output["file"]["presigned_url"] = "<pre-signed address>";
    return output.dump();
}

// Finds the table by comparing code texts, the cloud table first. The name becomes the prefix of
// the code in the stored error data.
std::string tableOf(const vorn::errors::BaseErrorCode& code) {
    for (const auto* c : vorn::errors::VnCloudErrorCode::members())
        if (c->code == code.code)
            return "VnCloudErrorCode";
    for (const auto* c : vorn::errors::VnDesktopErrorCode::members())
        if (c->code == code.code)
            return "VnDesktopErrorCode";
    return "BaseErrorCode";
}

QString utcNowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// The state that the job object and its thread both use. It is held by shared pointers, so queued
// calls and the download's cancel test can keep using it. The two QPointers turn null when their
// object is deleted, and are to be followed on the GUI thread.
struct McCloudTakeJob::Shared {
    std::atomic_bool abort{false};
    // Abort is the user's wish and is recorded as an ending; exit stops the work and leaves the
    // take's status alone.
    std::atomic_bool exit{false};
    // Set by the thread as soon as work has returned, before it is taken off the thread count.
    std::atomic_bool done{false};
    std::mutex m;
    std::condition_variable cv;
    QPointer<McCloudTakeJob> job;
    QPointer<McTake> take;
    std::thread thread;
    int downloadTimeout = 1800;
    int pollWaitMs = 15000;
};

McCloudTakeJob::McCloudTakeJob(McTake* take, const QString& runId, const QString& runDir,
                               McCloudService* service, QObject* parent)
    : QObject(parent)
    , m_takeId(take->getTakeId())
    , m_runId(runId)
    , m_runDir(runDir)
    , m_service(service)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->job = this;
    m_shared->take = take;
}

McCloudTakeJob::~McCloudTakeJob() {
    if (!m_shared->thread.joinable())
        return;
    // Normally the work ended before its end was handled; a job deleted with its manager stops first.
    requestExit();
    // A plain join could hang: the worker may be waiting for the GUI thread to run a hand-over,
    // and that is the thread standing here. Draining serves such calls until the worker is done.
    // The short wait bounds the time until the next drain.
    while (!m_shared->done.load()) {
        vorn::GuiThread::drain();
        std::unique_lock l(g_threadsMutex);
        g_threadsCv.wait_for(l, std::chrono::milliseconds(5));
    }
    // Quick by now, as the thread has little left to do after setting done.
    m_shared->thread.join();
}

void McCloudTakeJob::setPollWaitMs(int ms) {
    g_pollWaitOverrideMs = ms;
}

int McCloudTakeJob::pollWaitMs() {
    // The order is override, settings file, then 15 seconds. A missing, unreadable or negative
    // setting falls through to the last; "0" is accepted.
    const int override = g_pollWaitOverrideMs.load();
    if (override >= 0)
        return override;
    // The settings file reaches the store with its keys in lower case.
    const QSettings settings;
    const QVariant value = settings.contains(QStringLiteral("cloud/jobPollWaitMs"))
                               ? settings.value(QStringLiteral("cloud/jobPollWaitMs"))
                               : settings.value(QStringLiteral("cloud/jobpollwaitms"));
    bool ok = false;
    const int ms = value.toInt(&ok);
    return ok && ms >= 0 ? ms : 15000;
}

void McCloudTakeJob::setPollLimitMs(qint64 ms) {
    g_pollLimitMs = ms;
}

int McCloudTakeJob::runningJobThreads() {
    std::lock_guard l(g_threadsMutex);
    return g_threads;
}

// Must keep draining for the same reason as the destructor. The count is tested before the
// deadline, so a timeout of 0 still returns true when no thread is left. A negative timeout waits
// without limit.
bool McCloudTakeJob::waitForJobThreads(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        vorn::GuiThread::drain();
        std::unique_lock l(g_threadsMutex);
        if (g_threads == 0)
            return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        g_threadsCv.wait_for(l, std::chrono::milliseconds(5));
    }
}

// Tests whether the suffix contains the format, ignoring case: "A.MP4" gives "mp4". A suffix that
// matches none, such as "mkv", is sent as "mp4".
QString McCloudTakeJob::mapVideoFormatToTakeSourceKey(const QString& videoPath) {
    const QString ext = QFileInfo(videoPath).suffix().toLower();
    if (ext.contains(QLatin1String("mp4")))
        return QStringLiteral("mp4");
    if (ext.contains(QLatin1String("mov")))
        return QStringLiteral("mov");
    if (ext.contains(QLatin1String("avi")))
        return QStringLiteral("avi");
    return QStringLiteral("mp4");
}

// For names that come from the service and become file names in the run folder. They must be one
// path component: "cam1" passes, while "a/b", ".x" and an empty name do not.
bool McCloudTakeJob::isSafeOutputName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0)) && name != QLatin1String("..");
}

// Call on the GUI thread with a take that has a run, since its settings are read without a test.
// What the thread later reads from the snapshot no longer changes.
void McCloudTakeJob::start(McTake* take) {
    // A thread stays joinable after its work has ended, so a job object runs once; another run
    // needs a new job.
    if (m_shared->thread.joinable()) {
        vorn::log::warning("Cloud job of take {} already started", m_takeId);
        return;
    }
    // Everything the work reads, copied here on the GUI thread.
    Snapshot& s = m_snap;
    s.takeName = take->getTakeName();
    s.takeType = take->getTakeType();
    s.projectsDir = vorn::getProjectsDir();
    McProject* project = vorn::activeProject();
    QStringList paths;
    if (project) {
        s.projectId = project->getProjectId();
        s.projectName = project->getProjectName();
        if (const auto model = project->getCameraModel())
            s.lens = model->name;
        // The volume id stays empty unless the active calibration is a valid cloud one. The action
        // job turns an empty id into its own error.
        if (McCalibSet* calib = project->getActiveCalibration();
            calib && project->isActiveValidCloudCalibration())
            s.activeCloudVolumeId = calib->getCloudVolumeId();
        for (const auto& [cameraId, videoId] : take->getTakeCameraVideoIds()) {
            McTakeVideo* video = project->getVideo(videoId);
            // A video that is gone is left out of both the size estimate and the sources; the job
            // goes on with the rest.
            if (!video) {
                vorn::log::warning("Video {} of take {} not found", videoId, m_takeId);
                continue;
            }
            paths << video->getVideoPath();
            s.sources.push_back(
                {cameraId, video->getCloudFileId(), mapVideoFormatToTakeSourceKey(video->getVideoPath())});
        }
    }
    s.videoSizeMb = vorn::calcRequiredDiskSpaceMb(paths);
    if (BaseRunData* d = take->runData()) {
        s.sdkVersion = d->getSdkVersion();
        s.vornProVersion = d->getVornProVersion();
    }
    McTakeRun* run = take->run();
    s.extrinsic = run->getExtrinsicSettingsData();
    s.action = run->getActionSettingsData();
    // The record is of one kind, so at most the matching ids are filled. An id that is not empty
    // was stored by an earlier job and makes runSteps skip the creation.
    if (const ExtrinsicCloudRunData* e = run->asExtrinsicCloudData())
        s.cloudCalibVolumeId = e->getCloudCalibVolumeId();
    if (const ActionCloudRunData* a = run->asActionCloudData()) {
        s.cloudActionTakeId = a->getCloudActionTakeId();
        s.cloudActionTakeJobId = a->getCloudActionTakeJobId();
    }
    // Settings are read here as well, so that the worker does not touch them.
    m_shared->downloadTimeout = vorn::processing::downloadTimeoutSeconds();
    m_shared->pollWaitMs = pollWaitMs();
    {
        std::lock_guard l(g_threadsMutex);
        // Counted before the thread exists, so that waitForJobThreads cannot see 0 while one is
        // about to start.
        ++g_threads;
    }
    std::shared_ptr<Shared> shared = m_shared;
    // Using this inside the thread works because the destructor does not return before the thread
    // has ended.
    m_shared->thread = std::thread([this, shared] {
        work();
        shared->done = true;
        {
            std::lock_guard l(g_threadsMutex);
            --g_threads;
        }
        g_threadsCv.notify_all();
    });
}

// The flag is set before the wake-up, so a woken worker finds it. The worker itself decides when
// to stop; this call does not wait for it.
void McCloudTakeJob::requestAbort() {
    m_shared->abort = true;
    m_shared->cv.notify_all();
}

void McCloudTakeJob::requestExit() {
    m_shared->exit = true;
    m_shared->cv.notify_all();
}

// Queues f for the GUI thread and returns at once. Calls run in the order they were posted. When
// the job has been deleted by then, or there is no application object, f is dropped.
void McCloudTakeJob::post(std::function<void(McCloudTakeJob&)> f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [job = m_shared->job, f = std::move(f)] {
            if (job)
                f(*job);
        },
        Qt::QueuedConnection);
}

// Runs f on the GUI thread and comes back when it is done, so callers may capture local variables
// by reference. It must not be called while holding a lock that the GUI thread could want.
void McCloudTakeJob::withRecord(const std::function<void(McTakeRun&)>& f) {
    const std::shared_ptr<Shared> shared = m_shared;
    vorn::GuiThread::run([&] {
        McTake* take = shared->take;
        // The take can be deleted while the job runs. The exception then ends the work, as there
        // is no record left to write to.
        if (!take || !take->run())
            throw std::runtime_error("the take of the run is gone");
        f(*take->run());
    });
}

// The record is updated before the signal is queued, so a slot that reads the record finds this
// status or a later one.
void McCloudTakeJob::report(const QString& status, int progress, const QString& msg) {
    withRecord([&](McTakeRun& run) {
        if (BaseRunData* d = run.data())
            d->updateStatusProgress(status, progress, msg);
    });
    const QString takeId = m_takeId;
    post([takeId, status, progress, msg](McCloudTakeJob& job) {
        emit job.runStatusChanged(takeId, status, progress, msg);
    });
}

void McCloudTakeJob::checkFlags() {
    // When both flags are set, abort wins and the take is recorded as aborted.
    if (m_shared->abort)
        throw McAbortJobException();
    if (m_shared->exit)
        throw McExitJobEventException();
}

// Sleeps between two polls and throws from checkFlags when the job is to stop. With a wait of 0 it
// tests the flags once and returns.
void McCloudTakeJob::waitPoll() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_shared->pollWaitMs);
    std::unique_lock l(m_shared->m);
    for (;;) {
        checkFlags();
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return;
        // Slices of at most a second: the flags are set without holding this mutex, so a wake-up
        // can fall between the test and the wait. It then costs a second, not the whole poll wait.
        m_shared->cv.wait_for(
            l, std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::seconds(1)),
            [&] { return m_shared->abort.load() || m_shared->exit.load(); });
    }
}

void McCloudTakeJob::checkDiskSpace() const {
    const double required = m_snap.videoSizeMb;
    const double free = vorn::calcFreeDiskSpaceMb(m_snap.projectsDir);
    // Free space equal to the size of the videos is enough. A take without known videos needs 0 MB
    // by this estimate.
    if (free < required)
        throw VornError(vorn::errors::VnDesktopErrorCode::VN_080_001_0006(), Info(),
                        fmt::format("Not enough disk space available. Requires at least {:.1f} MB. Free "
                                    "space: {:.1f} MB.",
                                    required, free));
}

Json McCloudTakeJob::metadata() const {
    Json m = Json::object();
    m["source"] = "VornDesktop";
    m["project_id"] = str(m_snap.projectId);
    m["project_name"] = str(m_snap.projectName);
    m["take_id"] = str(m_takeId);
    m["take_name"] = str(m_snap.takeName);
    m["api_sdk_version"] = str(m_snap.sdkVersion);
    m["vorn_pro_version"] = str(m_snap.vornProVersion);
    return m;
}

// The lens is the name of the project's camera model and therefore the same for all sources.
Json McCloudTakeJob::sources() const {
    Json list = Json::array();
    for (const Source& s : m_snap.sources)
        list.push_back({{"device_label", str(s.cameraId)},
                        {"file_id", str(s.fileId)},
                        {"format", str(s.format)},
                        {"camera_settings", {{"lens", str(m_snap.lens)}}}});
    return list;
}

Json McCloudTakeJob::timeWindow(const TimeWindow& w) {
    return {{"start_time", w.start}, {"end_time", w.end}};
}

Json McCloudTakeJob::syncMethod(const BaseSettingsData& s) {
    // Without claps the key is still sent, with null as its value.
    const std::optional<TimeWindow> clap = s.clapWindow();
    return {{"clap_window", clap ? timeWindow(*clap) : Json(nullptr)}};
}

// Asks retrieve again and again until the job has finished, failed, been stopped or run out of
// time. On return m_current is maxProgress. The service gives no percentage, so the bar moves one
// point per poll: from 30 to 80 takes 50 running polls, about 12.5 minutes at 15 seconds each, and
// then stands at 80.
void McCloudTakeJob::pollUntilFinished(const std::function<Json()>& retrieve, int maxProgress,
                                       bool runningOnlyOnState) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_pollLimitMs.load());
    // The limit is tested between polls, so a request under way is not cut off by it.
    while (std::chrono::steady_clock::now() < deadline) {
        const Json answer = retrieve();
        const QString created = qstr(answer, "created");
        withRecord([&](McTakeRun& run) {
            if (BaseRunData* d = run.data())
                d->setLatestJobUpdateTime(created);
        });
        const QString state = qstr(answer, "state");
        if (state == QLatin1String("FINISHED")) {
            m_current = maxProgress;
            withRecord([&](McTakeRun& run) {
                if (BaseRunData* d = run.data())
                    d->setEndTime(created);
            });
            report(RunStatus::RUNNING, maxProgress, QStringLiteral("Cloud job completed"));
            return;
        }
        if (state == QLatin1String("FAILED")) {
            m_current = maxProgress;
            throw VornError(vorn::errors::VnCloudErrorCode::VN_080_002_0999(), Info(),
                            std::string("Cloud job failed without error code"));
        }
        // With runningOnlyOnState a job in another state, such as one still queued, leaves the bar
        // where it is. Without it, any answer that is neither finished nor failed counts as
        // running.
        if (state == QLatin1String("RUNNING") || !runningOnlyOnState) {
            m_current = std::min(maxProgress, m_current + 1);
            report(RunStatus::RUNNING, m_current, QStringLiteral("Cloud job is running"));
        }
        checkFlags();
        waitPoll();
    }
    // Ours: a day without an ending would otherwise go on to empty results and end "Completed".
    vorn::log::error("Cloud job of take {} did not finish within {} minutes", m_takeId,
                     g_pollLimitMs.load() / 60000);
    throw VornError(vorn::errors::VnCloudErrorCode::VN_080_002_0999(), Info(),
                    std::string("Cloud job did not finish within 24 hours"));
}

// The output must have a "file" object, which the callers test first: reading a missing key of a
// constant JSON value is undefined.
void McCloudTakeJob::download(const Json& output, const QString& path) {
    const Json& file = output["file"];
    const std::string url =
        file.is_object() && file.contains("presigned_url") && file["presigned_url"].is_string()
            ? file["presigned_url"].get<std::string>()
            : std::string();
    const QString name = qstr(file, "name");
    const std::shared_ptr<Shared> shared = m_shared;
    // The downloader asks the function whether to stop. A false result then becomes the abort or
    // exit exception, depending on which flag is set.
    const bool done =
        vorn::processing::downloadOutputFile(url, path, name, shared->downloadTimeout, [shared] {
            return shared->abort.load() || shared->exit.load();
        });
    if (!done)
        checkFlags();
}

// Runs inside the exception handlers of work, where a further exception would not reach the
// handlers beside it. It would leave the thread function and terminate the program.
void McCloudTakeJob::end(const std::function<void()>& ending) {
    try {
        ending();
    } catch (const std::exception& e) {
        // The GUI thread no longer serves hand-overs (the end of the process), or the take went.
        vorn::log::error("Cloud job of take {} could not store its ending: {}", m_takeId, e.what());
    }
}

// The thread's whole run: announce the start, do the steps, record how they ended, announce the
// end. The handlers go from the special exceptions to the general one.
void McCloudTakeJob::work() {
    {
        const QString takeId = m_takeId;
        post([takeId](McCloudTakeJob& job) { emit job.runStarted(takeId); });
    }
    try {
        runSteps();
    } catch (const McAbortJobException&) {
        end([&] {
            report(RunStatus::ABORTED, 100, QStringLiteral("Job aborted by user"));
            const QString at = utcNowIso();
            withRecord([&](McTakeRun& run) {
                if (BaseRunData* d = run.data())
                    d->setEndTime(at);
            });
        });
    } catch (const McExitJobEventException&) {
        // Nothing is reported, so the record keeps its last running state and the cloud ids stored
        // so far. A later job can pick the work up from them.
        vorn::log::info("Exit event in cloud calib job: {}", m_takeId);
    } catch (const VornError& e) {
        end([&] {
            Json data = Json::object();
            // The table's name, a dot and the code's text, so that a reader of the data knows
            // where to look the code up.
            data["code"] = tableOf(e.code()) + "." + e.codeText();
            data["info"] = Json::parse(e.info().dump());
            data["message"] = e.message();
            data["is_display"] = e.isDisplay();
            data["data"] = Json::parse(e.data().dump());
            const QString code = QString::fromStdString(e.codeText());
            const QString dataText = QString::fromStdString(data.dump());
            vorn::log::error("Cloud job of take {} failed: {}", m_takeId, e.what());
            // Code and data are stored before the status, so that whoever reacts to FAILED finds
            // them in the record.
            withRecord([&](McTakeRun& run) {
                if (BaseRunData* d = run.data()) {
                    d->setErrorCode(code);
                    d->setErrorData(dataText);
                }
            });
            report(RunStatus::FAILED, 100, QString::fromStdString(e.message()));
        });
    } catch (const vorn::cloud::VornUgcQueryError& e) {
        end([&] {
            const Json& errors = e.errors();
            // The first error of the answer stands for all of them. An empty list gives an empty
            // object and the substitute code below.
            const Json first = errors.is_array() && !errors.empty() ? errors[0] : Json::object();
            QString code = qstr(first, "errorType");
            if (code.isEmpty())
                code = QStringLiteral("Not Found Error Code");
            const QString dataText = QString::fromStdString(first.dump());
            vorn::log::error("Cloud job error: {}", dataText);
            withRecord([&](McTakeRun& run) {
                if (BaseRunData* d = run.data()) {
                    d->setErrorCode(code);
                    d->setErrorData(dataText);
                }
            });
            report(RunStatus::FAILED, 100, McCloudService::getErrorMsg(e));
        });
    } catch (const std::exception& e) {
        vorn::log::error("Exception in cloud take job: {}", e.what());
        end([&] {
            report(RunStatus::FAILED, 100,
                   QStringLiteral("Exception in cloud calib  take job: ") + QString::fromUtf8(e.what()));
        });
    }
    const QString takeId = m_takeId;
    // Posted after every ending, the exit included. It comes behind the status signals in the
    // queue, so listeners have seen the last status when it arrives.
    post([takeId](McCloudTakeJob& job) { emit job.runFinished(takeId); });
}

// ---------------------------------------------------------------------------------------------------

void McCalibTakeCloudJob::checkValidForRun(const McTake* take, const McProject* project) {
    if (take->getNumVideos() != project->getNumberOfCameras())
        throw McTakeRunCheckError(
            QStringLiteral("Number of videos in Take does not match the project setting."));
}

// The bar is at 5 for the preparation, 30 once the volume exists, 80 when the cloud is done,
// towards 95 during the downloads and 100 at the end.
void McCalibTakeCloudJob::runSteps() {
    m_current = 5;
    report(RunStatus::RUNNING, 5, QString());
    checkDiskSpace();
    checkFlags();

    QString volumeId = snap().cloudCalibVolumeId;
    // An earlier job has created the volume; creating another would start the same calculation
    // twice.
    if (!volumeId.isEmpty()) {
        vorn::log::info("Cloud job already created: {}", volumeId);
        m_current = 30;
        report(RunStatus::RUNNING, 30, QStringLiteral("Cloud job already created."));
    } else {
        const Json src = sources();
        vorn::log::info("Cloud calib job sources: {}", src.dump());
        report(RunStatus::RUNNING, 5, QStringLiteral("Creating cloud calib job"));
        const McExtrinsicSettingsData& s = snap().extrinsic;
        const Json answer = service()->volumes_create_human_volume(
            metadata(), src, str(QStringLiteral("calib_") + snap().takeName), s.humanSubjectHeight, "NORMAL",
            syncMethod(s), timeWindow(s.clipWindow()));
        volumeId = qstr(answer, "id");
        // Thrown before anything is stored, so the next job does not take an empty id for an
        // existing volume.
        if (volumeId.isEmpty())
            throw std::runtime_error("the cloud service answered the volume without an id");
        const QString created = qstr(answer, "created");
        // Stored right after the creation and before the flags are tested, so an abort or exit
        // from here on does not lose the volume.
        withRecord([&](McTakeRun& run) {
            if (BaseRunData* d = run.data())
                d->setStartTime(created);
            if (ExtrinsicCloudRunData* e = run.asExtrinsicCloudData())
                e->setCloudCalibVolumeId(volumeId);
        });
        vorn::log::info("Created cloud calib job: {}", volumeId);
        m_current = 30;
        report(RunStatus::RUNNING, 30, QStringLiteral("Created cloud calib job"));
    }
    checkFlags();

    report(RunStatus::RUNNING, m_current, QStringLiteral("Waiting for cloud job to completes"));
    const std::string id = str(volumeId);
    pollUntilFinished([&] { return service()->volumes_retrieve_human_volume(id); }, 80, true);
    checkFlags();

    report(RunStatus::RUNNING, m_current, QStringLiteral("Checking calib output files"));
    // A second request, as the outputs are listed on demand and the polls do not ask for them.
    const Json answer = service()->volumes_retrieve_human_volume(id, Json::array({"outputs"}));
    const Json outputs = answer.is_object() && answer.contains("outputs") ? answer["outputs"] : Json();
    if (!outputs.is_array() || outputs.empty())
        throw std::runtime_error(
            "the cloud volume lists no output files, so no share per output can be computed");
    // After polling m_current is 80, which leaves 15 points: three outputs get 5 each. The lower
    // bound of 5 keeps the share positive whatever m_current is.
    const double share = std::max(95.0 - m_current, 5.0) / double(outputs.size());
    double progress = m_current;
    const QDir runDir(getRunDir());
    for (const Json& output : outputs) {
        checkFlags();
        const QString key = qstr(output, "key");
        const Json file = output.is_object() && output.contains("file") ? output["file"] : Json();
        // A bad entry is logged and skipped without failing the job. Its share is not added, so
        // the bar then stops short of 95 before it jumps to 100.
        if (key.isEmpty() || !file.is_object()) {
            vorn::log::warning("Invalid output: {}", redacted(output));
            continue;
        }
        const QString type = qstr(file, "type");
        QString path;
        if (key.endsWith(QLatin1String("volume_output")) && type == QLatin1String(".pkl")) {
            // The key tells that it is a camera file, the format tells which one:
            // "cam1_volume_output" becomes cam1.pkl in the Calib folder. What is left after the
            // removal is checked, as it becomes part of the path.
            QString camera = qstr(output, "format");
            camera.remove(QStringLiteral("_volume_output"));
            if (!isSafeOutputName(camera)) {
                vorn::log::warning("Invalid output: {}", redacted(output));
                continue;
            }
            path = runDir.filePath(McRunSubDirNames::Calib + u'/' + camera + QStringLiteral(".pkl"));
        } else if (key == QLatin1String("volume_report") && type == QLatin1String(".pdf")) {
            path = runDir.filePath(McRunSubDirNames::CalibQuality + QStringLiteral("/volume_report.pdf"));
        } else if (key == QLatin1String("sync_data") &&
                   type == u'.' + QFileInfo(McRunDirFiles::TIMING).suffix()) {
            path = McRunDirFiles::getSyncDataFilePath(getRunDir());
        } else {
            // Other outputs are not used by a calibration and are passed over without a warning.
            continue;
        }
        download(output, path);
        const QString name = qstr(file, "name");
        m_current = int(progress);
        report(RunStatus::RUNNING, m_current, QStringLiteral("Downloaded output file: ") + name);
        // Kept as a real number so that fractions add up: four outputs have 3.75 each, and the bar
        // shows 80, 83, 87 and 91 for them.
        progress += share;
        m_current = int(progress);
    }
    m_current = 100;
    report(RunStatus::COMPLETED, 100, QStringLiteral("Calib cloud job completed"));
}

// ---------------------------------------------------------------------------------------------------

void McActionTakeCloudJob::checkValidForRun(const McTake* take, const McProject* project) {
    // The number of videos is checked first, so its message comes before one about the
    // calibration.
    McCalibTakeCloudJob::checkValidForRun(take, project);
    if (project->getCalibrationState() == QLatin1String("Extrinsic"))
        return;
    const QString calib = takeTypeValue(TakeType::Extrinsic);
    // A calibration that is queued or running is enough for now. Whether it gave a usable volume
    // shows when the action job starts and takes its snapshot.
    if (!project->getTakesByTypeStatus(calib, RunStatus::RUNNING).isEmpty() ||
        !project->getTakesByTypeStatus(calib, RunStatus::QUEUED).isEmpty())
        return;
    throw McTakeRunCheckError(
        QStringLiteral("Process a successful calibration in order to process an action take"));
}

// Two cloud objects are made in turn, the take and then the job on it. Each has its own stored id,
// so a repeated run skips what exists: both, or just the take when creating the job had failed.
void McActionTakeCloudJob::runSteps() {
    m_current = 5;
    report(RunStatus::RUNNING, 5, QString());
    checkDiskSpace();
    checkFlags();
    const McActionSettingsData& s = snap().action;

    QString takeId = snap().cloudActionTakeId;
    if (!takeId.isEmpty()) {
        m_current = 25;
        report(RunStatus::RUNNING, 25, QStringLiteral("Cloud take already created"));
    } else {
        const QString volumeId = snap().activeCloudVolumeId;
        // Needed for a new cloud take only; one that exists was already created with its volume.
        if (volumeId.isEmpty())
            throw VornError(vorn::errors::VnDesktopErrorCode::VN_080_001_0007(), Info(),
                            std::string("No active calibration found in the project"));
        withRecord([&](McTakeRun& run) {
            if (ActionCloudRunData* a = run.asActionCloudData())
                a->setActionTakeCloudCalibrationVolumeId(volumeId);
        });
        const Json src = sources();
        const int step = 25 - m_current;
        // Half of the way to 25 while the request runs: 5 + 20 / 2 = 15.
        m_current += step / 2;
        report(RunStatus::RUNNING, m_current, QStringLiteral("Creating cloud take"));
        const Json answer =
            service()->takes_create_multicam(src, str(getTakeId()), metadata(), str(volumeId), syncMethod(s));
        takeId = qstr(answer, "id");
        if (takeId.isEmpty())
            throw std::runtime_error("the cloud service answered the take without an id");
        // Stored before the job is created, so that a failure there does not lead to a second
        // cloud take.
        withRecord([&](McTakeRun& run) {
            if (ActionCloudRunData* a = run.asActionCloudData())
                a->setCloudActionTakeId(takeId);
        });
        m_current = 25;
        report(RunStatus::RUNNING, 25, QStringLiteral("Created cloud take"));
    }
    checkFlags();

    QString jobId = snap().cloudActionTakeJobId;
    if (!jobId.isEmpty()) {
        m_current = 30;
        report(RunStatus::RUNNING, 30, QStringLiteral("Cloud job already created"));
    } else {
        // Whole-number division again: 25 + 5 / 2 gives 27.
        m_current += (30 - m_current) / 2;
        report(RunStatus::RUNNING, m_current, QStringLiteral("Creating cloud job"));
        const Json options = {{"trackBall", s.ballTracking},
                              {"trackFingers", s.handTracking},
                              {"zorozModel", str(s.zorozModel.toUpper())}};
        // Without a valid rig the service is sent null rather than an empty name.
        const Json rig = s.rig.isValid() ? Json(str(s.rig.name)) : Json(nullptr);
        const Json outputs = Json::array(
            {"ALL_FBX", "ALL_GLB", "ALL_USDC", "ALL_USDZ", "ALL_BLEND", "SYNC_DATA", "RENDER_VIDEO"});
        const Json answer =
            service()->jobs_create_multicam(str(takeId), s.numActors, str(getTakeId()), options, rig,
                                            metadata(), timeWindow(s.clipWindow()), outputs);
        jobId = qstr(answer, "id");
        if (jobId.isEmpty())
            throw std::runtime_error("the cloud service answered the job without an id");
        const QString created = qstr(answer, "created");
        // The job id goes into the record at once, for the same reason as the take id.
        withRecord([&](McTakeRun& run) {
            if (BaseRunData* d = run.data())
                d->setStartTime(created);
            if (ActionCloudRunData* a = run.asActionCloudData())
                a->setCloudActionTakeJobId(jobId);
        });
        m_current = 30;
        report(RunStatus::RUNNING, 30, QStringLiteral("Created cloud job"));
    }
    checkFlags();

    const std::string id = str(jobId);
    // Unlike the calibration, a job that still waits in the cloud moves the bar too.
    pollUntilFinished([&] { return service()->jobs_retrieve(id); }, 80, false);
    checkFlags();

    report(RunStatus::RUNNING, m_current, QStringLiteral("Checking output files"));
    const Json answer = service()->jobs_retrieve(id, Json::array({"take", "outputs", "client"}));
    const Json outputs = answer.is_object() && answer.contains("outputs") ? answer["outputs"] : Json();
    if (!outputs.is_array() || outputs.empty())
        throw std::runtime_error(
            "the cloud job lists no output files, so no share per output can be computed");
    // 15 points are left after polling, so five outputs have 3 each.
    const double share = (95.0 - m_current) / double(outputs.size());
    double progress = m_current;
    const QString blender = QDir(getRunDir()).filePath(McRunSubDirNames::Blender);
    for (const Json& output : outputs) {
        checkFlags();
        vorn::log::info("Prepare to download output file: {}", redacted(output));
        const QString key = qstr(output, "key");
        const Json file = output.is_object() && output.contains("file") ? output["file"] : Json();
        const QString type = qstr(file, "type");
        QString path;
        // The two special keys are compared without regard to case and get fixed local names.
        // Others are named after key and type: "scene" with ".fbx" becomes scene.fbx in the
        // Blender folder. A type must be empty or a dot followed by an acceptable name, so ".a/b"
        // leaves the path empty.
        if (key.toLower() == QLatin1String("sync_data"))
            path = McRunDirFiles::getSyncDataFilePath(getRunDir());
        else if (key.toLower() == QLatin1String("mp4"))
            path = blender + u'/' + McRunDirFiles::RENDERED_VIDEO;
        else if (isSafeOutputName(key) &&
                 (type.isEmpty() || (type.startsWith(u'.') && isSafeOutputName(type.mid(1)))))
            path = blender + u'/' + key + type;
        if (path.isEmpty() || !file.is_object()) {
            vorn::log::warning("Invalid output: {}", redacted(output));
            continue;
        }
        const QString name = qstr(file, "name");
        // Half a share before the download and half after it, so the bar also moves during a
        // single large file: with 3 points each, 80 becomes 81 and then 83.
        progress += share / 2;
        m_current = int(progress);
        report(RunStatus::RUNNING, m_current, QStringLiteral("Downloading output file: ") + name);
        download(output, path);
        progress += share / 2;
        m_current = int(progress);
        report(RunStatus::RUNNING, m_current, QStringLiteral("Downloaded output file: ") + name);
        if (path.endsWith(QLatin1String(".zip"))) {
            const QString folder = QFileInfo(path).absolutePath();
            try {
                // The archive is removed after its content has been unpacked. A failure here is
                // logged and does not fail the job, as the download itself succeeded.
                vorn::processing::unzipInto(path, folder);
                vorn::log::info("Unzipped file: {} to {}", path, folder);
                QFile::remove(path);
            } catch (const std::exception& e) {
                // The archive stays, so that nothing of it is lost.
                vorn::log::error("Failed to unzip file: {} exception: {}", path, e.what());
            }
        }
    }
    m_current = 100;
    // Reached also when single outputs were skipped as invalid; an exception from a download would
    // have left the loop before this.
    report(RunStatus::COMPLETED, 100, QStringLiteral("Action cloud job completed"));
}
