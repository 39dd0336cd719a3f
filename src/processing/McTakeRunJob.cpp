/*
 * Carries one engine run from set-up to clean-up on a pool thread. body() gets the settings from
 * the subclass, launches the engine, then alternates between sleeping a tick and looking at the
 * channel. Failures, aborts and exit requests are thrown as exceptions, so they meet in body()'s
 * handlers, which choose the final status. After that the run's workers are signalled, the engine
 * is terminated and jobFinished goes out last. The requesting threads reach the running body
 * through two atomic flags and a condition variable.
 */
#include "McTakeRunJob.h"

#include "Dates.h"
#include "DefaultErrorCodes.h"
#include "EngineLauncher.h"
#include "EngineSettingsGen.h"
#include "Log.h"
#include "McBaseWorker.h"
#include "Paths.h"
#include "RunErrors.h"
#include "RunProgress.h"
#include "RunStatus.h"
#include "VornError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QThreadPool>
#include <QUuid>

#include <csignal>
#include <vector>

using vorn::errors::VornError;
using namespace vorn::processing;

namespace {

const QString Running = QStringLiteral("Running");
// Used when the engine stops without a report, or reports a failure whose error_code is absent,
// empty or not text.
const char* const UnknownCode = "VN_060_999_0999";

// The live processes whose name matches re and whose environment holds entry.
std::vector<std::pair<qint64, QString>> processesWith(const QRegularExpression& re, const QByteArray& entry) {
    std::vector<std::pair<qint64, QString>> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& dir : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Process folders have numeric names; others, such as "sys", fail the conversion and are
        // skipped.
        const qint64 pid = dir.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(proc.filePath(dir + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.read(4096);
        // "pid (name) state ...": the name may hold blanks and parentheses; it ends at the last ')'.
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        // The state letter follows the last ')' and one blank. In "42 (a) b) S 1" that parenthesis
        // is at index 8, so the state is at 10 and the name is "a) b". A zombie ("Z") has already
        // ended, so signalling it would do nothing.
        if (open < 0 || close < open || line.mid(close + 2, 1) == "Z")
            continue;
        const QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        if (!re.match(name).hasMatch())
            continue;
        // Processes that may not be read (another user's) are passed over.
        QFile environ(proc.filePath(dir + "/environ"));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // Entries are separated by zero bytes and compared whole, so a token that merely begins
        // like another one does not match. At most the first 1 MiB is looked at.
        const QList<QByteArray> vars = environ.read(1 << 20).split('\0');
        if (vars.contains(entry))
            out.emplace_back(pid, name);
    }
    return out;
}

} // namespace

// The token is new for each job object, which tells two runs of the same take apart when their
// processes are searched for.
McTakeRunJob::McTakeRunJob(const QString& takeId, const QString& takeType, const QString& runDir,
                           QObject* parent)
    : QObject(parent)
    , m_takeId(takeId)
    , m_takeType(takeType)
    , m_runDir(runDir)
    , m_runToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

McTakeRunJob::~McTakeRunJob() = default;

QString McTakeRunJob::getSettingsPath() const {
    return QDir(m_runDir).filePath(InputSettingsFileName);
}

// The task captures this, so the job object has to stay alive until jobFinished, the last thing
// body() emits.
void McTakeRunJob::start_run() {
    auto* worker = new McBaseWorker([this] {
        body();
        return QVariant();
    });
    QThreadPool::globalInstance()->start(worker);
}

void McTakeRunJob::requestAbort() {
    vorn::log::info("requesting abort for take {}", m_takeId);
    // Set before the notify, so that a woken waitTick() finds its condition true. Set-up is not
    // interrupted: a request made during it is acted on after the engine has started and the
    // channel has been looked at once.
    m_abort = true;
    m_wake.notify_all();
}

// Ends the engine like an abort, but stores no end time and emits no final status. When both
// requests are pending the abort wins, because body() tests it first.
void McTakeRunJob::requestExit() {
    vorn::log::info("requesting exit for take {}", m_takeId);
    m_exit = true;
    m_wake.notify_all();
}

EngineProcessArgs McTakeRunJob::engineArgs() const {
    EngineProcessArgs a;
    a.python = enginePythonPath();
    a.launcher = engineLauncherPath();
    a.errorTables = QDir(QFileInfo(a.launcher).path()).filePath(QStringLiteral("ops_error_tables.json"));
    a.logSettings = QDir(vorn::getSettingsDir()).filePath(QStringLiteral("pipeline_log_settings.yaml"));
    return a;
}

void McTakeRunJob::emitStatus(const QString& status, int progress, const QString& msg) {
    emit runStatusChanged(m_takeId, status, progress, msg);
}

void McTakeRunJob::waitTick() {
    std::unique_lock lock(m_waitMutex);
    // The predicate makes this return at once when a request is already pending, and keeps a
    // spurious wake-up from ending the tick early.
    m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs),
                    [this] { return m_abort.load() || m_exit.load(); });
    ++m_ticks;
}

// With a 5 s tick, three waiting messages take about 15 s to work through, as each call takes one.
bool McTakeRunJob::checkChannel(EngineProcess& engine, const QStringList& ops) {
    const std::optional<nlohmann::json> msg = engine.takeMessage();
    if (!msg) {
        // The stream has ended without a final report: the engine is gone and nothing more can come.
        if (engine.drained())
            throw VornError(
                vorn::errors::make_error_code(UnknownCode, {}, "The processing engine stopped unexpectedly"),
                vorn::errors::Info(), "The processing engine stopped unexpectedly");
        return false;
    }
    vorn::log::info("worker monitor: received msg from worker: {}", msg->dump());
    auto text = [&](const char* key, const char* fallback) {
        const auto it = msg->find(key);
        return it != msg->end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
    };
    // A message without a readable state counts as a failure, so a malformed report ends the run.
    const std::string state = text("pipeline_state", "FAILED");
    const QString op = QString::fromStdString(text("cur_ops", ""));
    const std::string message = text("cur_ops_message", "");
    if (state == "FAILED") {
        storeEndTime(vorn::getCurrentDate());
        std::string code = text("error_code", UnknownCode);
        if (code.empty())
            code = UnknownCode;
        throw VornError(vorn::errors::make_error_code(code, {}, message), vorn::errors::Info(), message);
    }
    if (state == "FINISHED") {
        vorn::log::info("worker monitor: pipeline finished the processing");
        storeEndTime(vorn::getCurrentDate());
        emitStatus(QStringLiteral("Completed"), 100, QString::fromStdString(message));
        return true;
    }
    emitStatus(Running, opsProgress(ops, op, progressBase()), "Running " + op);
    return false;
}

void McTakeRunJob::body() {
    // Declared outside the try block, so that the clean-up below reaches it however the run ended.
    EngineProcess engine;
    emitStatus(Running, 1, QString());
    try {
        const vorn::formats::YamlDocument config = setUpJob();
        const QStringList ops = switchedOnOps(config);
        emitStatus(Running, 5, QString());
        storeStartTime(vorn::getCurrentDate());
        EngineProcessArgs args = engineArgs();
        args.takeType = m_takeType;
        args.runDir = m_runDir;
        args.settingsPath = getSettingsPath();
        args.runToken = m_runToken;
        engine.start(args);
        emitStatus(Running, 10, QString());
        while (true) {
            waitTick();
            // Looked at before the flags: a finish report that arrives in the same tick as an
            // abort still gives Completed.
            if (checkChannel(engine, ops))
                break;
            if (m_abort)
                throw McAbortJobException();
            if (m_exit)
                throw McExitJobEventException();
        }
    } catch (const VornError& e) {
        storeEndTime(vorn::getCurrentDate());
        emitStatus(QStringLiteral("Failed"), 100, QString::fromStdString(e.message()));
    } catch (const McAbortJobException&) {
        storeEndTime(vorn::getCurrentDate());
        emitStatus(QStringLiteral("Aborted"), 100, QStringLiteral("Job aborted by user"));
    } catch (const McExitJobEventException&) {
        vorn::log::info("Exit event in cloud calib job: {}", m_takeId);
    } catch (const std::exception& e) {
        vorn::log::error("worker monitor: exception happens {}", e.what());
        storeEndTime(vorn::getCurrentDate());
        emitStatus(QStringLiteral("Failed"), 100, QString::fromUtf8(e.what()));
    }
    if (engine.isStarted()) {
        // Only the workers of this run's engine: another run's must live on.
        const QString pattern =
            QSettings()
                .value(QStringLiteral("engine/worker_kill_pattern"), QStringLiteral("^mocap-nogui$"))
                .toString();
        // Workers are found by their environment and not by their parent, so the second search
        // still finds them once the engine is gone.
        killRunProcessesByName(m_runToken, pattern);
        engine.terminate();
        // Whatever the engine started while it was being ended.
        killRunProcessesByName(m_runToken, pattern);
    }
    emit jobFinished(m_takeId);
}

int McTakeRunJob::killRunProcessesByName(const QString& runToken, const QString& pattern) {
    const QRegularExpression re(pattern);
    // An empty token could not tell one run from another, so it is refused like a bad pattern.
    if (!re.isValid() || runToken.isEmpty()) {
        vorn::log::error("Invalid worker kill pattern: {}", pattern);
        return 0;
    }
    int count = 0;
    for (const auto& [pid, name] :
         processesWith(re, QByteArray(RunTokenVariable) + "=" + runToken.toUtf8())) {
        vorn::log::info("Terminating process {} (PID: {})", name, pid);
        // Fails when, for example, the process has ended since the search; it is then not counted.
        // SIGTERM is a request, and nothing here waits for the process to go.
        if (::kill(pid_t(pid), SIGTERM) == 0)
            ++count;
    }
    return count;
}
