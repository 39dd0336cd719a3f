// Errors of the engine step "OpsCorrectCalib".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the two failures of correcting a camera calibration, with each entry made once on first
// request and then shared by reference and through the pointer list of members().
const OpsCorrectCalibErrorCodes& OpsCorrectCalibErrorCodes::instance() {
    static const OpsCorrectCalibErrorCodes table;
    return table;
}

// Covers a calibration that is absent or unfinished, so the hint sends the user back to
// calibration. A re-run of the take would meet the same gap.
const BaseErrorCode& OpsCorrectCalibErrorCodes::VN_060_004_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_004_0001", {"Please finish calibration and try again"},
                        "The calibration to correct is missing or incomplete");
    return entry;
}

const BaseErrorCode& OpsCorrectCalibErrorCodes::VN_060_004_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_004_0999",
        {"Please check that the calibration of the take is complete and re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to correct the camera calibration");
    return entry;
}

// A new code has to be added here by hand, or the list will not contain it.
const std::vector<const BaseErrorCode*>& OpsCorrectCalibErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_004_0001(), &VN_060_004_0999()};
    return all;
}

} // namespace vorn::errors
