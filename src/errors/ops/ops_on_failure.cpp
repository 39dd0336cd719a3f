// Errors of the engine step "OpsOnFailure".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors that arise while a failed run is being handled, covering unsaved logs and
// failed clean-up, with both entries built once and listed by members().
const OpsOnFailureErrorCodes& OpsOnFailureErrorCodes::instance() {
    static const OpsOnFailureErrorCodes table;
    return table;
}

// The run has already failed when this applies, so it reports a second problem, the lost logs, and
// not the reason the run failed.
const BaseErrorCode& OpsOnFailureErrorCodes::VN_060_023_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_023_0001", {"Please free up disk space on the drive of the project and try again"},
        "Failed to save the logs of the failed run");
    return entry;
}

// The message states both facts, the failed run and the failed clean-up, so the user is not left
// thinking only the clean-up went wrong.
const BaseErrorCode& OpsOnFailureErrorCodes::VN_060_023_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_023_0999",
        {"Please check that the disk has enough free space and re-run the take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "The run failed and could not be cleaned up");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsOnFailureErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_023_0001(), &VN_060_023_0999()};
    return all;
}

} // namespace vorn::errors
