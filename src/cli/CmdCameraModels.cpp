// vornia-cli camera-models: the camera model catalogue (delivered and the user's) as a JSON list.
#include "CameraModels.h"
#include "CliCommand.h"
#include "Paths.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace vorn::cli {

namespace {

// Collects the whole catalogue before printing, so an exception on the way leaves standard output
// empty and gives status 2, the same as unexpected arguments.
int run(const QStringList& args, CliContext& ctx) {
    if (!args.isEmpty()) {
        ctx.err << "usage: vornia-cli camera-models\n";
        return 2;
    }
    try {
        CameraModels models(getPredefinedCameraModelPath(), getUserCamsModelsDir());
        // Made an array explicitly: a default json value is null, and an empty catalogue would
        // then print "null" instead of "[]". The ids below need the same.
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& [key, m] : models.catalogue()) {
            nlohmann::ordered_json ids = nlohmann::ordered_json::array();
            for (const QString& id : m->getCameraIds())
                ids.push_back(id.toStdString());
            // The library reads a braced list as an object when each element is a pair starting
            // with a string, so this becomes an object, while the two numbers of "resolution"
            // become an array.
            out.push_back({{"key", key.toStdString()},
                           {"name", m->name.toStdString()},
                           {"displayName", m->displayName.toStdString()},
                           {"resolution", {m->width, m->height}},
                           {"isLocal", m->isLocal},
                           {"isCloud", m->isCloud},
                           {"cameraIds", ids}});
        }
        ctx.out << out.dump(2) << '\n';
        return 0;
    } catch (const std::exception& e) {
        ctx.err << "vornia-cli: " << e.what() << '\n';
        return 2;
    }
}

} // namespace

CliCommand makeCameraModelsCommand() {
    return {{"camera-models"}, "", "print the camera model catalogue as JSON", run};
}

} // namespace vorn::cli
