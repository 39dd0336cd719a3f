// Errors of the engine step "OpsZipData".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of packing the data of a run, built at first use and kept for the rest of the
// program, so that references and the pointers in members() stay good.
const OpsZipDataErrorCodes& OpsZipDataErrorCodes::instance() {
    static const OpsZipDataErrorCodes table;
    return table;
}

const BaseErrorCode& OpsZipDataErrorCodes::VN_060_039_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_039_0001", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space to pack the data of the run");
    return entry;
}

// Although the message names no cause, the first hint still asks about free space; unlike 0001 it
// adds a re-run and the way to support.
const BaseErrorCode& OpsZipDataErrorCodes::VN_060_039_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_039_0999",
        {"Please check that the disk has enough free space and re-run the take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to pack the data of the run");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsZipDataErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_039_0001(), &VN_060_039_0999()};
    return all;
}

} // namespace vorn::errors
