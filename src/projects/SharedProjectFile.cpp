/*
 * Saves a project by a three-way merge of top-level JSON keys, under one lock held from reading
 * the disk copy until the merged file is written.
 */
#include "SharedProjectFile.h"

#include "FileLock.h"
#include "Paths.h"

#include <QDir>

#include <stdexcept>

namespace vorn::projectfile {

using Json = nlohmann::ordered_json;

McProjectData mergeOwnChanges(const McProjectData& disk, const McProjectData& base,
                              const McProjectData& mine) {
    Json d = disk.toJson();
    const Json b = base.toJson();
    const Json m = mine.toJson();
    // With base {a:1, b:2}, mine {a:1, b:3} and disk {a:5, b:2} the result is {a:5, b:3}; a nested
    // value is replaced as a whole.
    for (const auto& [key, value] : m.items())
        if (!b.contains(key) || b.at(key) != value)
            d[key] = value;
    return McProjectData::fromJson(d);
}

McProjectData saveShared(const McProjectData& mine, McProjectData& base, const QString& projectDir) {
    vorn::ensureDir(QDir(projectDir).filePath(QStringLiteral(".meta")));
    std::optional<LockHolder> holder;
    const auto lock =
        FileLock::lockWithin(FileLock::projectLockPath(projectDir), kProjectLockTimeoutMs, &holder);
    if (!lock)
        throw std::runtime_error(
            "the project is locked by " +
            (holder ? holder->describe() : QStringLiteral("another process")).toStdString());
    QString error;
    const std::optional<McProjectData> disk = loadMeta(projectDir, &error);
    if (!disk && !error.isEmpty())
        throw std::runtime_error("the project file on disk cannot be read, so it is kept as it is: " +
                                 error.toStdString());
    const McProjectData merged = disk ? mergeOwnChanges(*disk, base, mine) : mine;
    saveMeta(merged, projectDir);
    // Not set to merged: had base taken another process's a = 5 while mine still holds a = 1, the
    // next save would undo it.
    base = mergeOwnChanges(base, base, mine);
    return merged;
}

} // namespace vorn::projectfile
