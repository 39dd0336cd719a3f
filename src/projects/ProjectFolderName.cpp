#include "ProjectFolderName.h"

namespace vorn {

bool isValidProjectFolderName(const QString& name) {
    // A leading "." hides the folder (and ".logs" is the log folder): such a project is never listed.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace vorn
