// Errors of the engine step "OpsKalmanMonocular".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of smoothing motion filmed by a single camera, one for too few 3D poses and
// one for failure in general, with both entries built lazily and shared with members().
const OpsKalmanMonocularErrorCodes& OpsKalmanMonocularErrorCodes::instance() {
    static const OpsKalmanMonocularErrorCodes table;
    return table;
}

// The hint asks for a visible actor, not for more cameras, because this step has one view and no
// second one to fill the gaps.
const BaseErrorCode& OpsKalmanMonocularErrorCodes::VN_060_015_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_015_0001", {"Please make sure the actor is visible for most of the video"},
                        "Not enough 3D poses to smooth");
    return entry;
}

const BaseErrorCode& OpsKalmanMonocularErrorCodes::VN_060_015_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_015_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to smooth the motion from the single camera");
    return entry;
}

// The list stores pointers because a vector cannot hold references, and copies would break
// comparison by address.
const std::vector<const BaseErrorCode*>& OpsKalmanMonocularErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_015_0001(), &VN_060_015_0999()};
    return all;
}

} // namespace vorn::errors
