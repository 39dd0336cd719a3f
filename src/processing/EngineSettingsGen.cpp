/*
 * Turns a settings template into the settings file of one run, in stages that each work on the
 * result of the one before. The template gains the engine's default parameters and is saved beside
 * the output, the placeholder is replaced while that copy is written to the output path, and the
 * output is then loaded, edited in memory and saved over itself. Action and calibration runs share
 * these stages and the sync parameters, and differ in the edits that follow. A trail of step names
 * is kept along the way, and any standard exception leaves the generation as one error that
 * carries it.
 */
#include "EngineSettingsGen.h"

#include "CameraModels.h"
#include "FileIo.h"
#include "Log.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace vorn::processing {

namespace {

using formats::YamlDocument;
using formats::YamlPath;
using Json = nlohmann::ordered_json;

std::string enc(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The name is passed as a path element of its own, next to the dotted texts used for fixed paths.
YamlPath opsPath(const std::string& name) {
    return YamlPath{"ops", name};
}

// Whether ops lists the operation (switched on or off).
bool listsOps(const YamlDocument& doc, const std::string& name) {
    return doc.has(opsPath(name));
}

// On means the boolean true; a number 1 or a text "true" does not count. The listing is tested
// first, so an absent operation is never read.
bool opsOn(const YamlDocument& doc, const std::string& name) {
    return listsOps(doc, name) && doc.get(opsPath(name)) == Json(true);
}

// A 3x3 matrix as a nested list of reals, as the engine reads cam_intrinsics.
Json nestedK(const std::vector<double>& values) {
    // The nine values are row by row: row 1, column 2 comes from index 1 * 3 + 2 = 5. The caller
    // must have checked that there are nine, as the index is not.
    Json rows = Json::array();
    for (int r = 0; r < 3; ++r) {
        Json row = Json::array();
        for (int c = 0; c < 3; ++c)
            row.push_back(values[std::size_t(r * 3 + c)]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The generation's steps are named as it goes, so that a failure says where it happened: the trail
// stands in for a stack trace in the error's data.
class Trail {
public:
    // Call this before the work it names, so that the last step of the trail is the one that
    // failed.
    void step(std::string name) { m_steps.push_back(std::move(name)); }
    // Steps "a" and "b" and the message "m" give "a > b: m"; without steps the message stands
    // alone.
    std::string text(const std::exception& e) const {
        std::string s;
        for (const auto& st : m_steps)
            s += (s.empty() ? "" : " > ") + st;
        return s + (s.empty() ? "" : ": ") + e.what();
    }

private:
    std::vector<std::string> m_steps;
};

// Algorithm 5's second half: defaults written, placeholder replaced, input_settings.yaml loaded.
YamlDocument startFromTemplate(Trail& trail, const QString& templatePath, const QString& outputPath,
                               const QString& placeholder, const QString& runDirText,
                               const CataloguePtr& catalogue) {
    const QString defaultPath = QFileInfo(outputPath).dir().filePath(InputSettingsDefaultFileName);
    trail.step("defaults from " + enc(templatePath));
    // The local pointer keeps the catalogue alive while generateDefaults works on a reference to
    // it.
    const CataloguePtr cat = catalogue ? catalogue : EngineSettingsCatalogue::processCatalogue();
    // Defaults go in before the placeholder is replaced, so a placeholder inside the engine's
    // defaults is replaced as well.
    generateDefaults(templatePath, defaultPath, *cat);
    trail.step("placeholder");
    replacePlaceholder(defaultPath, outputPath, placeholder, QDir::toNativeSeparators(runDirText));
    trail.step("load " + enc(outputPath));
    // From here the output file exists with the template's values. The take's values live in the
    // document until the caller saves it, so a failure in between leaves the file as it was
    // loaded.
    return YamlDocument::load(enc(outputPath), formats::FileKind::EngineSettings);
}

// The shared body of the M1 and M2 generations; m2 picks the operation names and the few rules
// that differ. The order of the steps matters, because later ones write some of the same keys and
// read switches that the last one overwrites.
void generateAction(bool m2, const McActionSettingsData& s, const QString& cameraType,
                    const QString& templatePath, const QString& outputPath, const QString& placeholder,
                    const QString& runDirText, const OpsCfg& sw, const CataloguePtr& catalogue) {
    Trail trail;
    try {
        YamlDocument doc =
            startFromTemplate(trail, templatePath, outputPath, placeholder, runDirText, catalogue);

        trail.step("sync parameters");
        applySyncParams(doc, s, cameraType);
        trail.step("pose model batch size");
        doc.set("ops_cfg.OpsZoroz.ZorozCppParams.PoseModelMaxBs", -1);

        trail.step("camera type");
        const bool gopro = CameraModels::is_gopro(cameraType);
        const bool iphone = CameraModels::is_iphone(cameraType);
        if (gopro) {
            doc.set("ops.OpsInputVideosAudios", true);
            doc.set("ops_cfg.OpsInputVideosAudios.is_gopro", true);
        } else if (iphone) {
            doc.set("ops.OpsInputVideosAudios", false);
        }
        // A template that does not list the M1 export operation gets no camera model entry for it.
        if (!m2 && listsOps(doc, "OpsBlenderFBXExport"))
            doc.set("ops_cfg.OpsBlenderFBXExport.camera_model", gopro    ? "gopro"
                                                                : iphone ? "iphone"
                                                                         : "unknown");

        trail.step("actors");
        int n = s.numActors;
        // M2 asks whether the operation is listed, M1 whether the template has it switched on.
        // Both must be read before the job switches below replace the template's value.
        if (m2 ? listsOps(doc, "OpsZoroz") : opsOn(doc, "OpsZoroz")) {
            // The raised count also goes into max_people below. With numActors 0 both limits
            // become 1 when this branch is taken, while max_people is 0 when it is not.
            n = std::max(n, 1);
            doc.set("ops_cfg.OpsZoroz.max_actor_number", n);
        }
        if (m2 ? listsOps(doc, "OpsMdcTracking") : opsOn(doc, "OpsMdcTracking"))
            doc.set("ops_cfg.OpsMdcTracking.max_people", n);

        trail.step("fingers");
        if (m2) {
            if (s.handTracking) {
                doc.set("ops.OpsHandsGen2", true);
                doc.set("ops_cfg.OpsBlendFilesCreation.import_fingers", true);
            } else {
                // The hand operation keeps the template's switch.
                doc.set("ops_cfg.OpsBlendFilesCreation.import_fingers", false);
                doc.setNull("ops_cfg.OpsBlendFilesCreation.inputs.fingers_dir");
            }
        } else {
            // Asked once, as the export entries for fingers are written just where the template
            // lists the export. The hand operation, unlike in M2, is switched both on and off to
            // follow the take.
            const bool fbx = listsOps(doc, "OpsBlenderFBXExport");
            doc.set("ops.OpsHand3dPoseOnTracks", s.handTracking);
            if (fbx)
                doc.set("ops_cfg.OpsBlenderFBXExport.import_fingers", s.handTracking);
            // Without hand tracking there is no finger folder to import, so the input is set to
            // null rather than left at the template's path.
            if (fbx && !s.handTracking)
                doc.setNull("ops_cfg.OpsBlenderFBXExport.inputs.fingers_dir");
        }

        trail.step("ball");
        // Both ball operations follow the one setting, and the props input of the export is
        // emptied together with them, so that it does not name a folder nothing fills.
        doc.set("ops.OpsOnlineBallTracking", s.ballTracking);
        doc.set("ops.OpsMarkersToBlend", s.ballTracking);
        if (!s.ballTracking)
            doc.setNull(m2 ? "ops_cfg.OpsBlendFilesCreation.inputs.props_dir"
                           : "ops_cfg.OpsBlenderFBXExport.inputs.props_dir");

        trail.step("job switches");
        // The job has the last word: these values replace what the camera and sync steps wrote to
        // the same keys. An iPhone take, set to false above, ends with true here when
        // is_copy_inputs is true.
        doc.set("ops.OpsInputVideosAudios", sw.is_copy_inputs);
        doc.set("ops.OpsSyncMultiviewVideos", sw.is_sync);
        doc.set("ops.OpsZoroz", sw.is_tracking);
        if (m2) {
            // Preparation and filter share one switch, as do the blend file and its exports below,
            // so that neither half of a pair runs without the other.
            doc.set("ops.OpsPrepKalmanV2", sw.is_kalman);
            doc.set("ops.OpsKalmanV2", sw.is_kalman);
            doc.set("ops.OpsBlendFilesCreation", sw.is_blender);
            doc.set("ops.OpsAnimationFilesExports", sw.is_blender);
        } else {
            doc.set("ops.OpsPrepKalmanData", sw.is_kalman);
            doc.set("ops.OpsKalman", sw.is_kalman);
            doc.set("ops.OpsBlenderFBXExport", sw.is_blender);
        }

        trail.step("save " + enc(outputPath));
        doc.save(enc(outputPath));
    } catch (const std::exception& e) {
        // Every failure, from a missing template to a failed save, gets the same error code. The
        // step trail in the data is what tells them apart.
        const std::string trace = trail.text(e);
        log::error("Error generating YAML file for action take: {}", trace);
        throw errors::VornError(errors::VnDesktopErrorCode::VN_080_001_0008(), errors::Info(),
                                m2 ? "Error generating m2 settings file for action take"
                                   : "Error generating m1 settings file for action take",
                                std::nullopt, errors::Info{{"error", e.what()}, {"stack_trace", trace}});
    }
}

} // namespace

void generateDefaults(const QString& templatePath, const QString& outputPath,
                      const EngineSettingsCatalogue& catalogue) {
    YamlDocument doc = YamlDocument::load(enc(templatePath), formats::FileKind::EngineSettings);
    for (const std::string& name : doc.keys("ops")) {
        const YamlPath cfg{"ops_cfg", name};
        // An entry that is already there is left alone, even a partial one: defaults are not
        // merged into it key by key.
        if (doc.has(cfg))
            continue;
        const Json* defaults = catalogue.find(name);
        // An unknown operation stays in ops without parameters and the file is still saved. With
        // an empty catalogue that holds for each operation lacking an entry.
        if (!defaults) {
            log::info("Ops {} not found in settings class mapping.", name);
            continue;
        }
        doc.set(cfg, *defaults);
    }
    doc.save(enc(outputPath));
}

void replacePlaceholder(const QString& inputPath, const QString& outputPath, const QString& placeholder,
                        const QString& realText) {
    const std::string text = formats::readWholeFile(enc(inputPath), formats::FileKind::EngineSettings);
    const std::string from = placeholder.toStdString();
    const std::string to = realText.toStdString();
    std::string out;
    out.reserve(text.size());
    // Line by line, so that a placeholder never spans a line break.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end includes the line break, so breaks are copied unchanged. "x\ny" is handled as
        // "x\n" and "y", and a last line without a break stays without one.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        // An empty placeholder would match at every position and never finish, so the text is then
        // copied as it is. The search goes on behind the inserted text: replacing "a" by "aa"
        // turns "ba" into "baa" and stops.
        if (!from.empty())
            for (std::size_t at = line.find(from); at != std::string::npos;
                 at = line.find(from, at + to.size()))
                line.replace(at, from.size(), to);
        out += line;
        start = end;
    }
    formats::writeFileAtomically(enc(outputPath), out);
}

// Picks one of three ways to sync, in this order: timecode when the camera type has it, the clap
// window when the take uses claps, manual sync otherwise. A timecode camera therefore ignores the
// clap setting.
void applySyncParams(YamlDocument& doc, const BaseSettingsData& s, const QString& cameraType) {
    const YamlPath c("ops_cfg.OpsSyncMultiviewVideos");
    const double start = s.actionStartTimeSeconds;
    const double end = s.actionEndTimeSeconds;
    doc.set(c / "action_start_time", start);
    // The end is written as a number when it lies after the start. With start 2 and end 9.5 it is
    // 9.5; with start 2 and end 0 a text takes its place.
    doc.set(c / "action_end_time", end > start ? Json(end) : Json(""));
    // Final for a calibration; an action generation later replaces it with the job's is_sync.
    doc.set("ops.OpsSyncMultiviewVideos", true);
    if (CameraModels::is_timecode_synced(cameraType)) {
        doc.set(c / "timecode", true);
        doc.set(c / "search_win", Json::array({0, 0}));
    } else if (s.isSyncVideoWithClaps) {
        const double first = s.firstClapStartTimeSeconds;
        doc.set(c / "timecode", false);
        // The window is at least 3 seconds long: claps from 4 to 5 give [4, 7], claps from 4 to 12
        // give [4, 12].
        doc.set(c / "search_win", Json::array({first, std::max(s.lastClapEndTimeSeconds, first + 3.0)}));
    } else {
        doc.set(c / "timecode", false);
        doc.set(c / "search_win", Json::array({0, 0}));
        // Only into the mapping the template has: a template without it is a broken template.
        const YamlPath manual = c / "manual_sync";
        doc.get(manual);
        doc.set(manual / "active", true);
        doc.set(manual / "base_ss", start);
        // At least 3 seconds, also when no end is set: start 10 and end 25 give 15, start 10 and
        // end 0 would give -10 and become 3.
        doc.set(manual / "duration", std::max(end - start, 3.0));
    }
}

void generateActionSettingsM1(const McActionSettingsData& settings, const QString& cameraType,
                              const QString& templatePath, const QString& outputPath,
                              const QString& placeholder, const QString& runDirText, const OpsCfg& opsCfg,
                              CataloguePtr catalogue) {
    generateAction(false, settings, cameraType, templatePath, outputPath, placeholder, runDirText, opsCfg,
                   catalogue);
}

void generateActionSettingsM2(const McActionSettingsData& settings, const QString& cameraType,
                              const QString& templatePath, const QString& outputPath,
                              const QString& placeholder, const QString& runDirText, const OpsCfg& opsCfg,
                              CataloguePtr catalogue) {
    generateAction(true, settings, cameraType, templatePath, outputPath, placeholder, runDirText, opsCfg,
                   catalogue);
}

// Unlike the action generation there are no job switches at the end, so what the steps write here
// is what the file holds.
void generateCalibSettings(const QStringList& cameraIds, const McExtrinsicSettingsData& s,
                           const QString& cameraType, const CameraModel* cameraModel,
                           const QString& captureAreaSize, const QString& templatePath,
                           const QString& outputPath, const QString& placeholder, const QString& runDirText,
                           CataloguePtr catalogue) {
    Trail trail;
    try {
        YamlDocument doc =
            startFromTemplate(trail, templatePath, outputPath, placeholder, runDirText, catalogue);

        trail.step("input videos");
        const bool gopro = CameraModels::is_gopro(cameraType);
        doc.set("ops.OpsInputVideosAudios", gopro);
        doc.set("ops_cfg.OpsInputVideosAudios.is_gopro", gopro);

        trail.step("sync parameters");
        applySyncParams(doc, s, cameraType);
        trail.step("pose model batch size");
        doc.set("ops_cfg.OpsTrackingCalib.CalibCppParams.PoseModelMaxBs", -1);

        trail.step("subject height");
        // A height of 1.0 or less counts as not given and leaves the template's value in place;
        // 1.75 is written.
        if (s.humanSubjectHeight > 1.0)
            doc.set("ops_cfg.OpsCalibrate.subject_height", s.humanSubjectHeight);

        trail.step("capture area");
        QString area = captureAreaSize;
        // The comparison is case-sensitive, so "Large" is replaced by "normal" too. The run goes
        // on with a warning.
        if (area != QLatin1String("normal") && area != QLatin1String("large")) {
            log::warning("Invalid capture area size: {}. Using default size: normal", captureAreaSize);
            area = QStringLiteral("normal");
        }
        doc.set("ops_cfg.OpsCalibrate.capture_area_type", area.toStdString());

        trail.step("intrinsics");
        // Tested inside the try block, so that a missing model is reported with the trail like any
        // other failure.
        if (!cameraModel)
            throw std::runtime_error("No camera model for the take");
        Json intrinsics = Json::object();
        for (const QString& cId : cameraIds) {
            std::vector<double> k;
            // A shared matrix is repeated under each camera id, so the engine finds an entry per
            // camera in both cases.
            if (cameraModel->isSharedIntrinsic()) {
                k = cameraModel->intrinsic;
            } else {
                const auto it = cameraModel->cameraCalibs.find(cId);
                // One camera without a matrix fails the whole generation; nothing is written for
                // the others either, as the save comes last.
                if (it == cameraModel->cameraCalibs.end() || !cameraModel->isIntrinsicAvailable(cId))
                    throw std::runtime_error("Missing intrinsic K matrix for camera " + cId.toStdString() +
                                             ".");
                if (!it->second.K.hasShape(3, 3))
                    throw std::runtime_error("Missing intrinsic K matrix for camera " + cId.toStdString() +
                                             ".");
                k = it->second.K.values;
            }
            // The shared matrix has had no shape check up to here, and nestedK reads nine values
            // without looking.
            if (k.size() != 9)
                throw std::runtime_error("The intrinsic K matrix of camera " + cId.toStdString() +
                                         " is not 3x3");
            intrinsics[cId.toStdString()] = nestedK(k);
        }
        doc.set("ops_cfg.OpsCalibrate.cam_intrinsics", intrinsics);

        trail.step("save " + enc(outputPath));
        doc.save(enc(outputPath));
    } catch (const std::exception& e) {
        // The log gets the plain message; the trail goes into the error's data.
        const std::string trace = trail.text(e);
        log::error("Failed to build settings parameter for calib take: {}", e.what());
        throw errors::VornError(errors::VnDesktopErrorCode::VN_080_001_0008(), errors::Info(),
                                "Failed to build settings parameter for calib take. ", std::nullopt,
                                errors::Info{{"error", e.what()}, {"stack_trace", trace}});
    }
}

} // namespace vorn::processing
