/*
 * Runs the engine launcher as a child process and turns the JSON lines it writes to a pipe into a
 * queue of messages. start creates the message pipe and a wake pipe, launches the child and gives
 * the read end to a thread running readLoop. That thread fills m_queue under m_mutex, while
 * takeMessage and drained serve the caller from it. terminate, also called by the destructor, ends
 * the child, joins the thread and only then closes the wake pipe.
 */
#include "EngineProcess.h"

#include "Log.h"

#include <QDir>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace vorn::processing {

namespace {

constexpr int ChildFd = 3;
constexpr std::size_t MaxLineBytes = 1 << 20;

// Trouble in the stream is reported as a message of its own, so the caller learns of it through
// the same queue.
nlohmann::json failedMessage(const std::string& text) {
    return {{"cur_ops", "FAILED"},
            {"cur_ops_message", text},
            {"pipeline_state", "FAILED"},
            {"error_code", "VN_060_999_0999"}};
}

} // namespace

EngineProcess::~EngineProcess() {
    terminate();
}

void EngineProcess::start(const EngineProcessArgs& a) {
    if (m_process)
        throw std::runtime_error("the engine process has already been started");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the engine message pipe");
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("cannot create the engine message pipe");
    }
    const int writeEnd = fds[1];

    QStringList args{a.launcher, "run",        "--take-type",  a.takeType, "--run-dir",
                     a.runDir,   "--settings", a.settingsPath, "--msg-fd", QString::number(ChildFd)};
    if (!a.errorTables.isEmpty())
        args << "--error-tables" << a.errorTables;
    if (!a.logSettings.isEmpty())
        args << "--log-settings" << a.logSettings;

    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine's numeric library would otherwise start a thread per core for every worker.
    env.insert("OPENBLAS_NUM_THREADS", "4");
    if (!a.runToken.isEmpty())
        env.insert(RunTokenVariable, a.runToken);
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(a.runDir);
    const QString logDir = QDir(a.runDir).filePath("log");
    QDir().mkpath(logDir);
    // Both streams share one file; append mode keeps them from overwriting each other and
    // preserves earlier output.
    p->setStandardOutputFile(QDir(logDir).filePath("engine_console.log"), QIODevice::Append);
    p->setStandardErrorFile(QDir(logDir).filePath("engine_console.log"), QIODevice::Append);
    // Only this child gets the write end, placed between fork and exec, so that no other program started
    // at the same moment inherits the pipe and keeps the stream from ending.
    p->setChildProcessModifier([writeEnd] {
        // dup2 gives a copy without close-on-exec, but does nothing when both numbers are equal.
        // If the write end is already 3, the flag must be cleared by hand or exec would close the
        // pipe.
        if (writeEnd == ChildFd)
            ::fcntl(ChildFd, F_SETFD, 0);
        else
            ::dup2(writeEnd, ChildFd);
    });
    log::info("engine process: {} {}", a.python, args.join(' '));
    p->start(a.python, args);
    // After this wait the parent closes its own write end; left open, it would keep the reader
    // from ever seeing the end of the stream.
    const bool started = p->waitForStarted(30000);
    ::close(writeEnd);
    if (!started) {
        ::close(fds[0]);
        const QString why = p->errorString();
        throw std::runtime_error("cannot start the engine process " + a.python.toStdString() + ": " +
                                 why.toStdString());
    }
    m_pid = p->processId();
    m_process = std::move(p);
    // The reader owns the read end from here and closes it when its loop ends.
    m_reader = std::thread([this, fd = fds[0]] { readLoop(fd); });
}

void EngineProcess::readLoop(int fd) {
    std::string pending;
    char buf[4096];
    while (true) {
        pollfd pfds[2] = {{fd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(pfds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked before the data, so a wake-up ends the loop even while a stray writer keeps the
        // pipe full.
        if (pfds[1].revents)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, std::size_t(n));
        std::size_t nl;
        // A read can end mid-line, so the rest waits in pending: {"a":1}, a newline and {"b" give
        // one message now, and the second once its newline arrives.
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.empty())
                continue;
            // With exceptions off, bad JSON gives a discarded value, which is not an object
            // either; a throw here would leave the thread and end the program.
            nlohmann::json msg = nlohmann::json::parse(line, nullptr, false);
            if (!msg.is_object())
                msg = failedMessage("The processing engine sent a message that is not understood: " +
                                    line.substr(0, 200));
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(msg));
        }
        // Whole lines are already gone, so this measures just the unfinished one. What follows
        // after the clear is read as a new line.
        if (pending.size() > MaxLineBytes) {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(failedMessage("The processing engine sent a message longer than 1 MiB"));
            pending.clear();
        }
    }
    ::close(fd);
    // Set after the last push, so once drained sees it, an empty queue stays empty.
    m_eof = true;
}

std::optional<nlohmann::json> EngineProcess::takeMessage() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return std::nullopt;
    nlohmann::json msg = std::move(m_queue.front());
    m_queue.pop_front();
    return msg;
}

bool EngineProcess::drained() {
    if (!m_eof)
        return false;
    std::lock_guard lock(m_mutex);
    return m_queue.empty();
}

// Does nothing before start or on a second call. Messages already queued can still be taken
// afterwards.
void EngineProcess::terminate() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
    }
    if (m_reader.joinable()) {
        // The reader ends by itself at the end of the stream; a program the engine left behind may still
        // hold the pipe, so it is woken after a grace period for what is left to come.
        for (int i = 0; i < 50 && !m_eof; ++i)
            ::usleep(20000);
        // The 50 waits of 20 ms above allow about one second.
        if (!m_eof && m_wakeFds[1] >= 0) {
            const char c = 'x';
            [[maybe_unused]] const ssize_t w = ::write(m_wakeFds[1], &c, 1);
        }
        m_reader.join();
    }
    for (int& fd : m_wakeFds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    m_process.reset();
}

} // namespace vorn::processing
