// Errors of the engine step "OpsKalmanV2".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of the V2 motion filter, covering short takes, gaps in the motion and failure
// in general, where entries are created on first request and members() returns pointers to those
// same objects.
const OpsKalmanV2ErrorCodes& OpsKalmanV2ErrorCodes::instance() {
    static const OpsKalmanV2ErrorCodes table;
    return table;
}

// Hint and message repeat those of OpsKalman word for word; only the id differs, with 041 in place
// of 016. A change of wording has to be made in both places to keep them alike.
const BaseErrorCode& OpsKalmanV2ErrorCodes::VN_060_041_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_041_0001", {"Please record a take of at least a few seconds"},
                        "The take is too short to filter its motion");
    return entry;
}

const BaseErrorCode& OpsKalmanV2ErrorCodes::VN_060_041_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_041_0002",
        {"Please make sure the actors stay inside the capture area and are seen by at least two cameras"},
        "The 3D motion has too many missing frames");
    return entry;
}

const BaseErrorCode& OpsKalmanV2ErrorCodes::VN_060_041_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_041_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to filter the 3D motion");
    return entry;
}

// If building an entry throws, this static stays uninitialised and the next call tries again, so a
// partly filled list is never returned.
const std::vector<const BaseErrorCode*>& OpsKalmanV2ErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_041_0001(), &VN_060_041_0002(),
                                                       &VN_060_041_0999()};
    return all;
}

} // namespace vorn::errors
