/*
 * Runs the engine launcher as a child process, checks that its JSON answer maps operation names to
 * default parameters, and holds that map for lookup. A caller normally takes the shared instance,
 * which is filled under a lock by one successful query. Below that, the query collects the process
 * output within a time and size limit and hands the text to the shape check. Failures travel up as
 * exceptions until the shared accessor turns them into an empty catalogue.
 */
#include "EngineSettingsCatalogue.h"

#include "EngineLauncher.h"
#include "JsonFile.h"
#include "Log.h"

#include <QElapsedTimer>
#include <QProcess>

#include <mutex>
#include <stdexcept>

namespace vorn::processing {

namespace {

// The catalogue of the stand-in engine is some KB; a real engine's some hundred.
constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;
constexpr int QueryTimeoutMs = 120000;

} // namespace

EngineSettingsCatalogue EngineSettingsCatalogue::fromLauncherAnswer(const nlohmann::ordered_json& answer) {
    if (!answer.is_object() || !answer.contains("operations") || !answer["operations"].is_object())
        throw std::runtime_error("the engine settings catalogue has no \"operations\" object");
    EngineSettingsCatalogue c;
    // One entry that is not an object rejects the whole answer before anything is stored. An empty
    // "operations" object passes and gives an empty catalogue.
    for (const auto& [name, defaults] : answer["operations"].items()) {
        if (!defaults.is_object())
            throw std::runtime_error("the engine settings catalogue's defaults of " + name +
                                     " are not a map");
    }
    c.m_operations = answer["operations"];
    return c;
}

// The pointer leads into this catalogue's own map, so the catalogue must outlive its use.
const nlohmann::ordered_json* EngineSettingsCatalogue::find(const std::string& opsName) const {
    const auto it = m_operations.find(opsName);
    return it == m_operations.end() ? nullptr : &*it;
}

EngineSettingsCatalogue EngineSettingsCatalogue::query(const QString& python, const QString& launcher,
                                                       int timeoutMs) {
    QProcess p;
    p.setProgram(python);
    p.setArguments({launcher, QStringLiteral("catalogue")});
    p.start();
    if (!p.waitForStarted(timeoutMs))
        throw std::runtime_error("cannot start the engine Python " + python.toStdString() + ": " +
                                 p.errorString().toStdString());
    QByteArray out;
    QByteArray err;
    // Both streams are drained while it runs, so that a chatty engine never stalls on a full pipe.
    QElapsedTimer clock;
    // The clock starts after the process did, so starting and answering may each take up to
    // timeoutMs.
    clock.start();
    while (p.state() != QProcess::NotRunning) {
        const int left = int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
        if (left == 0) {
            p.kill();
            p.waitForFinished(5000);
            throw std::runtime_error("the engine settings catalogue query did not end in time");
        }
        // Waits at most a second at a time, so that the process state and the time left are looked
        // at again even when nothing arrives.
        p.waitForReadyRead(qMin(left, 1000));
        out += p.readAllStandardOutput();
        err += p.readAllStandardError().right(64 * 1024);
        if (out.size() > MaxAnswerBytes) {
            p.kill();
            p.waitForFinished(5000);
            throw std::runtime_error("the engine settings catalogue is larger than 16 MiB");
        }
    }
    // Picks up what arrived between the last read and the exit; without it the JSON could be cut
    // short.
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("the engine settings catalogue query failed (exit status " +
                                 std::to_string(p.exitCode()) +
                                 "): " + err.trimmed().right(2000).toStdString());
    // Text on stderr with exit code 0 is a warning, not a failure.
    if (!err.trimmed().isEmpty())
        log::warning("engine settings catalogue: {}", err.trimmed().right(2000));
    try {
        return fromLauncherAnswer(
            formats::parseJson(std::string_view(out.constData(), std::size_t(out.size())), "catalogue"));
    } catch (const formats::JsonError& e) {
        throw std::runtime_error(std::string("the engine settings catalogue is not JSON: ") + e.what());
    }
}

std::shared_ptr<const EngineSettingsCatalogue> EngineSettingsCatalogue::processCatalogue() {
    static std::mutex mutex;
    static std::shared_ptr<const EngineSettingsCatalogue> kept;
    std::lock_guard lock(mutex);
    if (kept)
        return kept;
    try {
        // Assigned after the query has returned, so a throw leaves kept null and the next call
        // asks again.
        kept = std::make_shared<const EngineSettingsCatalogue>(
            query(enginePythonPath(), engineLauncherPath(), QueryTimeoutMs));
        log::info("engine settings catalogue: {} operations", kept->size());
        return kept;
    } catch (const std::exception& e) {
        log::error("engine settings catalogue not available: {}", e.what());
        // Empty but not null: callers dereference the result without a check.
        return std::make_shared<const EngineSettingsCatalogue>();
    }
}

} // namespace vorn::processing
