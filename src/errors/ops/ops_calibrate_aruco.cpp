// Errors of the engine step "OpsCalibrateAruco".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Holds the error table for ArUco calibration, two specific causes and one broad failure, where an
// entry is built on first request, lives until the program exits, and is shared by reference here
// and by pointer through members().
const OpsCalibrateArucoErrorCodes& OpsCalibrateArucoErrorCodes::instance() {
    static const OpsCalibrateArucoErrorCodes table;
    return table;
}

const BaseErrorCode& OpsCalibrateArucoErrorCodes::VN_060_002_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_002_0001",
        {"Please make sure the markers are well lit, in focus and seen by at least two cameras at a time"},
        "Not enough ArUco markers were detected");
    return entry;
}

const BaseErrorCode& OpsCalibrateArucoErrorCodes::VN_060_002_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_002_0002",
        {"Please check the marker dictionary and the marker size in the calibration settings"},
        "The detected ArUco markers do not match the calibration settings");
    return entry;
}

// The broad failure gives two hints, the second sending the user to support, while the two
// specific entries give one hint that addresses their own cause.
const BaseErrorCode& OpsCalibrateArucoErrorCodes::VN_060_002_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_002_0999",
        {"Please check that the ArUco markers are visible to every camera and re-run the calibration take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to calibrate the cameras with the ArUco markers");
    return entry;
}

// Building the list calls the three entry functions, so the entries are complete before the vector
// is and are destroyed after it. The stored pointers therefore stay valid for as long as the list
// exists.
const std::vector<const BaseErrorCode*>& OpsCalibrateArucoErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_002_0001(), &VN_060_002_0002(),
                                                       &VN_060_002_0999()};
    return all;
}

} // namespace vorn::errors
