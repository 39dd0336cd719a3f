// Errors of the engine step "OpsTrackingCalib".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Describes the failures of tracking during calibration, whether a board or a walking person is
// followed; entries are made once by their accessors, and members() exposes the same three
// objects.
const OpsTrackingCalibErrorCodes& OpsTrackingCalibErrorCodes::instance() {
    static const OpsTrackingCalibErrorCodes table;
    return table;
}

const BaseErrorCode& OpsTrackingCalibErrorCodes::VN_060_036_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_036_0001", {"Please keep the board in view of the cameras while moving it"},
                        "The calibration board was lost in too many frames");
    return entry;
}

// The message equals that of VN_060_022_0004, so the text alone does not tell the two apart; the
// code does, as does the hint, here about one person walking through the capture area.
const BaseErrorCode& OpsTrackingCalibErrorCodes::VN_060_036_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_036_0002",
        {"Please make sure one person walks through the capture area in view of every camera"},
        "No person found in the videos");
    return entry;
}

const BaseErrorCode& OpsTrackingCalibErrorCodes::VN_060_036_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_036_0999",
        {"Please record the calibration take again, moving the board slowly",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to track the calibration board");
    return entry;
}

// Since this const method can call the accessors, they must be static: a code can be fetched
// without going through instance().
const std::vector<const BaseErrorCode*>& OpsTrackingCalibErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_036_0001(), &VN_060_036_0002(),
                                                       &VN_060_036_0999()};
    return all;
}

} // namespace vorn::errors
