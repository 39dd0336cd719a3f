#pragma once
// What the take commands share: opening a project by name as the application opens it, the exit
// statuses scripts rely on, and JSON output one object at a time.

#include <nlohmann/json.hpp>

#include <QString>

#include <iosfwd>

class BaseRunData;
class McProject;

namespace vorn::cli {

struct CliContext;

// Exit statuses of the take commands (documented in --help and the README).
enum ExitStatus : int {
    ExitCompleted = 0,  // everything asked for completed
    ExitSomeFailed = 1, // some take failed or was aborted
    ExitBadInput = 2,   // usage or input errors: unknown project or take, invalid or locked take, ...
};

// Opens the project of that name in the projects folder as the active project. On failure prints why
// (the words the window would show) and returns null.
McProject* openProjectByName(const QString& name, CliContext& ctx);

// Lets background work the open project started (thumbnails, saves) end before the process does.
void settleBackgroundWork();

std::string text(const QString& s);

// The code of a failed run: the run record's when its job stored one (cloud jobs do), else the code
// that a local job's message carries on a line of its own; "" when there is none.
QString failureCode(const BaseRunData* run, const QString& message);

} // namespace vorn::cli
