// Errors of the engine step "OpsBlenderV2Export".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Initialization of the local static is thread-safe in C++, so the first call may come from any
// thread without a lock.
const OpsBlenderV2ExportErrorCodes& OpsBlenderV2ExportErrorCodes::instance() {
    static const OpsBlenderV2ExportErrorCodes table;
    return table;
}

const BaseErrorCode& OpsBlenderV2ExportErrorCodes::VN_060_042_0001() {
    // The code string has to match the function name; both are typed by hand and nothing here
    // compares them.
    static const BaseErrorCode entry =
        make_error_code("VN_060_042_0001",
                        {"Please free up disk space on the drive of the project and try again",
                         "Please make sure the project folder is writable"},
                        "Failed to write the exported animation files");
    return entry;
}

const BaseErrorCode& OpsBlenderV2ExportErrorCodes::VN_060_042_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_042_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to export the animation files");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsBlenderV2ExportErrorCodes::members() const {
    // Returned by reference to a static, so repeated calls do not rebuild the vector, and callers
    // may keep the reference while the program runs.
    static const std::vector<const BaseErrorCode*> all{&VN_060_042_0001(), &VN_060_042_0999()};
    return all;
}

} // namespace vorn::errors
