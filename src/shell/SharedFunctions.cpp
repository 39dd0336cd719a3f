/*
 * Answers questions about versions, the machine, file names and dates for the rest of the program.
 * The system description is kept in shared state: getSystemInfo fills it once by way of
 * collectSystemInfo, which runs outside commands through runCommand and turns their failures into
 * text or empty values. Date texts are written in local time without a zone, and parseIsoDate
 * reads them back down to the millisecond.
 */
#include "SharedFunctions.h"

#include "FileIo.h"
#include "GpuInfo.h"
#include "Log.h"
#include "Version.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>

#include <chrono>
#include <mutex>

namespace vorn {

// A plain path such as /data/a.mp4 has no scheme and comes back as it is, so callers may pass
// either form.
QString file_url_to_local_path(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0)
        return text;
    QString path = url.path(QUrl::FullyDecoded);
    if (isOsWindows() && path.startsWith('/'))
        path.remove(0, 1);
    return path;
}

bool isVideo(const QString& path) {
    static const QStringList exts{"mp4", "avi", "mov", "flv", "wmv", "mkv"};
    return exts.contains(QFileInfo(path).suffix().toLower());
}

bool isOsWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString getAppVersion() {
    const QString v = QStringLiteral(VORNIA_VERSION_TEXT);
    return v.isEmpty() ? QStringLiteral("Dev Version") : v;
}

namespace {

// The defaults already describe a failure: a command that times out keeps exit code -1, so a check
// for a nonzero code catches it too.
struct CommandResult {
    bool started = false;
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString errorText;
};

// Blocks the calling thread. The limit applies to the start and to the run separately, so a call
// may take about twice timeoutMs, plus a second after a kill.
CommandResult runCommand(const QString& program, const QStringList& args, int timeoutMs = 10000) {
    CommandResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) {
        r.errorText = p.errorString();
        return r;
    }
    r.started = true;
    // A command that reads its input sees the end at once instead of waiting until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.errorText = QStringLiteral("timed out");
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    if (r.exitCode != 0 || r.crashed)
        r.errorText = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

} // namespace

QString getEngineVersion() {
    if (isOsWindows())
        return {};
    const auto r = runCommand("dpkg-query", {"-W", "-f=${Version}", "rirov-oriroro"});
    if (!r.started)
        return {};
    // A query that times out has started, so it gives Unknown and not the empty text.
    if (r.crashed || r.exitCode != 0)
        return QStringLiteral("Unknown");
    return r.out.trimmed();
}

QString getApiSdkVersion() {
    // The cloud API client is part of this program; until it reports a version of its own there is none.
    return QStringLiteral("Unknown");
}

// Walks the lines as a small state machine: everything up to the line marked *** is skipped, then
// source lines are gathered until the next version line ends the installed entry.
QString parseInstalledAptSource(const QString& policyOutput) {
    static const QRegularExpression sourceLine(QStringLiteral("^\\s+\\d+\\s+https?://"));
    // A version line such as 1.2.0 500 has a dot right after its first number; a source line
    // starts with a priority such as 500 and a space, so it does not match.
    static const QRegularExpression versionLine(QStringLiteral("^\\s+\\d+\\.\\d+"));
    QStringList sources;
    bool inInstalled = false;
    for (const QString& line : policyOutput.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!inInstalled) {
            if (trimmed.startsWith(QStringLiteral("***")))
                inInstalled = true;
            continue;
        }
        // The local package database is listed for an installed version too, but it is no remote
        // source.
        if (line.contains(QStringLiteral("/var/lib/dpkg/status")))
            continue;
        if (sourceLine.match(line).hasMatch()) {
            sources << trimmed;
            continue;
        }
        if (versionLine.match(line).hasMatch())
            break;
    }
    if (sources.isEmpty())
        return QStringLiteral("No remote source found for installed version.");
    return sources.join('\n');
}

QString getInstalledAptSource(const QString& packageName) {
    try {
        const auto r = runCommand("apt-cache", {"policy", packageName});
        if (!r.started || r.crashed || r.exitCode != 0)
            return QStringLiteral("Error running apt-cache: ") +
                   (r.errorText.isEmpty() ? QStringLiteral("exit status %1").arg(r.exitCode) : r.errorText);
        return parseInstalledAptSource(r.out);
    } catch (const std::exception& e) {
        return QStringLiteral("Unexpected error: ") + QString::fromUtf8(e.what());
    }
}

bool isTruthySwitch(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true");
}

namespace {

QVariantMap readOsRelease() {
    QVariantMap m;
    // The first file that can be read wins; the second is only tried when the first fails.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QByteArray text;
        try {
            text = QByteArray::fromStdString(
                vorn::formats::readWholeFile(path, vorn::formats::FileKind::OsRelease));
        } catch (const vorn::formats::FileError&) {
            continue;
        }
        for (const QByteArray& raw : text.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const int eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1);
            // Removes one matching pair of quotes, so NAME="Ubuntu" gives Ubuntu; the size test
            // keeps a lone quote character from counting as its own partner.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m.insert(line.left(eq), value);
        }
        break;
    }
    return m;
}

// The two try blocks are separate so that a failure in the first still leaves the values gathered
// so far and lets the GPU query run.
QVariantMap collectSystemInfo() {
    QVariantMap info;
    try {
        const QString machine = QSysInfo::currentCpuArchitecture();
        const QString platformText = QSysInfo::kernelType() + "-" + QSysInfo::kernelVersion() + "-" +
                                     machine + "-with-" + QSysInfo::productType() + "-" +
                                     QSysInfo::productVersion();
        info["platform"] = platformText;
        info["processor"] = machine;
        info["machine"] = machine;
#if defined(Q_OS_WIN)
        info["platform"] = QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion();
        info["win32_edition"] = QSysInfo::productVersion();
        info["win32_ver"] = QSysInfo::prettyProductName().contains("IoT", Qt::CaseInsensitive);
#elif defined(Q_OS_MACOS)
        info["mac_ver"] = QVariantList{QSysInfo::productVersion(), QVariantList{"", "", ""}, machine};
#else
        info["mac_ver"] = QVariantList{QString(), QVariantList{QString(), QString(), QString()}, QString()};
        info["freedesktop_os_release"] = readOsRelease();
#endif
        info["vorn_pro_version"] = getAppVersion();
        info["api_sdk_version"] = getApiSdkVersion();
        const QString testApi = qEnvironmentVariable("IS_TEST_API");
        info["IS_TEST_API"] = testApi;
        info["is_test_api_bool_check"] = isTruthySwitch(testApi);
#if defined(Q_OS_LINUX)
        info["vorn_engine_version"] = getEngineVersion();
        // Reading the package lists takes most of a second.
        info["vorn_engine_source"] = getInstalledAptSource("rirov-oriroro");
#else
        info["vorn_engine_version"] = QString();
        info["vorn_engine_source"] = QString();
#endif
    } catch (const std::exception& e) {
        log::error("Failed to collect the system information: {}", e.what());
    }
    try {
        const QVariantMap gpu = getGpuMap();
        for (auto it = gpu.begin(); it != gpu.end(); ++it)
            info.insert(it.key(), it.value());
    } catch (const std::exception& e) {
        info["gpu_model"] = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    return info;
}

} // namespace

namespace {

// The map is written only inside the call_once on this flag, so once that call has returned it can
// be read without a lock.
std::once_flag g_systemInfoOnce;
QVariantMap g_systemInfo;

} // namespace

QVariantMap getSystemInfo() {
    // The first caller collects; a caller that comes while a pool task collects waits for it.
    std::call_once(g_systemInfoOnce, [] { g_systemInfo = collectSystemInfo(); });
    return g_systemInfo;
}

void startSystemInfoQuery() {
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] { getSystemInfo(); }); });
}

QString formatIsoDate(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    QString s = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Millisecond clock: the six digits end in 000; a zero fraction is left out altogether.
    const int ms = local.time().msec();
    // 250 ms becomes 250000 and prints as .250000; 5 ms becomes 5000, padded to .005000.
    if (ms != 0)
        s += QStringLiteral(".%1").arg(ms * 1000, 6, 10, QLatin1Char('0'));
    return s;
}

QString getCurrentDate() {
    // Microseconds come from the system clock; QDateTime itself stops at milliseconds.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Integer division drops the fraction: 1700000000123456 us gives 1700000000000 ms, and the
    // remaining 123456 is appended below as .123456.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000000 * 1000).toLocalTime();
    QString s = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int fraction = int(us % 1000000);
    if (fraction != 0)
        s += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return s;
}

// Gives local time whatever the zone in the text. Seconds may be missing and then count as 0; text
// of another form, or a value out of range such as month 13, gives nullopt.
std::optional<QDateTime> parseIsoDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[T "
                       "](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    // Padding before the cut makes three digits of any fraction: 5 becomes 5000, then 500 ms;
    // 123456 is cut to 123 ms.
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    // Without a zone the text is taken as local time already, which is how formatIsoDate writes
    // it.
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    QString z = zone;
    z.remove(':');
    const int sign = z.startsWith('-') ? -1 : 1;
    // With the colon gone, +05:30 reads as +0530: 5 * 3600 + 30 * 60 = 19800 seconds east of UTC;
    // -0800 gives -28800.
    const int offset = sign * (z.mid(1, 2).toInt() * 3600 + z.mid(3, 2).toInt() * 60);
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

} // namespace vorn
