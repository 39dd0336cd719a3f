/*
 * Owns the root logger and the sink list from which named loggers are built. The logger is created
 * on first use with a console sink, and setup() later swaps its sinks in place, so references
 * handed out earlier stay valid. Loggers from named() copy the list as it is at that moment, so
 * setup() has to run first if they are to reach the log file.
 */
#include "Log.h"

#include <QDateTime>
#include <QtGlobal>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <mutex>

namespace vorn::log {

namespace {

// Level names as the log format has them: DEBUG, INFO, WARNING, ERROR, CRITICAL.
class LevelNameFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        // Indexed by spdlog's numeric level, from trace (0) to off (6), so trace also prints as
        // DEBUG.
        static constexpr std::string_view names[] = {"DEBUG", "DEBUG",    "INFO",  "WARNING",
                                                     "ERROR", "CRITICAL", "NOTSET"};
        const auto n = names[static_cast<int>(msg.level)];
        dest.append(n.data(), n.data() + n.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelNameFlag>();
    }
};

// Each sink takes ownership of its formatter, hence a new one per call.
std::unique_ptr<spdlog::formatter> makeFormatter() {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    f->add_flag<LevelNameFlag>('*');
    // 2026-12-20 19:55:26,123 - root - INFO - message
    f->set_pattern("%Y-%m-%d %H:%M:%S,%e - %n - %* - %v");
    return f;
}

std::mutex g_mutex;
std::shared_ptr<spdlog::logger> g_root;
std::vector<spdlog::sink_ptr> g_sinks;

std::shared_ptr<spdlog::logger> ensureRoot() {
    std::lock_guard lock(g_mutex);
    if (!g_root) {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        console->set_formatter(makeFormatter());
        g_sinks = {console};
        g_root = std::make_shared<spdlog::logger>("root", g_sinks.begin(), g_sinks.end());
        g_root->set_level(spdlog::level::debug);
        // Flushing from DEBUG up puts each such line out at once, so the last ones before a crash
        // are not left in a buffer.
        g_root->flush_on(spdlog::level::debug);
    }
    return g_root;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    auto& l = root();
    switch (type) {
    case QtDebugMsg:
        l.debug("{}", msg);
        break;
    case QtInfoMsg:
        l.info("{}", msg);
        break;
    case QtWarningMsg:
        l.warn("{}", msg);
        break;
    case QtCriticalMsg:
    // Qt ends the process after a fatal message once the handler returns; the flush level has the
    // line written by then.
    case QtFatalMsg:
        l.critical("{}", msg);
        break;
    }
}

} // namespace

spdlog::logger& root() {
    return *ensureRoot();
}
std::shared_ptr<spdlog::logger> rootPtr() {
    return ensureRoot();
}

std::string setup(const std::string& logDir) {
    auto logger = ensureRoot();
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    console->set_formatter(makeFormatter());
    console->set_level(spdlog::level::debug);
    std::vector<spdlog::sink_ptr> sinks{console};

    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")).toStdString();
    std::string path = logDir + "/vorn_desktop_" + stamp + ".log";
    try {
        // False means append, so a second start within the same second adds to the file instead of
        // emptying it.
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        file->set_formatter(makeFormatter());
        file->set_level(spdlog::level::debug);
        sinks.push_back(file);
    } catch (const spdlog::spdlog_ex& e) {
        // Written straight to the new console sink, since the logger does not hold the new sinks
        // yet.
        console->log(spdlog::details::log_msg(
            "root", spdlog::level::err, std::string("Cannot open the log file ") + path + ": " + e.what()));
        path.clear();
    }
    {
        std::lock_guard lock(g_mutex);
        // Both lists change together under the lock. Sinks added earlier through addSink are
        // dropped here.
        logger->sinks() = sinks;
        g_sinks = sinks;
    }
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    logger->info("Vornia: Hello logging");
    return path;
}

std::shared_ptr<spdlog::logger> named(const std::string& name, spdlog::level::level_enum level) {
    // Ensures g_sinks is filled, and must come before the lock: ensureRoot takes the same
    // non-recursive mutex and would deadlock inside it.
    ensureRoot();
    std::lock_guard lock(g_mutex);
    auto l = std::make_shared<spdlog::logger>(name, g_sinks.begin(), g_sinks.end());
    l->set_level(level);
    l->flush_on(level);
    return l;
}

void addSink(const spdlog::sink_ptr& sink) {
    auto logger = ensureRoot();
    std::lock_guard lock(g_mutex);
    // Replaces any formatter the caller had set on the sink.
    sink->set_formatter(makeFormatter());
    logger->sinks().push_back(sink);
    g_sinks.push_back(sink);
}

void removeSink(const spdlog::sink_ptr& sink) {
    auto logger = ensureRoot();
    std::lock_guard lock(g_mutex);
    auto& s = logger->sinks();
    // Matches by pointer, so an unknown sink changes nothing. Named loggers created while the sink
    // was listed keep their own copy of it.
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
    g_sinks.erase(std::remove(g_sinks.begin(), g_sinks.end(), sink), g_sinks.end());
}

void installQtMessageHandler() {
    qInstallMessageHandler(qtMessageHandler);
}

} // namespace vorn::log
