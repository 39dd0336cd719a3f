// Errors of the engine step "OpsReportCalib".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Keeps the two errors about writing the calibration report as function-local statics, reachable
// one by one through their accessors or together through members().
const OpsReportCalibErrorCodes& OpsReportCalibErrorCodes::instance() {
    static const OpsReportCalibErrorCodes table;
    return table;
}

const BaseErrorCode& OpsReportCalibErrorCodes::VN_060_031_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_031_0001", {"Please free up disk space on the drive of the project and try again"},
        "Failed to write the calibration report file");
    return entry;
}

// The message is nearly that of 0001, so the hints make the difference: 0001 asks for disk space,
// this one says the calibration may be usable and asks for a re-run.
const BaseErrorCode& OpsReportCalibErrorCodes::VN_060_031_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_031_0999",
        {"The calibration may still be usable; please re-run the calibration take to get the report",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to write the calibration report");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsReportCalibErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_031_0001(), &VN_060_031_0999()};
    return all;
}

} // namespace vorn::errors
