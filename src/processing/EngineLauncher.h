#pragma once
// Where the engine launcher and the engine's Python are: the launcher lies beside the program
// (engine/engine_host.py), the Python is the "engine/python" setting or python/bin/python3 under the
// engine's install root.

#include <QString>

namespace vorn::processing {

QString engineLauncherPath();
QString enginePythonPath();

} // namespace vorn::processing
