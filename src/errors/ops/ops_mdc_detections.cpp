// Errors of the engine step "OpsMdcDetections".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of detecting actors ahead of tracking, one for no actor found and one for
// failure in general, as shared objects built on first request and listed by members().
const OpsMdcDetectionsErrorCodes& OpsMdcDetectionsErrorCodes::instance() {
    static const OpsMdcDetectionsErrorCodes table;
    return table;
}

// An empty result is treated as its own error, with a hint about where the actors stand and not
// about lighting.
const BaseErrorCode& OpsMdcDetectionsErrorCodes::VN_060_020_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_020_0001", {"Please make sure the actors are inside the capture area"},
                        "No actor was detected in the videos");
    return entry;
}

const BaseErrorCode& OpsMdcDetectionsErrorCodes::VN_060_020_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_020_0999",
        {"Please check that the actors are visible and well lit in every camera",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to detect the actors for tracking");
    return entry;
}

// Both pointers are non-null, because they are taken from references to statics, so a loop over
// the list needs no null check.
const std::vector<const BaseErrorCode*>& OpsMdcDetectionsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_020_0001(), &VN_060_020_0999()};
    return all;
}

} // namespace vorn::errors
