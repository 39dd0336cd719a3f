// Errors of the engine step "OpsFinalizeARun".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of closing a run, one for results that could not be saved and one for failure
// in general, each a single shared object also reachable through members().
const OpsFinalizeARunErrorCodes& OpsFinalizeARunErrorCodes::instance() {
    static const OpsFinalizeARunErrorCodes table;
    return table;
}

// The one hint names two conditions, a writable folder and enough free space, since either can
// stop the results from being saved.
const BaseErrorCode& OpsFinalizeARunErrorCodes::VN_060_010_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_010_0001", {"Please make sure the project folder is writable and has enough free space"},
        "Failed to save the results of the run");
    return entry;
}

const BaseErrorCode& OpsFinalizeARunErrorCodes::VN_060_010_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_010_0999",
        {"Please check that the disk has enough free space and re-run the take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to finalize the run");
    return entry;
}

// Removing an entry function means removing its pointer here too, otherwise this initialiser no
// longer compiles.
const std::vector<const BaseErrorCode*>& OpsFinalizeARunErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_010_0001(), &VN_060_010_0999()};
    return all;
}

} // namespace vorn::errors
