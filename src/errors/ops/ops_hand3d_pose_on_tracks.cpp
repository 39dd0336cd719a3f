// Errors of the engine step "OpsHand3dPoseOnTracks".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of computing 3D hand poses, from missing hand tracks to failure in general,
// with each entry built on first request and shared with the list in members().
const OpsHand3dPoseOnTracksErrorCodes& OpsHand3dPoseOnTracksErrorCodes::instance() {
    static const OpsHand3dPoseOnTracksErrorCodes table;
    return table;
}

// Without hand tracks there is nothing to compute a pose on, so this names the missing input and
// not the pose calculation.
const BaseErrorCode& OpsHand3dPoseOnTracksErrorCodes::VN_060_012_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_012_0001", {"Please make sure the hands are not covered and the videos are sharp enough"},
        "No hand tracks were found");
    return entry;
}

// The hint asks for two cameras because a position in depth is normally recovered by comparing
// views from different places.
const BaseErrorCode& OpsHand3dPoseOnTracksErrorCodes::VN_060_012_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_012_0999",
        {"Please check that the hands are visible to at least two cameras",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to compute the 3D hand poses");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsHand3dPoseOnTracksErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_012_0001(), &VN_060_012_0999()};
    return all;
}

} // namespace vorn::errors
