// vornia-cli inspect video FILE [--camera-model KEY] [--cameras N]: what a project with that camera model
// and number of cameras would make of the file, and the metadata read from it, as JSON.
#include "CliCommand.h"

#include "JsonFile.h"
#include "ParsedVideoMeta.h"
#include "VideoFileParser.h"
#include "VideoMeta.h"

#if __has_include("CameraModels.h")
#include "CameraModels.h"
// Set only when the header can be found. Without it the command still builds, and a given
// --camera-model key ends in the "unknown camera model" error.
#define VORN_CLI_HAS_CAMERA_MODELS 1
#endif

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>

namespace vorn::cli {

namespace {

// Returns 2 for bad arguments, a missing file or an unknown model, 1 when the camera models cannot
// be read or the parsed file is not valid, and 0 otherwise.
int inspectVideo(const QStringList& args, CliContext& ctx) {
    QString file;
    QString modelKey;
    // Stays empty without --cameras, which keeps "not given" apart from a given 0; any whole
    // number that fits an int is accepted here.
    std::optional<int> cameras;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == "--camera-model" || a == "--cameras") {
            if (i + 1 >= args.size()) {
                ctx.err << "vornia-cli: " << a.toStdString() << " needs a value\n";
                return 2;
            }
            // Stepping i here consumes the value, so the loop does not see it as an argument of
            // its own, even when it begins with "--". When an option is repeated, the last value
            // stands.
            const QString value = args.at(++i);
            if (a == "--camera-model") {
                modelKey = value;
            } else {
                bool ok = false;
                const int n = value.toInt(&ok);
                if (!ok) {
                    ctx.err << "vornia-cli: --cameras needs a whole number, not '" << value.toStdString()
                            << "'\n";
                    return 2;
                }
                cameras = n;
            }
        } else if (a.startsWith("--")) {
            ctx.err << "vornia-cli: unknown option " << a.toStdString() << '\n';
            return 2;
        } else if (file.isEmpty()) {
            file = a;
        } else {
            ctx.err << "vornia-cli: one FILE only\n";
            return 2;
        }
    }
    if (file.isEmpty()) {
        ctx.err << "vornia-cli: inspect video needs a FILE\n";
        return 2;
    }
    // A folder is turned away here as well, since isFile() is true only for files and links to
    // files.
    if (!QFileInfo(file).isFile()) {
        ctx.err << "vornia-cli: no such file: " << file.toStdString() << '\n';
        return 2;
    }
    const QString path = QFileInfo(file).absoluteFilePath();

    // Stays null when no key is given, and the parser is then called without a model.
    const CameraModel* model = nullptr;
#ifdef VORN_CLI_HAS_CAMERA_MODELS
    // Declared outside the block below because model is a plain pointer into it: the holder has to
    // live until parseForProject has returned.
    CameraModels::ModelPtr modelHolder;
#endif
    if (!modelKey.isEmpty()) {
#ifdef VORN_CLI_HAS_CAMERA_MODELS
        try {
            modelHolder = CameraModels::Instance()->get_cam(modelKey);
        } catch (const std::exception& e) {
            ctx.err << "vornia-cli: cannot read the camera models: " << e.what() << '\n';
            return 1;
        }
        model = modelHolder.get();
#endif
        // Reached with a null model both when the lookup gave nothing and when the lookup was not
        // built in.
        if (!model) {
            ctx.err << "vornia-cli: unknown camera model '" << modelKey.toStdString() << "'\n";
            return 2;
        }
    }

    const ParsedVideoMeta parsed = VideoFileParser::parseForProject(path, model, cameras);
    nlohmann::ordered_json out = parsed.toJson();
    // The metadata is read from the file in a separate step and added to the parse result under
    // its own key, whether or not the checks passed.
    out["videoMeta"] = VideoMeta::readFromVideo(path).toJson();
    ctx.out << vorn::formats::dumpJson(out, 2) << '\n';
    // A file that fails a check is reported in full, and the status says so.
    return parsed.isValid() ? 0 : 1;
}

} // namespace

CliCommand makeInspectVideoCommand() {
    return CliCommand{
        {"inspect", "video"},
        "FILE [--camera-model KEY] [--cameras N]",
        "parse a video file as a project would (name rules, content checks) and print it as JSON; "
        "exit status 1 when a check fails",
        inspectVideo};
}

} // namespace vorn::cli
