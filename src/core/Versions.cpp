/*
 * Finds out versions by a build constant or by running the package tools, and turns their failures
 * into texts the caller can store. The queries go through runCommand(), which blocks the calling
 * thread, so they belong off the GUI thread.
 */
#include "Versions.h"

#include "SystemInfo.h"
#include "Version.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace vorn {

QString getAppVersion() {
    const QString v = QStringLiteral(VORNIA_VERSION_TEXT);
    return v.isEmpty() ? QStringLiteral("Dev Version") : v;
}

namespace {

struct CommandResult {
    bool started = false;
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString errorText;
};

// The time limit applies to starting and to finishing separately, so a call can last about twice
// timeoutMs. After a timeout started is true and exitCode is still -1, so a caller that tests for
// a non-zero exit code catches that case as well.
CommandResult runCommand(const QString& program, const QStringList& args, int timeoutMs = 10000) {
    CommandResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) {
        r.errorText = p.errorString();
        return r;
    }
    r.started = true;
    // Gives the command end of file on its input, so it cannot wait for someone to type.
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
    if (r.crashed || r.exitCode != 0)
        return QStringLiteral("Unknown");
    return r.out.trimmed();
}

QString getApiSdkVersion() {
    // The cloud API client is part of this program; until it reports a version of its own there is none.
    return QStringLiteral("Unknown");
}

QString parseInstalledAptSource(const QString& policyOutput) {
    static const QRegularExpression sourceLine(QStringLiteral("^\\s+\\d+\\s+https?://"));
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
        // Failures come back as text in place of the sources; exit code 100 with no error output
        // reads "exit status 100".
        if (!r.started || r.crashed || r.exitCode != 0)
            return QStringLiteral("Error running apt-cache: ") +
                   (r.errorText.isEmpty() ? QStringLiteral("exit status %1").arg(r.exitCode) : r.errorText);
        return parseInstalledAptSource(r.out);
    } catch (const std::exception& e) {
        return QStringLiteral("Unexpected error: ") + QString::fromUtf8(e.what());
    }
}

} // namespace vorn
