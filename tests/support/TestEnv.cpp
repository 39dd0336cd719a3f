/*
 * Swaps the process-wide environment for a private one and puts it back, and gives tests log
 * capture, small file helpers, a Python runner and peak memory readings. TestEnv's constructor
 * saves the old values before it sets its own and the destructor restores them, so overlapping
 * instances must end in reverse order. LogCapture hangs an in-memory sink on the logger from
 * construction to destruction, and clear() swaps that sink for a new one.
 */
#include "TestEnv.h"

#include "Log.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace vorn::test {

namespace {
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};
}

TestEnv::TestEnv() {
    QStandardPaths::setTestModeEnabled(true);
    // An unset variable is saved as "\x01", which keeps it apart from one set to empty; the
    // destructor then unsets it again. The entries follow the order of kVars, since they are read
    // back by index.
    for (const char* v : kVars)
        m_saved << qEnvironmentVariable(v, QStringLiteral("\x01"));
    QDir().mkpath(home());
    QDir().mkpath(path("config"));
    QDir().mkpath(path("data"));
    QDir().mkpath(path("cache"));
    QDir().mkpath(path("tmp"));
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
    qputenv("TMPDIR", path("tmp").toUtf8());
}

TestEnv::~TestEnv() {
    for (int i = 0; i < int(std::size(kVars)); ++i) {
        if (m_saved[i] == QStringLiteral("\x01"))
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], m_saved[i].toUtf8());
    }
}

struct LogCapture::Impl {
    // Holds the last 10000 messages; older ones drop out, so a long run can lose its early lines.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10000);
};

LogCapture::LogCapture()
    : d(new Impl) {
    vorn::log::addSink(d->sink);
}
LogCapture::~LogCapture() {
    vorn::log::removeSink(d->sink);
    delete d;
}
QStringList LogCapture::lines() const {
    QStringList out;
    for (const auto& l : d->sink->last_formatted())
        out << QString::fromStdString(l).trimmed();
    return out;
}
bool LogCapture::contains(const QString& text) const {
    for (const QString& l : lines())
        if (l.contains(text))
            return true;
    return false;
}
void LogCapture::clear() {
    vorn::log::removeSink(d->sink);
    d->sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10000);
    vorn::log::addSink(d->sink);
}

bool writeTextFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

int runPython(const QString& script, const QStringList& args, QByteArray* out, QByteArray* err,
              int timeoutMs) {
    QProcess p;
    p.start(QStringLiteral(VORNIA_TEST_PYTHON), QStringList{"-c", script} + args);
    if (!p.waitForStarted()) {
        QTest::qFail("cannot start " VORNIA_TEST_PYTHON, __FILE__, __LINE__);
        return -1;
    }
    // Closes stdin, so that a script reading it meets end of file instead of waiting until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        QTest::qFail("python timed out", __FILE__, __LINE__);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // A crashed script gives -1 too, but without the qFail of the two cases above.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString sourcePath(const QString& rel) {
    return QStringLiteral(VORNIA_SOURCE_DIR "/") + rel;
}
QString binPath(const QString& rel) {
    return QStringLiteral(VORNIA_BIN_DIR "/") + rel;
}

qint64 peakResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM: 5120 kB" loses its six-character label, is trimmed, and yields 5120.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 here resets VmHWM to the current resident size.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace vorn::test
