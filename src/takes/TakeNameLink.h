#pragma once
// The name link of one take: "<takes folder>/<take name>", a link to the take's hidden folder, so that a
// user who browses the takes folder finds each take under its name. A take keeps exactly one: each
// upkeep (loading, renaming) removes every link of the takes folder that points at the take, then makes
// the one for the current name. Links are removed, never followed; an entry of that name that is no
// link to the take (another take's link, a file, a folder) is left as it is.

#include <QString>

class TakeNameLinks;

namespace vorn::takelink {

// Not empty, no leading "." (it would look like, or be, a take folder), no "/", "\" or NUL.
bool isSafeName(const QString& name);
// Where the link of a take named name lies.
QString linkPath(const QString& takeDir, const QString& name);

// The upkeep: links (the takes folder's index, kept up to date) may be null or of another folder, and
// the folder is listed then. takeId is for the log lines only. False when no link for name stands
// afterwards (an unsafe name, or one that could not be made).
bool update(const QString& takeDir, const QString& takeId, const QString& name, TakeNameLinks* links);

} // namespace vorn::takelink
