/*
 * Renews a take's name link: the old links are looked up in a TakeNameLinks index and removed,
 * then a new one is made if the name allows it. The index is changed only after the disk was, so
 * it still matches the folder when a step fails.
 */
#include "TakeNameLink.h"

#include "FileOps.h"
#include "Log.h"
#include "TakeNameLinks.h"

#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace vorn::takelink {

namespace {

// A name as it may appear in a log line (a NUL would cut the line short in some viewers).
QString printable(const QString& name) {
    QString out = name;
    out.replace(QChar(0), QStringLiteral("\\0"));
    return out;
}

void removeLinksTo(const QString& folderName, TakeNameLinks& links) {
    // linksTo returns its own list, so forget may change the index during the loop.
    for (const QString& link : links.linksTo(folderName)) {
        std::error_code ec;
        fs::remove(fs::path(link.toStdU16String()), ec); // the link itself, never its target
        if (ec) {
            vorn::log::error("Error removing symlink {}: {}", link, QString::fromStdString(ec.message()));
        } else {
            // A link that could not be removed stays in the index, as it is still on the disk.
            links.forget(link);
            vorn::log::info("Symlink removed from {}", link);
        }
    }
}

} // namespace

bool isSafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    return !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

QString linkPath(const QString& takeDir, const QString& name) {
    return QFileInfo(takeDir).absolutePath() + '/' + name;
}

bool update(const QString& takeDir, const QString& takeId, const QString& name, TakeNameLinks* links) {
    const QString takesDir = QFileInfo(takeDir).absolutePath();
    const QString folderName = QFileInfo(takeDir).fileName();
    // Declared out here so that the index made below lives until the function ends; links points
    // into it.
    std::optional<TakeNameLinks> listed;
    if (!links || links->takesDir() != takesDir)
        links = &listed.emplace(takesDir);
    // Comes before the name is checked, so a take whose new name is unsafe loses its old link too,
    // and the old link cannot block an unchanged name.
    removeLinksTo(folderName, *links);

    if (!isSafeName(name)) {
        if (!name.isEmpty())
            vorn::log::error("Take {}: no link is made for the take name '{}': it is not a safe file name",
                             takeId, printable(name));
        return false;
    }
    const QString link = linkPath(takeDir, name);
    if (vorn::entryExists(link))
        return false; // someone else's entry: never replaced
    try {
        vorn::createSymLink(takeDir, link);
        links->add(link, folderName);
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Error creating symlink: {}", e.what());
        return false;
    }
}

} // namespace vorn::takelink
