/*
 * Runs the install script through bash with a 60-second limit and exports the root only after a
 * clean exit, so a failed install leaves VORN_INSTALL_ROOT as it was.
 */
#include "StandinEngine.h"

#include <QProcess>

namespace vorn::test {

QString installStandinEngine(const TestEnv& env, QString* why) {
    const QString root = env.path("install-root");
    QProcess install;
    install.start("bash", {sourcePath("tools/standin-engine/install.sh"), root});
    if (!install.waitForFinished(60000) || install.exitStatus() != QProcess::NormalExit ||
        install.exitCode() != 0) {
        if (why)
            *why = QString::fromUtf8(install.readAllStandardError()) + install.errorString();
        return QString();
    }
    qputenv("VORN_INSTALL_ROOT", root.toUtf8());
    return root;
}

} // namespace vorn::test
