/*
 * Builds the paths of the engine's launcher script and Python interpreter without checking that
 * either exists.
 */
#include "EngineLauncher.h"

#include "Paths.h"

#include <QDir>
#include <QSettings>

namespace vorn::processing {

QString engineLauncherPath() {
    return QDir(getProgramDataDir()).filePath(QStringLiteral("engine/engine_host.py"));
}

QString enginePythonPath() {
    // A setting of only blanks counts as unset.
    const QString configured = QSettings().value(QStringLiteral("engine/python")).toString().trimmed();
    if (!configured.isEmpty())
        return configured;
    return getInstallRootDir() + QStringLiteral("python/bin/python3");
}

} // namespace vorn::processing
