// Errors of the engine step "OpsKalman".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of filtering 3D motion, covering takes that are too short, motion with too
// many gaps and failure in general, as shared objects that members() lists by pointer.
const OpsKalmanErrorCodes& OpsKalmanErrorCodes::instance() {
    static const OpsKalmanErrorCodes table;
    return table;
}

// A filter over time needs a run of frames to work with, so the remedy is a longer recording.
const BaseErrorCode& OpsKalmanErrorCodes::VN_060_016_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_016_0001", {"Please record a take of at least a few seconds"},
                        "The take is too short to filter its motion");
    return entry;
}

// Length is not the issue here: a long take can still fail this way when the actors leave the area
// or are seen by too few cameras.
const BaseErrorCode& OpsKalmanErrorCodes::VN_060_016_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_016_0002",
        {"Please make sure the actors stay inside the capture area and are seen by at least two cameras"},
        "The 3D motion has too many missing frames");
    return entry;
}

const BaseErrorCode& OpsKalmanErrorCodes::VN_060_016_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_016_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to filter the 3D motion");
    return entry;
}

// OpsKalmanV2 has the same three texts under 041 where these ids have 016, so show or log the id
// to know which step failed.
const std::vector<const BaseErrorCode*>& OpsKalmanErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_016_0001(), &VN_060_016_0002(),
                                                       &VN_060_016_0999()};
    return all;
}

} // namespace vorn::errors
