#pragma once
// A project's name becomes its folder name under the projects folder, so whoever makes a project (the
// launch dialog, the command line) must pass a plain folder name.

#include <QString>

namespace vorn {

// Not empty, not beginning with ".", and free of "/", "\" and NUL.
bool isValidProjectFolderName(const QString& name);

} // namespace vorn
