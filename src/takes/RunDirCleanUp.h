#pragma once
// The clean-up of a finished run's result folder, shared by the take and the project manager: every
// sub-folder whose name (without what follows its last full stop) is not in the keep set is deleted;
// plain files stay. A sub-folder that is a link loses the link only, never what it points to.

#include <QSet>
#include <QString>

namespace vorn {

// Nothing when the folder is missing, or when VORN_DEV_DISABLE_CLEAN_UP is "1" (then a warning is
// logged). Failures to delete are logged and the clean-up goes on.
void cleanUpRunDir(const QString& runDir, const QSet<QString>& keepDirs);

// The action keep set for "Action", the calibration keep set for every other take type.
const QSet<QString>& runDirKeepSetForTakeType(const QString& takeType);

} // namespace vorn
