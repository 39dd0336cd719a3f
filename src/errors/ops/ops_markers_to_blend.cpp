// Errors of the engine step "OpsMarkersToBlend".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of building a blend file from markers, one for missing trajectories and one
// for failure in general, both created on first request and listed by members().
const OpsMarkersToBlendErrorCodes& OpsMarkersToBlendErrorCodes::instance() {
    static const OpsMarkersToBlendErrorCodes table;
    return table;
}

// The cause lies before this step: with no trajectories there is nothing to build from, so the
// hint sends the user back to marker detection.
const BaseErrorCode& OpsMarkersToBlendErrorCodes::VN_060_018_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_018_0001", {"Please check that the markers were detected, then re-run the action take"},
        "No marker trajectories were found");
    return entry;
}

// No likely cause is named here, so the first hint is simply to run the action take again.
const BaseErrorCode& OpsMarkersToBlendErrorCodes::VN_060_018_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_018_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to build the blend file from the markers");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsMarkersToBlendErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_018_0001(), &VN_060_018_0999()};
    return all;
}

} // namespace vorn::errors
