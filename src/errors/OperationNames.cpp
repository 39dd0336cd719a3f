/*
 * Translates between operation enumerators and the texts the engine uses for them. One constant
 * table of pairs serves all three functions: one searches it by enumerator, one by text, and one
 * copies out its enumerators. A new operation therefore needs a new enumerator, a new row here and
 * a higher kOperationNameCount, all together.
 */
#include "OperationNames.h"

#include <utility>

namespace vorn::errors {

namespace {

// The size comes from kOperationNameCount, not from the rows. One row too many does not compile,
// but one too few does: the last pair is then zero-filled, which reads as OPS_BLENDER_FBX_EXPORT
// with an empty text. Keep the rows in enum order, because allOperationNames() passes this order
// on.
constexpr std::array<std::pair<OperationNames, std::string_view>, kOperationNameCount> kNames{{
    {OperationNames::OPS_BLENDER_FBX_EXPORT, "OpsBlenderFBXExport"},
    {OperationNames::OPS_CALIBRATE_ARUCO, "OpsCalibrateAruco"},
    {OperationNames::OPS_CALIBRATE, "OpsCalibrate"},
    {OperationNames::OPS_CORRECT_CALIB, "OpsCorrectCalib"},
    {OperationNames::OPS_DETECT_MARKER_OBJECTS, "OpsDetectMarkerObjects"},
    {OperationNames::OPS_DETECT_OBJECTS, "OpsDetectObjects"},
    {OperationNames::OPS_DOWNLOAD_DATASET, "OpsDownloadDataset"},
    {OperationNames::OPS_DOWNLOAD_INPUTS, "OpsDownloadInputs"},
    {OperationNames::OPS_EXTRACT_VORN_FILE, "OpsExtractVornFile"},
    {OperationNames::OPS_FINALIZE_A_RUN, "OpsFinalizeARun"},
    {OperationNames::OPS_FLOOR_PLANE_ROOT_ADJUSTMENT, "OpsFloorPlaneRootAdjustment"},
    {OperationNames::OPS_HAND3D_POSE_ON_TRACKS, "OpsHand3dPoseOnTracks"},
    {OperationNames::OPS_INPUT_VIDEOS_AUDIOS, "OpsInputVideosAudios"},
    {OperationNames::OPS_JERSEY_CLASSIFY, "OpsJerseyClassify"},
    {OperationNames::OPS_KALMAN_MONOCULAR, "OpsKalmanMonocular"},
    {OperationNames::OPS_KALMAN, "OpsKalman"},
    {OperationNames::OPS_MARKER_KALMAN_FILTER, "OpsMarkerKalmanFilter"},
    {OperationNames::OPS_MARKERS_TO_BLEND, "OpsMarkersToBlend"},
    {OperationNames::OPS_MAYA_EXPORT, "OpsMayaExport"},
    {OperationNames::OPS_MDC_DETECTIONS, "OpsMdcDetections"},
    {OperationNames::OPS_MDC_TRACKING, "OpsMdcTracking"},
    {OperationNames::OPS_ZOROZ, "OpsZoroz"},
    {OperationNames::OPS_ON_FAILURE, "OpsOnFailure"},
    {OperationNames::OPS_POSE2D_SINGLE_FRAME, "OpsPose2dSingleFrame"},
    {OperationNames::OPS_POSE3D_MONO, "OpsPose3dMono"},
    {OperationNames::OPS_POSE3D_MULTIVIEW, "OpsPose3dMultiview"},
    {OperationNames::OPS_PREP_KALMAN_DATA, "OpsPrepKalmanData"},
    {OperationNames::OPS_PREPARE_ACTOR_PROFILE, "OpsPrepareActorProfile"},
    {OperationNames::OPS_PREPARE_RUN_DATA, "OpsPrepareRunData"},
    {OperationNames::OPS_QUALITY_METRICS, "OpsQualityMetrics"},
    {OperationNames::OPS_REPORT_CALIB, "OpsReportCalib"},
    {OperationNames::OPS_RIGS_PREP_CONSTRAIN_TO_URDF, "OpsRigsPrepConstrainToUrdf"},
    {OperationNames::OPS_RIGS_PREP_FBX_TO_BLEND, "OpsRigsPrepFbxToBlend"},
    {OperationNames::OPS_RIGS_PREP_RENDER_360_PREVIEW, "OpsRigsPrepRender360Preview"},
    {OperationNames::OPS_SYNC_MULTIVIEW_VIDEOS, "OpsSyncMultiviewVideos"},
    {OperationNames::OPS_TRACKING_CALIB, "OpsTrackingCalib"},
    {OperationNames::OPS_UPLOAD_OUTPUTS, "OpsUploadOutputs"},
    {OperationNames::OPS_VISUALIZATION, "OpsVisualization"},
    {OperationNames::OPS_ZIP_DATA, "OpsZipData"},
    {OperationNames::OPS_UNKNOWN, "OpsUnknown"},
    {OperationNames::OPS_PREP_KALMAN_V2, "OpsPrepKalmanV2"},
    {OperationNames::OPS_KALMAN_V2, "OpsKalmanV2"},
    {OperationNames::OPS_BLENDER_V2_EXPORT, "OpsBlenderV2Export"},
    {OperationNames::OPS_ANIMATION_FILES_EXPORTS, "OpsAnimationFilesExports"},
    {OperationNames::OPS_BLEND_FILES_CREATION, "OpsBlendFilesCreation"},
    {OperationNames::OPS_HANDS_GEN2, "OpsHandsGen2"},
    {OperationNames::OPS_ONLINE_BALL_TRACKING, "OpsOnlineBallTracking"},
}};

} // namespace

// Searches by enumerator instead of using its value as an index, so the result does not depend on
// the row order. The view points at a string literal and stays valid for the whole program.
std::string_view toString(OperationNames op) {
    for (const auto& [member, text] : kNames)
        if (member == op)
            return text;
    return {}; // not reached: every member is listed
}

// Whole texts are compared, so a shared beginning does no harm: "OpsCalibrate" passes over the row
// "OpsCalibrateAruco" and matches the third row. "opscalibrate" and an empty text both give
// nullopt.
std::optional<OperationNames> operationNameFromString(std::string_view text) {
    for (const auto& [member, name] : kNames)
        if (name == text)
            return member;
    return std::nullopt;
}

const std::array<OperationNames, kOperationNameCount>& allOperationNames() {
    // The lambda runs once, on the first call; callers may keep the returned reference.
    static const auto all = [] {
        std::array<OperationNames, kOperationNameCount> a{};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            a[i] = kNames[i].first;
        return a;
    }();
    return all;
}

} // namespace vorn::errors
