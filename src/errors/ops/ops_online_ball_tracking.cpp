// Errors of the engine step "OpsOnlineBallTracking".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of tracking a ball in the videos, one for a ball that was not found and one
// for failure in general, with each entry built once and shared with members().
const OpsOnlineBallTrackingErrorCodes& OpsOnlineBallTrackingErrorCodes::instance() {
    static const OpsOnlineBallTrackingErrorCodes table;
    return table;
}

// Being in the picture is not enough: a ball that is tiny or blends into the background can be
// missed, so the hint covers size and contrast.
const BaseErrorCode& OpsOnlineBallTrackingErrorCodes::VN_060_046_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_046_0001",
        {"Please make sure the ball is not too small in the videos and stands out from the background"},
        "The ball was not found in the videos");
    return entry;
}

const BaseErrorCode& OpsOnlineBallTrackingErrorCodes::VN_060_046_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_046_0999",
        {"Please check that the ball is visible in the videos",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to track the ball");
    return entry;
}

// Callers must not delete these pointers, as they refer to static objects.
const std::vector<const BaseErrorCode*>& OpsOnlineBallTrackingErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_046_0001(), &VN_060_046_0999()};
    return all;
}

} // namespace vorn::errors
