#pragma once
// The project file is shared by every process that works on the project (the window, command-line runs,
// farm jobs). A writer takes the short project lock, reads the file again and changes only the keys it
// changed itself since it last read or wrote them; the others keep what another process wrote.

#include "McProjectData.h"

#include <QString>

#include <optional>

namespace vorn::projectfile {

// How long a writer waits for the project lock before it gives up.
inline constexpr int kProjectLockTimeoutMs = 10000;

// disk with the keys where mine differs from base taken from mine.
McProjectData mergeOwnChanges(const McProjectData& disk, const McProjectData& base,
                              const McProjectData& mine);

// Writes mine under the project lock, merged into the file on disk, and moves base to what this process
// has now written. Throws std::runtime_error when the lock is not had in time or when the file on disk
// cannot be read (it is then left as it is); a missing file is written whole.
McProjectData saveShared(const McProjectData& mine, McProjectData& base, const QString& projectDir);

} // namespace vorn::projectfile
