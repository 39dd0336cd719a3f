// Errors of the engine step "OpsHandsGen2".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of computing hand motion, giving poorly visible hands their own entry beside
// the general failure, and shares both entries by reference and through members().
const OpsHandsGen2ErrorCodes& OpsHandsGen2ErrorCodes::instance() {
    static const OpsHandsGen2ErrorCodes table;
    return table;
}

// The id string is typed separately from the function name, so a change to one must be made in the
// other as well.
const BaseErrorCode& OpsHandsGen2ErrorCodes::VN_060_045_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_045_0001", {"Please make sure the hands are not covered or blurred"},
                        "The hands are not visible enough in the videos");
    return entry;
}

// OpsHand3dPoseOnTracks gives the same two hints for its own 0999 entry, so the message and the id
// are what tell the two steps apart.
const BaseErrorCode& OpsHandsGen2ErrorCodes::VN_060_045_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_045_0999",
        {"Please check that the hands are visible to at least two cameras",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to compute the hand motion");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsHandsGen2ErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_045_0001(), &VN_060_045_0999()};
    return all;
}

} // namespace vorn::errors
