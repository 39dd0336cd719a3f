// vornia-cli project create --camera-type KEY --cameras N [--name NAME] [--run-mode Local|Cloud]: makes
// a project as the new-project dialog does (the name made unique, the run mode defaulting to the
// platform's) and prints its record as JSON.
#include "CliCommand.h"

#include "CameraModels.h"
#include "GuiThread.h"
#include "JsonFile.h"
#include "McAppManager.h"
#include "McProject.h"
#include "ProjectFolderName.h"

#include <QThreadPool>
#include <QVariantMap>

#include <ostream>

namespace vorn::cli {

namespace {

// All arguments are checked before the application manager is touched, so a bad command line
// returns 2 without creating anything. Later failures return 1.
int createProject(const QStringList& args, CliContext& ctx) {
    QString cameraType, name, runMode;
    int cameras = 0;
    bool haveCameras = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // The option name is checked before its value is looked for, so an unknown last argument
        // is reported as unknown and not as lacking a value. There are no positional arguments.
        if (a != "--camera-type" && a != "--cameras" && a != "--name" && a != "--run-mode") {
            ctx.err << "vornia-cli: unknown argument " << a.toStdString() << '\n';
            return 2;
        }
        if (i + 1 >= args.size()) {
            ctx.err << "vornia-cli: " << a.toStdString() << " needs a value\n";
            return 2;
        }
        const QString value = args.at(++i);
        if (a == "--camera-type") {
            cameraType = value;
        } else if (a == "--name") {
            name = value;
        } else if (a == "--run-mode") {
            runMode = value;
        } else {
            bool ok = false;
            // toInt fails on text such as "4x" and on numbers too large for an int; 0 and negative
            // counts are refused along with them.
            cameras = value.toInt(&ok);
            if (!ok || cameras <= 0) {
                ctx.err << "vornia-cli: --cameras needs a positive whole number, not '" << value.toStdString()
                        << "'\n";
                return 2;
            }
            haveCameras = true;
        }
    }
    if (cameraType.isEmpty() || !haveCameras) {
        ctx.err << "vornia-cli: project create needs --camera-type KEY and --cameras N\n";
        return 2;
    }
    // The spelling must match exactly, so "local" is refused. An empty value counts as not given
    // and takes the default further down.
    if (!runMode.isEmpty() && runMode != "Local" && runMode != "Cloud") {
        ctx.err << "vornia-cli: --run-mode is Local or Cloud, not '" << runMode.toStdString() << "'\n";
        return 2;
    }
    // The test is for the option, not for a non-empty name: --name "" is checked like any other
    // name, while leaving --name out passes an empty name on to createProject.
    if (args.contains("--name") && !vorn::isValidProjectFolderName(name)) {
        ctx.err << "vornia-cli: '" << name.toStdString()
                << "' is not a project name (a plain folder name, not beginning with \".\")\n";
        return 2;
    }
    // Reading the models may throw, which is kept apart from an unknown key: the first returns 1,
    // the second is a bad argument and returns 2.
    try {
        if (!CameraModels::Instance()->is_valid(cameraType)) {
            ctx.err << "vornia-cli: unknown camera model '" << cameraType.toStdString()
                    << "' (see vornia-cli camera-models)\n";
            return 2;
        }
    } catch (const std::exception& e) {
        ctx.err << "vornia-cli: cannot read the camera models: " << e.what() << '\n';
        return 1;
    }
    McAppManager* app = McAppManager::Instance();
    // The map keys are what createProject receives its input by, so they have to match what it
    // looks up.
    const QVariantMap params{{"cameraType", cameraType},
                             {"cameraNumber", cameras},
                             {"projectName", name},
                             {"runMode", runMode.isEmpty() ? app->getDefaultProjectRunMode() : runMode}};
    // The result is kept and judged only after the wait below, so that background work is also
    // finished on the failure path.
    const bool made = app->createProject(params);
    // Opening a project starts background work (thumbnails); let it end before the process does.
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
    // The record printed next comes from the current project, so a reported success without an
    // open project counts as a failure too.
    if (!made || !app->getProject()) {
        ctx.err << "vornia-cli: the project could not be created (see the log)\n";
        return 1;
    }
    // Printed from the project itself and not from params, so the output shows what was really
    // stored.
    ctx.out << vorn::formats::dumpJson(app->getProject()->getData().toJson(), 2) << '\n';
    return 0;
}

} // namespace

CliCommand makeProjectCreateCommand() {
    return {{"project", "create"},
            "--camera-type KEY --cameras N [--name NAME] [--run-mode Local|Cloud]",
            "make a project as the new-project dialog does and print its record",
            createProject};
}

} // namespace vorn::cli
