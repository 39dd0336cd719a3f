#pragma once
// The stand-in engine installed into a test's own install root, which the application and the engine
// launcher then use (VORN_INSTALL_ROOT).

#include "TestEnv.h"

#include <QString>

namespace vorn::test {

// Installs into env's "install-root" and points VORN_INSTALL_ROOT there. Returns the root, or "" with
// the installer's message in *why.
QString installStandinEngine(const TestEnv& env, QString* why = nullptr);

} // namespace vorn::test
