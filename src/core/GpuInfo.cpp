/*
 * Asks a command line tool of the platform about the GPU, turns its output into a map and judges
 * from that map whether an NVIDIA GPU with a known driver version is present. queryGpuMap picks
 * the tool at compile time and hands its output to the matching parser, and getGpuMap keeps the
 * first answer for the life of the process. Failures travel as text under "gpu_model", so
 * isNoGpuText must be kept in step with the texts the query and the parsers write.
 */
#include "GpuInfo.h"

#include <QProcess>
#include <QStringList>

#include <mutex>

namespace vorn {

namespace {

QStringList nonEmptyLines(const QString& text) {
    QStringList out;
    for (const QString& l : text.split('\n')) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// "Unknown" is the placeholder parseSystemProfilerOutput leaves when it finds no driver line.
bool hasDriverVersion(const QString& v) {
    return !v.isEmpty() && v != QLatin1String("Unknown");
}

bool namesNvidia(const QString& model) {
    return model.contains(QLatin1String("NVIDIA"), Qt::CaseInsensitive);
}

// Texts the query puts in place of a model when it found none; they name no GPU, even when they
// mention one ("nvidia-smi not found; no NVIDIA GPU ...").
bool isNoGpuText(const QString& model) {
    return model.startsWith(QLatin1String("Error:")) || model.startsWith(QLatin1String(kNoGpuInformation)) ||
           model == QLatin1String(kNvidiaSmiMissing) ||
           model.startsWith(QLatin1String("nvidia-smi error: ")) ||
           model == QLatin1String("GPU detection not implemented for this OS");
}

} // namespace

QVariantMap parseNvidiaSmiOutput(const QString& output) {
    QVariantList gpus;
    for (const QString& line : nonEmptyLines(output)) {
        // Only lines that split into exactly two parts count as a GPU; others are skipped but
        // still add to the line count below.
        const QStringList parts = line.split(QStringLiteral(", "));
        if (parts.size() == 2)
            gpus << QVariantMap{{"gpu_model", parts[0]}, {"gpu_driver_version", parts[1]}};
    }
    // The number of lines, not of parsed GPUs, decides the map's shape: two lines of which one
    // parses still give "gpu_info", with a single entry.
    const int lines = int(nonEmptyLines(output).size());
    if (lines == 0)
        return {{"gpu_model", QString::fromLatin1(kNoGpuInformation)}};
    if (lines == 1) {
        if (gpus.size() == 1)
            return gpus.first().toMap();
        return {{"gpu_model", QString::fromLatin1(kNoGpuInformation)}};
    }
    return {{"gpu_info", gpus}};
}

QVariantMap parseWmicOutput(const QString& output) {
    const QStringList lines = nonEmptyLines(output);
    // The first non-empty line is taken as the column heading and the second as the model, so
    // fewer than two lines mean there is no adapter row. Rows after the second are ignored.
    if (lines.size() < 2)
        return {{"gpu_model", QString::fromLatin1(kNoGpuInformation)}};
    return {{"gpu_model", lines[1]}};
}

QVariantMap parseSystemProfilerOutput(const QString& output) {
    QString model = QStringLiteral("Unknown"), driver = QStringLiteral("Unknown");
    bool haveModel = false, haveDriver = false;
    for (const QString& line : output.split('\n')) {
        const int sep = line.indexOf(QStringLiteral(": "));
        // The first match of each kind wins, so with several GPUs listed later ones do not
        // overwrite it. "Chipset Model: Apple M1" gives "Apple M1".
        if (!haveModel && line.contains(QLatin1String("Chipset Model")) && sep >= 0) {
            model = line.mid(sep + 2).trimmed();
            haveModel = true;
        } else if (!haveDriver && line.contains(QLatin1String("Driver Version")) && sep >= 0) {
            driver = line.mid(sep + 2).trimmed();
            haveDriver = true;
        }
    }
    return {{"gpu_model", model}, {"gpu_driver_version", driver}};
}

QVariantMap queryGpuMap() {
    // Returns the exit code, -1 for a time-out or a crash, or -2 when the program did not start;
    // in that last case out and err stay untouched.
    auto run = [](const QString& program, const QStringList& args, QString* out, QString* err) -> int {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted(5000))
            return -2; // not found / not startable
        // Closing standard input gives a tool that reads from it an end of file instead of leaving
        // it waiting until the time-out.
        p.closeWriteChannel();
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(1000);
            *err = QStringLiteral("timed out");
            return -1;
        }
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // An exit code has no meaning after a crash, so a crash is reported as -1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out, err;
#if defined(Q_OS_WIN)
    const int rc = run("wmic", {"path", "win32_videocontroller", "get", "name,DriverVersion"}, &out, &err);
    if (rc != 0)
        return {
            {"gpu_model", QStringLiteral("Error: ") + (err.isEmpty() ? QStringLiteral("wmic failed") : err)}};
    return parseWmicOutput(out);
#elif defined(Q_OS_MACOS)
    const int rc = run("system_profiler", {"SPDisplaysDataType"}, &out, &err);
    if (rc != 0)
        return {{"gpu_model", QStringLiteral("Error: ") +
                                  (err.isEmpty() ? QStringLiteral("system_profiler failed") : err)}};
    return parseSystemProfilerOutput(out);
#elif defined(Q_OS_LINUX)
    const int rc =
        run("nvidia-smi", {"--query-gpu=name,driver_version", "--format=csv,noheader"}, &out, &err);
    // Handled apart from other failures because err is empty here and the generic text would only
    // say "exit status -2".
    if (rc == -2)
        return {{"gpu_model", QString::fromLatin1(kNvidiaSmiMissing)}};
    if (rc != 0)
        return {{"gpu_model", QStringLiteral("nvidia-smi error: ") +
                                  (err.isEmpty() ? QStringLiteral("exit status %1").arg(rc) : err)}};
    return parseNvidiaSmiOutput(out);
#else
    return {{"gpu_model", QStringLiteral("GPU detection not implemented for this OS")}};
#endif
}

QVariantMap getGpuMap() {
    static std::once_flag once;
    static QVariantMap map;
    // Concurrent callers block until the first query ends, which can take many seconds. The
    // exception is caught inside because one that left call_once would leave the flag unset, and
    // the next call would run the query again.
    std::call_once(once, [] {
        try {
            map = queryGpuMap();
        } catch (const std::exception& e) {
            map = {{"gpu_model", QStringLiteral("Error: ") + QString::fromUtf8(e.what())}};
        }
    });
    return map;
}

QVariantMap checkNvidiaGpu(const QVariantMap& gpuMap) {
    QVariantMap r{{"is_nvidia_gpu", false}, {"driver_ok", false}, {"details", QString()}};
    if (gpuMap.contains("gpu_info")) {
        for (const QVariant& v : gpuMap.value("gpu_info").toList()) {
            const QVariantMap g = v.toMap();
            const QString model = g.value("gpu_model").toString();
            // The first entry that names NVIDIA decides the result, even when its driver version
            // is unknown and a later entry has one.
            if (!namesNvidia(model) || isNoGpuText(model))
                continue;
            const QString driver = g.value("gpu_driver_version").toString();
            r["is_nvidia_gpu"] = true;
            if (hasDriverVersion(driver)) {
                r["driver_ok"] = true;
                r["details"] = QStringLiteral("NVIDIA GPU detected: %1 (Driver %2)").arg(model, driver);
            } else {
                r["details"] =
                    QStringLiteral("NVIDIA GPU detected: %1, but driver version unknown.").arg(model);
            }
            return r;
        }
        r["details"] = QStringLiteral("Multiple GPUs found, but none appear to be NVIDIA.");
        return r;
    }
    const QString model = gpuMap.value("gpu_model").toString();
    // Must come before the NVIDIA test: the text for a missing nvidia-smi contains "NVIDIA" and
    // would otherwise count as a detected GPU.
    if (isNoGpuText(model)) {
        r["details"] = model;
        return r;
    }
    if (namesNvidia(model)) {
        const QString driver = gpuMap.value("gpu_driver_version").toString();
        r["is_nvidia_gpu"] = true;
        if (hasDriverVersion(driver)) {
            r["driver_ok"] = true;
            r["details"] = QStringLiteral("NVIDIA GPU detected: %1 (Driver %2)").arg(model, driver);
        } else {
            r["details"] = QStringLiteral("NVIDIA GPU detected: %1, driver version unknown.").arg(model);
        }
        return r;
    }
    r["details"] = QStringLiteral("No NVIDIA GPU found. Detected GPU: %1").arg(model);
    return r;
}

} // namespace vorn
