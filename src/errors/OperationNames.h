#pragma once
// The operation names that the processing engine reports for its pipeline steps.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn::errors {

enum class OperationNames {
    OPS_BLENDER_FBX_EXPORT,
    OPS_CALIBRATE_ARUCO,
    OPS_CALIBRATE,
    OPS_CORRECT_CALIB,
    OPS_DETECT_MARKER_OBJECTS,
    OPS_DETECT_OBJECTS,
    OPS_DOWNLOAD_DATASET,
    OPS_DOWNLOAD_INPUTS,
    OPS_EXTRACT_VORN_FILE,
    OPS_FINALIZE_A_RUN,
    OPS_FLOOR_PLANE_ROOT_ADJUSTMENT,
    OPS_HAND3D_POSE_ON_TRACKS,
    OPS_INPUT_VIDEOS_AUDIOS,
    OPS_JERSEY_CLASSIFY,
    OPS_KALMAN_MONOCULAR,
    OPS_KALMAN,
    OPS_MARKER_KALMAN_FILTER,
    OPS_MARKERS_TO_BLEND,
    OPS_MAYA_EXPORT,
    OPS_MDC_DETECTIONS,
    OPS_MDC_TRACKING,
    OPS_ZOROZ,
    OPS_ON_FAILURE,
    OPS_POSE2D_SINGLE_FRAME,
    OPS_POSE3D_MONO,
    OPS_POSE3D_MULTIVIEW,
    OPS_PREP_KALMAN_DATA,
    OPS_PREPARE_ACTOR_PROFILE,
    OPS_PREPARE_RUN_DATA,
    OPS_QUALITY_METRICS,
    OPS_REPORT_CALIB,
    OPS_RIGS_PREP_CONSTRAIN_TO_URDF,
    OPS_RIGS_PREP_FBX_TO_BLEND,
    OPS_RIGS_PREP_RENDER_360_PREVIEW,
    OPS_SYNC_MULTIVIEW_VIDEOS,
    OPS_TRACKING_CALIB,
    OPS_UPLOAD_OUTPUTS,
    OPS_VISUALIZATION,
    OPS_ZIP_DATA,
    OPS_UNKNOWN,
    OPS_PREP_KALMAN_V2,
    OPS_KALMAN_V2,
    OPS_BLENDER_V2_EXPORT,
    OPS_ANIMATION_FILES_EXPORTS,
    OPS_BLEND_FILES_CREATION,
    OPS_HANDS_GEN2,
    OPS_ONLINE_BALL_TRACKING,
};

inline constexpr std::size_t kOperationNameCount = 47;

// The engine's text of a member, e.g. "OpsCalibrate".
std::string_view toString(OperationNames op);
// The member with that text (exact, case-sensitive match, as the engine sends it), or nullopt.
std::optional<OperationNames> operationNameFromString(std::string_view text);
// Every member in declaration order.
const std::array<OperationNames, kOperationNameCount>& allOperationNames();

} // namespace vorn::errors
