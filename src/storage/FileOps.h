#pragma once
// File operations several parts share: copying chosen entries of a folder, links, disk space.

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// Creates dst when missing, then copies every entry of src whose name is in contentNames (every entry
// when the set is empty): folders recursively (the destination folder must not exist yet), files with
// their time stamps. Throws FileSystemError.
void copyFolderContents(const QString& src, const QString& dst, const QSet<QString>& contentNames = {});

// The videos a project's "videos" folder may hold: every extension isVideo accepts (.mp4, .avi, .mov,
// .flv, .wmv, .mkv in any letter case), so that whatever a scan or a drop could import loads again.
bool isValidVideoFile(const QString& path);

// A link dest -> src (nothing when dest already exists, even as a dangling link). Windows falls back to
// a directory junction. Throws FileSystemError when no link could be made.
void createSymLink(const QString& src, const QString& dest);

// Whether anything at all stands at path: a file, a folder, or a link (dangling ones too).
bool entryExists(const QString& path);

// Whether path itself is a symbolic link (dangling ones too) or, on Windows, a directory junction; the
// link is never followed.
bool isLink(const QString& path);
// What the link at path points at, as written in the link (relative or absolute); nullopt when path is
// no link or its target cannot be read.
std::optional<QString> linkTarget(const QString& path);

// Removes the atomic writer's temporaries left in dir (and, when recursive, in its sub-folders; links
// are never followed) by a process of this host that no longer runs. A temporary that is a folder goes
// with its content. Each removal is logged; a failure only logs. Returns how many were removed.
int removeAbandonedTemporaries(const QString& dir, bool recursive);

// Free space of the volume holding dir, in MiB, as an unprivileged user sees it.
double calcFreeDiskSpaceMb(const QString& dir);
// The summed size of the files, in MiB.
double calcRequiredDiskSpaceMb(const QStringList& paths);

} // namespace vorn
