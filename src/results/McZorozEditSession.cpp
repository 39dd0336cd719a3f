/*
 * Runs the external editor as a child process and turns what it writes to a pipe into status
 * signals. startProcess builds the pipe and its notifier, then starts the editor; from there bytes
 * go through readOnce, which cuts them into lines, to applyLine and setStatus. The run ends in
 * onProcessFinished, onProcessErrorOccurred or the catch block of startProcess. All three set
 * "FINISHED" and then call cleanup, which releases the process, the notifier and both pipe ends.
 * The write end in this process must be closed after the start, or the end of the stream would
 * never show.
 */
#include "McZorozEditSession.h"

#include "Log.h"
#include "McRunDirFiles.h"
#include "McRunSubDirNames.h"
#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString Loading = QStringLiteral("LOADING");
const QString Running = QStringLiteral("RUNNING");
const QString Failed = QStringLiteral("FAILED");
const QString Finished = QStringLiteral("FINISHED");

QString envOr(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    // A variable that is set but empty counts as unset.
    return v.isEmpty() ? fallback : v;
}

} // namespace

McZorozEditSession::McZorozEditSession(const QString& projectId, const QString& takeId, QObject* parent)
    : QObject(parent)
    , m_projectId(projectId)
    , m_takeId(takeId) {}

McZorozEditSession::~McZorozEditSession() {
    if (m_process) {
        // Cut off first, so that the kill below does not call handlers of an object that is being
        // destroyed.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    closeWriteEnd();
    if (m_readFd >= 0)
        ::close(m_readFd);
}

McZorozEditSession::Command McZorozEditSession::editorCommand(const QStringList& editorArgs) {
    Command c;
    if (qEnvironmentVariable("VORN_DEV_USE_VORN_EDITOR_CODE") == QLatin1String("1")) {
        // The editor from its source tree: its main script run by a chosen interpreter, with the
        // script's grand-parent folder (the checkout) first on the module search path.
        c.devMode = true;
        c.program = envOr("VORN_DEV_EDITOR_PYTHON", QStringLiteral("/usr/bin/python3"));
        const QString script =
            envOr("VORN_DEV_EDITOR_SCRIPT",
                  QDir::home().filePath(QStringLiteral("vorn-editor/vorn_editor/main.py")));
        // Two steps up: /home/u/vorn-editor/vorn_editor/main.py gives /home/u/vorn-editor.
        const QString checkout = QFileInfo(QFileInfo(script).absolutePath()).absolutePath();
        const QString current = qEnvironmentVariable("PYTHONPATH");
        // No colon is added when the variable is empty, because Python reads an empty entry as the
        // current folder.
        c.pythonPath = current.isEmpty() ? checkout : checkout + QLatin1Char(':') + current;
        // The script has to come before the editor's arguments, or the interpreter would take
        // those as its own options.
        c.args << script;
    } else {
        c.program = envOr("VORN_EDITOR_EXEC", QStringLiteral("/usr/local/bin/vorn-editor"));
    }
    c.args << editorArgs;
    return c;
}

void McZorozEditSession::setStatus(const QString& status) {
    // A repeat is dropped, so an editor that reports "FINISHED" and then exits causes one signal,
    // not two.
    if (status == m_status)
        return;
    m_status = status;
    emit sessionStatusChanged(m_takeId, status);
}

void McZorozEditSession::closeWriteEnd() {
    if (m_writeFd >= 0) {
        ::close(m_writeFd);
        // The -1 makes a second call harmless; startProcess, cleanup and the destructor may each
        // call this.
        m_writeFd = -1;
    }
}

void McZorozEditSession::startProcess(const SessionParams& params) {
    setStatus(Loading);
    try {
        int fds[2];
        // Both ends close on exec here: only the editor gets the write end, unset in its own child
        // process just before it starts, so no other program started meanwhile keeps the pipe open.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error(std::string("cannot create the status pipe: ") + std::strerror(errno));
        m_readFd = fds[0];
        m_writeFd = fds[1];
        // The editor may block on a full pipe; the read end alone is non-blocking.
        ::fcntl(m_writeFd, F_SETFL, ::fcntl(m_writeFd, F_GETFL) & ~O_NONBLOCK);
        m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &McZorozEditSession::readPipeMessages);

        m_process = new QProcess(this);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        connect(m_process, &QProcess::finished, this, &McZorozEditSession::onProcessFinished);
        connect(m_process, &QProcess::errorOccurred, this, &McZorozEditSession::onProcessErrorOccurred);

        if (!QFileInfo(params.runDataDir).isDir())
            throw std::runtime_error("run folder not found: " + params.runDataDir.toStdString());
        // Has to precede the start, since the backup folder is passed to the editor as its input
        // tracks folder, next to a different one for the output.
        McRunDirFiles::ensureBackupPose2DTracks(params.runDataDir);

        const QString logPath =
            QDir(vorn::getLogDir())
                .filePath(QStringLiteral("zoroz-editor-pid-") + m_projectId + QStringLiteral("-tid-") +
                          m_takeId + QLatin1Char('-') +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                          QStringLiteral(".log"));
        const QStringList editorArgs{QStringLiteral("--dir_root"),
                                     params.runDataDir,
                                     QStringLiteral("--target"),
                                     QStringLiteral("actor"),
                                     QStringLiteral("--n_objects"),
                                     QStringLiteral("1"),
                                     QStringLiteral("--i_tracks_dir_name"),
                                     McRunSubDirNames::Pose2DTrackBackup,
                                     QStringLiteral("--o_tracks_dir_name"),
                                     McRunSubDirNames::Pose2DTrackEdited,
                                     QStringLiteral("--status_fd"),
                                     QString::number(m_writeFd),
                                     QStringLiteral("--log_path"),
                                     logPath};
        const Command cmd = editorCommand(editorArgs);
        vorn::log::info("Starting mocap editor with args: {}", cmd.args.join(QLatin1Char(' ')));
        if (cmd.devMode) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Added to a copy of the full environment, so the editor keeps all other variables.
            env.insert(QStringLiteral("PYTHONPATH"), cmd.pythonPath);
            m_process->setProcessEnvironment(env);
        }
        const int childFd = m_writeFd;
        // Runs in the child between fork and exec. Clearing the close-on-exec flag there leaves
        // this process's own descriptor as it was, and the number stays the same, so it fits the
        // --status_fd argument.
        m_process->setChildProcessModifier([childFd] { ::fcntl(childFd, F_SETFD, 0); });
        m_process->start(cmd.program, cmd.args);
        if (!cmd.devMode)
            vorn::log::info("Editor command line: {} {}", cmd.program, cmd.args.join(QLatin1Char(' ')));
        // The child has its own copy by now. m_process is not used after the start, because an
        // error reported during it may already have run cleanup.
        closeWriteEnd();
    } catch (const std::exception& e) {
        vorn::log::error("Failed to start editor process: {}", e.what());
        // Set before the status changes, so a slot called by them can already read the message.
        m_errorMessage = QString::fromUtf8(e.what());
        setStatus(Failed);
        setStatus(Finished);
        cleanup();
    }
}

bool McZorozEditSession::readOnce() {
    char buf[1024];
    const ssize_t n = ::read(m_readFd, buf, sizeof buf);
    if (n > 0) {
        m_buffer.append(buf, qsizetype(n));
        qsizetype nl;
        // One read may hold several lines or part of one: "RUNN" followed by "ING\nFIN" applies
        // "RUNNING" and keeps "FIN" for the next read. Decoding whole lines also keeps multi-byte
        // characters together.
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            applyLine(line);
        }
        return true;
    }
    if (n == 0) {
        // The end of the stream: nothing more to watch.
        if (m_notifier)
            m_notifier->setEnabled(false);
        return false;
    }
    // Empty for now, not broken: the notifier stays on for later data, while a draining loop stops
    // here.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return false;
    vorn::log::error("Failed to read from pipe: {}", std::strerror(errno));
    if (m_notifier)
        m_notifier->setEnabled(false);
    return false;
}

void McZorozEditSession::readPipeMessages() {
    // One block per call is enough, as the notifier fires again while data remains.
    if (m_readFd >= 0)
        readOnce();
}

void McZorozEditSession::applyLine(const QByteArray& raw) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // The match is exact and case-sensitive once surrounding white space is trimmed.
    if (line == Loading || line == Running || line == Failed || line == Finished) {
        setStatus(line);
        return;
    }
    vorn::log::warning("Unknown status message from mocap-editor: {}", line);
}

void McZorozEditSession::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    vorn::log::info("Editor process ended: exit code {}, {}", exitCode,
                    exitStatus == QProcess::NormalExit ? "normal exit" : "crashed");
    // Statuses the editor wrote just before it ended may still sit in the pipe.
    if (m_readFd >= 0)
        while (readOnce()) {
        }
    setStatus(Finished);
    cleanup();
}

void McZorozEditSession::onProcessErrorOccurred(QProcess::ProcessError error) {
    m_errorMessage = QStringLiteral("Process error occurred. Error code: ") + QString::number(int(error));
    vorn::log::error("{}", m_errorMessage);
    // Drained first, so that statuses the editor still managed to send are reported ahead of
    // "FAILED".
    if (m_readFd >= 0)
        while (readOnce()) {
        }
    setStatus(Failed);
    setStatus(Finished);
    cleanup();
}

void McZorozEditSession::cleanup() {
    if (m_process) {
        // After a crash this also keeps the later finished signal from reaching onProcessFinished,
        // so the end is handled once.
        m_process->disconnect(this);
        if (m_process->state() == QProcess::NotRunning) {
            m_process->deleteLater();
        } else {
            // A crash reports the error before the end; let the process object reap the editor.
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
            // Without a parent the process object outlives the session; as a child it would be
            // destroyed with it, which kills a running editor.
            m_process->setParent(nullptr);
        }
        m_process = nullptr;
    }
    closeWriteEnd();
    if (m_notifier) {
        // Switched off before the descriptor is closed, because its number may soon belong to
        // another file.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_readFd >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
    }
    // Covers an owner that let go while the editor was still running.
    if (m_deleteWhenEnded)
        deleteLater();
}

void McZorozEditSession::deleteWhenEnded() {
    m_deleteWhenEnded = true;
    // With a process present the deletion is left to cleanup. A slot may call this during the last
    // status signals, as cleanup runs after them.
    if (!m_process)
        deleteLater();
}
