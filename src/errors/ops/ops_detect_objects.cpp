// Errors of the engine step "OpsDetectObjects".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Describes what can go wrong when people are detected in the videos, keeping one shared object
// per error and listing those same objects in members().
const OpsDetectObjectsErrorCodes& OpsDetectObjectsErrorCodes::instance() {
    static const OpsDetectObjectsErrorCodes table;
    return table;
}

const BaseErrorCode& OpsDetectObjectsErrorCodes::VN_060_006_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_006_0001",
        {"Please make sure the actors are inside the capture area and the videos are not too dark"},
        "No person was detected in the videos");
    return entry;
}

// The hint concerns the installation, not the recording, because a model that does not load cannot
// be cured by filming again.
const BaseErrorCode& OpsDetectObjectsErrorCodes::VN_060_006_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_006_0002", {"Please generate the inference engine again, or re-install the application"},
        "Failed to load the detection model");
    return entry;
}

// Lighting and visibility come first because the user can check them alone; contacting support is
// the second step.
const BaseErrorCode& OpsDetectObjectsErrorCodes::VN_060_006_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_006_0999",
        {"Please check that the actors are fully visible and well lit in every camera",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to detect people in the videos");
    return entry;
}

// Initialisation of the static vector runs once even if several threads arrive together, and later
// calls return the same vector without rebuilding it.
const std::vector<const BaseErrorCode*>& OpsDetectObjectsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_006_0001(), &VN_060_006_0002(),
                                                       &VN_060_006_0999()};
    return all;
}

} // namespace vorn::errors
