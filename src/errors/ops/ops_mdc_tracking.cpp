// Errors of the engine step "OpsMdcTracking".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of following actors from camera to camera, one for actors that were lost and
// one for failure in general, both built on demand and shared with members().
const OpsMdcTrackingErrorCodes& OpsMdcTrackingErrorCodes::instance() {
    static const OpsMdcTrackingErrorCodes table;
    return table;
}

// The message says "some actors", so it describes a partial loss in which others may have been
// followed.
const BaseErrorCode& OpsMdcTrackingErrorCodes::VN_060_021_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_021_0001",
        {"Please make sure the actors stay inside the capture area and are seen by several cameras"},
        "Some actors could not be followed across the cameras");
    return entry;
}

// Calibration comes first here because matching an actor between views depends on knowing how the
// cameras are placed relative to each other.
const BaseErrorCode& OpsMdcTrackingErrorCodes::VN_060_021_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_021_0999",
        {"Please check that the calibration of the take is up to date",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to track the actors across the cameras");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsMdcTrackingErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_021_0001(), &VN_060_021_0999()};
    return all;
}

} // namespace vorn::errors
