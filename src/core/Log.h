#pragma once
// The application's one logger, "root": standard error plus the dated log file of this start.
// Messages use fmt-style "{}" placeholders; QString arguments format as UTF-8.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

template <> struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename Ctx> auto format(const QString& s, Ctx& ctx) const {
        const QByteArray u = s.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(u.constData(), size_t(u.size())),
                                                        ctx);
    }
};

template <> struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
    template <typename Ctx> auto format(const QByteArray& s, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(s.constData(), size_t(s.size())),
                                                        ctx);
    }
};

namespace vorn::log {

// The root logger. Before setup() it writes to standard error only.
spdlog::logger& root();
std::shared_ptr<spdlog::logger> rootPtr();

// Replaces the root logger's sinks by standard error and a file "vorn_desktop_<stamp>.log" in logDir,
// both at DEBUG, and writes the first line. Returns the file path ("" when the file could not be opened;
// the console then stays the only sink).
std::string setup(const std::string& logDir);

// Loggers of other components (the HTTP and API clients) write through the same sinks at their own level.
std::shared_ptr<spdlog::logger> named(const std::string& name, spdlog::level::level_enum level);

// Extra sinks (tests capture the log through one).
void addSink(const spdlog::sink_ptr& sink);
void removeSink(const spdlog::sink_ptr& sink);

// Qt's message handler: every Qt and QML message goes into the log, message text only.
void installQtMessageHandler();

template <typename... Args> void debug(fmt::format_string<Args...> f, Args&&... args) {
    root().debug(f, std::forward<Args>(args)...);
}
template <typename... Args> void info(fmt::format_string<Args...> f, Args&&... args) {
    root().info(f, std::forward<Args>(args)...);
}
template <typename... Args> void warning(fmt::format_string<Args...> f, Args&&... args) {
    root().warn(f, std::forward<Args>(args)...);
}
template <typename... Args> void error(fmt::format_string<Args...> f, Args&&... args) {
    root().error(f, std::forward<Args>(args)...);
}
template <typename... Args> void critical(fmt::format_string<Args...> f, Args&&... args) {
    root().critical(f, std::forward<Args>(args)...);
}

} // namespace vorn::log
