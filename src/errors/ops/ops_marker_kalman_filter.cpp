// Errors of the engine step "OpsMarkerKalmanFilter".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of filtering marker trajectories, one for trajectories with too many gaps and
// one for failure in general, each a single object shared by reference and through members().
const OpsMarkerKalmanFilterErrorCodes& OpsMarkerKalmanFilterErrorCodes::instance() {
    static const OpsMarkerKalmanFilterErrorCodes table;
    return table;
}

// Gaps arise where a marker drops out of view, so the hint asks for markers that stay visible, not
// just ones seen at some point.
const BaseErrorCode& OpsMarkerKalmanFilterErrorCodes::VN_060_017_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_017_0001", {"Please make sure the markers stay visible to at least two cameras"},
        "The marker trajectories have too many gaps");
    return entry;
}

const BaseErrorCode& OpsMarkerKalmanFilterErrorCodes::VN_060_017_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_017_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to filter the marker trajectories");
    return entry;
}

// Returning a reference to the static vector avoids a copy, and the const element type keeps
// callers from altering the entries.
const std::vector<const BaseErrorCode*>& OpsMarkerKalmanFilterErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_017_0001(), &VN_060_017_0999()};
    return all;
}

} // namespace vorn::errors
