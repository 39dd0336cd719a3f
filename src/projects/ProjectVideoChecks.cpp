/*
 * Answers questions about videos and runs from three values copied in at construction. The
 * resolution check and the parse look the camera model up again on each call, so no model is kept
 * between calls. A catalogue that cannot be opened becomes a null model instead of an exception,
 * and each caller here deals with that null.
 */
#include "ProjectVideoChecks.h"

#include "ActionLocalRunData.h"
#include "CameraModels.h"
#include "Log.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "Paths.h"
#include "VideoFileParser.h"

#include <optional>

namespace {

CameraModels* cameraModelsOrNull() {
    try {
        return CameraModels::Instance();
    } catch (const std::exception& e) {
        vorn::log::error("The camera model catalogue is not available: {}", e.what());
        return nullptr;
    }
}

} // namespace

ProjectVideoChecks::ProjectVideoChecks(const QString& projectId, const QString& cameraType, int cameraNumber)
    : m_projectId(projectId)
    , m_cameraType(cameraType)
    , m_cameraNumber(cameraNumber) {}

std::shared_ptr<const CameraModel> ProjectVideoChecks::cameraModel() const {
    CameraModels* models = cameraModelsOrNull();
    return models ? models->get_cam(m_cameraType) : nullptr;
}

// Exact match with no swap of the sides: a 1920 x 1080 model refuses 1080 x 1920, and without a
// model every size is refused.
bool ProjectVideoChecks::isValidResolution(int w, int h) const {
    const auto model = cameraModel();
    return model && model->width == w && model->height == h;
}

ParsedVideoMeta ProjectVideoChecks::parse(const QString& videoPath) const {
    return parseFor(videoPath, m_cameraType, m_cameraNumber);
}

ParsedVideoMeta ProjectVideoChecks::parseFor(const QString& videoPath, const QString& cameraType,
                                             int cameraNumber) {
    CameraModels* models = cameraModelsOrNull();
    // Kept as a shared pointer until the return, because the parser is handed only the raw
    // pointer.
    const auto model = models ? models->get_cam(cameraType) : nullptr;
    // A project without a known number of cameras (-1) has no camera-number rule to apply.
    std::optional<int> numberOfCameras;
    if (cameraNumber > 0)
        numberOfCameras = cameraNumber;
    return VideoFileParser::parseForProject(videoPath, model.get(), numberOfCameras);
}

bool ProjectVideoChecks::hasValidTrackingData(const McTake* take) const {
    if (!take || !take->run())
        return false;
    const ActionLocalRunData* data = take->run()->asActionLocalData();
    if (!data || data->getRunId().isEmpty())
        return false;
    try {
        // Computed only: a check must not make the folder it looks into.
        return data->checkValidTrackingData(
            vorn::paths::takeLocalRunDir(m_projectId, take->getTakeId(), data->getRunId()));
    } catch (const std::exception& e) {
        // A check that throws answers false, the same as missing data; only the log tells the two
        // apart.
        vorn::log::warning("Cannot check the tracking data of take {}: {}", take->getTakeId(), e.what());
        return false;
    }
}
