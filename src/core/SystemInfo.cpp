#include "SystemInfo.h"

#include "GpuInfo.h"
#include "Log.h"
#include "Versions.h"

#include <QFile>
#include <QSysInfo>

#include <mutex>

namespace vorn {

bool isOsWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool isTruthySwitch(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true");
}

namespace {

QVariantMap readOsRelease() {
    QVariantMap m;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const int eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1);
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

QVariantMap getSystemInfo() {
    static std::once_flag once;
    static QVariantMap info;
    std::call_once(once, [] { info = collectSystemInfo(); });
    return info;
}

} // namespace vorn
