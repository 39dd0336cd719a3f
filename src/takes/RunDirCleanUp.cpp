/*
 * Reduces a run folder to the sub-folders in a keep set, which runDirKeepSetForTakeType chooses by
 * the take's type. Each entry is judged and deleted by itself, so one that resists does not save
 * the others.
 */
#include "RunDirCleanUp.h"

#include "FileOps.h"
#include "Log.h"
#include "McRunSubDirNames.h"
#include "TakeType.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vorn {

namespace {
QString nameWithoutExtension(const QString& name) {
    // Only the last dot counts: "a.b.c" gives "a.b", and ".cache" gives an empty name.
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}
} // namespace

void cleanUpRunDir(const QString& runDir, const QSet<QString>& keepDirs) {
    if (runDir.isEmpty() || !QFileInfo(runDir).isDir())
        return;
    if (qEnvironmentVariable("VORN_DEV_DISABLE_CLEAN_UP") == QLatin1String("1")) {
        log::warning("Skipping clean up of {} because VORN_DEV_DISABLE_CLEAN_UP is set", runDir);
        return;
    }
    const QFileInfoList entries =
        QDir(runDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        if (keepDirs.contains(nameWithoutExtension(fi.fileName())))
            continue;
        // With an error code the removals report failure here instead of throwing, which would end
        // the loop early.
        std::error_code ec;
        const fs::path p = fs::path(fi.absoluteFilePath().toStdU16String());
        // The link test comes first, so the recursive removal is used on real folders only.
        if (isLink(fi.absoluteFilePath()))
            fs::remove(p, ec); // the link itself
        else
            fs::remove_all(p, ec);
        if (ec)
            log::error("Error removing {}: {}", fi.absoluteFilePath(), ec.message());
    }
}

const QSet<QString>& runDirKeepSetForTakeType(const QString& takeType) {
    return takeType == takeTypeValue(TakeType::Action) ? McRunSubDirNames::actionRunSaveDirs()
                                                       : McRunSubDirNames::extrinsicRunSaveDirs();
}

} // namespace vorn
