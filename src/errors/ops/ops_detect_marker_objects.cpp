// Errors of the engine step "OpsDetectMarkerObjects".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Supplies the error entries for finding markers in videos, built lazily as function-local statics
// that members() gathers as pointers, not copies.
const OpsDetectMarkerObjectsErrorCodes& OpsDetectMarkerObjectsErrorCodes::instance() {
    static const OpsDetectMarkerObjectsErrorCodes table;
    return table;
}

// Its text describes a search that ended with nothing found, whereas the 0999 entry describes the
// detection itself failing. Keep the two apart, as their hints differ.
const BaseErrorCode& OpsDetectMarkerObjectsErrorCodes::VN_060_005_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_005_0001", {"Please make sure the markers face the cameras and are not covered"},
        "No markers were found in the videos");
    return entry;
}

const BaseErrorCode& OpsDetectMarkerObjectsErrorCodes::VN_060_005_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_005_0999",
        {"Please check that the markers are visible and well lit in the videos",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to detect the markers in the videos");
    return entry;
}

// The first call creates both entries if nobody has asked for them before, so callers need not
// touch the entry functions first.
const std::vector<const BaseErrorCode*>& OpsDetectMarkerObjectsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_005_0001(), &VN_060_005_0999()};
    return all;
}

} // namespace vorn::errors
