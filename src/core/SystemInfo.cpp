/*
 * Gathers a map that describes the operating system, the processor, the program and engine
 * versions and the GPU, and keeps it for the life of the process. getSystemInfo() collects on
 * first use, while startSystemInfoQuery() only queues a pool task that calls it, so both share one
 * once-flag and one stored map. A std::exception thrown while collecting is caught, so the caller
 * gets a shorter map or one that holds an error text.
 */
#include "SystemInfo.h"

#include "FileIo.h"
#include "GpuInfo.h"
#include "Log.h"
#include "Versions.h"

#include <QSysInfo>
#include <QThreadPool>

#include <mutex>

namespace vorn {

bool isOsWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

// Surrounding blanks are dropped too, so " TRUE " counts as set, while "yes" and an empty text do
// not.
bool isTruthySwitch(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true");
}

namespace {

QVariantMap readOsRelease() {
    QVariantMap m;
    // The first file that can be read wins and the second is only a fallback; when neither can be
    // read the map stays empty.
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
            // Splits at the first '=', so a value may contain more of them; a line without a key
            // is skipped.
            const int eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1);
            // Strips one matching pair of quotes: NAME="Some OS" gives Some OS. The size check
            // keeps a lone quote from counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m.insert(line.left(eq), value);
        }
        break;
    }
    return m;
}

QVariantMap collectSystemInfo() {
    QVariantMap info;
    // Entries set before an exception stay in the map, and the GPU query below still runs because
    // it has its own try block.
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
        // Keeps the shape of the macOS entry (text, list of three, text), so readers can index it
        // alike on either system.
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
        // Inserted last, so a GPU entry replaces an earlier one with the same key.
        for (auto it = gpu.begin(); it != gpu.end(); ++it)
            info.insert(it.key(), it.value());
    } catch (const std::exception& e) {
        info["gpu_model"] = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    return info;
}

} // namespace

namespace {

std::once_flag g_systemInfoOnce;
QVariantMap g_systemInfo;

} // namespace

QVariantMap getSystemInfo() {
    // The first caller collects; a caller that comes while a pool task collects waits for it.
    std::call_once(g_systemInfoOnce, [] { g_systemInfo = collectSystemInfo(); });
    // Needs no lock: the map is written only inside call_once, which has finished by now.
    return g_systemInfo;
}

void startSystemInfoQuery() {
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] { getSystemInfo(); }); });
}

} // namespace vorn
