// Errors of the engine step "OpsExtractVornFile".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of unpacking a take package, separating a damaged file, a full disk and
// failure in general, with entries created on first request and collected by address in members().
const OpsExtractVornFileErrorCodes& OpsExtractVornFileErrorCodes::instance() {
    static const OpsExtractVornFileErrorCodes table;
    return table;
}

// The remedy is a fresh copy of the package, because unpacking a damaged one again would read the
// same bad data.
const BaseErrorCode& OpsExtractVornFileErrorCodes::VN_060_009_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_009_0001", {"Please copy or download the package file again"},
                        "The package file is damaged or incomplete");
    return entry;
}

// Here the package may be intact and the drive is the obstacle, so the hint asks for free space,
// not another copy.
const BaseErrorCode& OpsExtractVornFileErrorCodes::VN_060_009_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_009_0002", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space to extract the package file");
    return entry;
}

const BaseErrorCode& OpsExtractVornFileErrorCodes::VN_060_009_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_009_0999",
        {"Please check that the package file is complete, then try again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to extract the take package file");
    return entry;
}

// Entries appear in ascending order with the broad 0999 last, so a walk over the list meets the
// specific causes first.
const std::vector<const BaseErrorCode*>& OpsExtractVornFileErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_009_0001(), &VN_060_009_0002(),
                                                       &VN_060_009_0999()};
    return all;
}

} // namespace vorn::errors
