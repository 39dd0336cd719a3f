#pragma once
// The engine settings file of a run, "input_settings.yaml", made from a delivered template: the
// engine's defaults for operations the template lists without parameters ("input_settings_default.yaml"),
// the run folder in place of the template's placeholder, then the take's values. Every edit goes
// through the round-trip YAML document, so keys keep their order and quoted texts their quotes.

#include "BaseSettingsData.h"
#include "CameraModel.h"
#include "EngineSettingsCatalogue.h"
#include "McActionSettingsData.h"
#include "McExtrinsicSettingsData.h"
#include "YamlDocument.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vorn::processing {

inline const QString RunDirPlaceholder = QStringLiteral("~/ROZ_projects");
inline const QString InputSettingsFileName = QStringLiteral("input_settings.yaml");
inline const QString InputSettingsDefaultFileName = QStringLiteral("input_settings_default.yaml");

// Switches a job gives to the action settings generation (only the first five are read).
struct OpsCfg {
    bool is_copy_inputs = true;
    bool is_sync = true;
    bool is_tracking = true;
    bool is_kalman = true;
    bool is_blender = true;
    bool is_finger = true;
    bool is_ball_tracking = true;
};

using CataloguePtr = std::shared_ptr<const EngineSettingsCatalogue>;

// Loads the template, adds the catalogue's defaults under ops_cfg for every operation of ops without an
// entry there (logging "Ops {name} not found in settings class mapping." for one the engine does not
// know) and saves the result to outputPath. Throws formats::YamlError.
void generateDefaults(const QString& templatePath, const QString& outputPath,
                      const EngineSettingsCatalogue& catalogue);

// Copies the file line by line with every occurrence of placeholder replaced by realText; the output is
// written whole (a failure leaves no part of it). Throws std::runtime_error.
void replacePlaceholder(const QString& inputPath, const QString& outputPath, const QString& placeholder,
                        const QString& realText);

// The sync parameters under ops_cfg.OpsSyncMultiviewVideos, shared by all three generations.
void applySyncParams(formats::YamlDocument& doc, const BaseSettingsData& settings, const QString& cameraType);

// Action settings for the models M1 and M2. outputPath is the run's input_settings.yaml; the defaults go
// to input_settings_default.yaml beside it. Any failure is logged and thrown as VornError
// "VN_080_001_0008" ("Error generating m1 settings file for action take", resp. m2) with "error" and
// "stack_trace" in its data. A null catalogue stands for the process-wide one.
void generateActionSettingsM1(const McActionSettingsData& settings, const QString& cameraType,
                              const QString& templatePath, const QString& outputPath,
                              const QString& placeholder, const QString& runDirText, const OpsCfg& opsCfg,
                              CataloguePtr catalogue = {});
void generateActionSettingsM2(const McActionSettingsData& settings, const QString& cameraType,
                              const QString& templatePath, const QString& outputPath,
                              const QString& placeholder, const QString& runDirText, const OpsCfg& opsCfg,
                              CataloguePtr catalogue = {});

// Calibration settings. cameraIds are the take's camera ids before renaming; cameraModel is the
// project's (null: the generation fails). Failures become VornError "VN_080_001_0008" with the message
// "Failed to build settings parameter for calib take. ".
void generateCalibSettings(const QStringList& cameraIds, const McExtrinsicSettingsData& settings,
                           const QString& cameraType, const CameraModel* cameraModel,
                           const QString& captureAreaSize, const QString& templatePath,
                           const QString& outputPath, const QString& placeholder, const QString& runDirText,
                           CataloguePtr catalogue = {});

} // namespace vorn::processing
