// Errors of the engine step "OpsPrepareRunData".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Provides the errors for preparing the data of a run; an entry comes into being at the first call
// of its accessor or of members(), whichever is earlier, and both then refer to the same object.
const OpsPrepareRunDataErrorCodes& OpsPrepareRunDataErrorCodes::instance() {
    static const OpsPrepareRunDataErrorCodes table;
    return table;
}

const BaseErrorCode& OpsPrepareRunDataErrorCodes::VN_060_029_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_029_0001", {"Please upgrade to the latest version"}, "The run settings could not be read");
    return entry;
}

const BaseErrorCode& OpsPrepareRunDataErrorCodes::VN_060_029_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_029_0002", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space to prepare the run");
    return entry;
}

// Unlike the two codes above, this message names no cause, so the hints start with the settings of
// the take and end with support.
const BaseErrorCode& OpsPrepareRunDataErrorCodes::VN_060_029_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_029_0999",
        {"Please check the settings of the take and run it again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to prepare the data of the run");
    return entry;
}

// The list is in order of code number with the general 0999 last; a new specific code fits before
// it.
const std::vector<const BaseErrorCode*>& OpsPrepareRunDataErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_029_0001(), &VN_060_029_0002(),
                                                       &VN_060_029_0999()};
    return all;
}

} // namespace vorn::errors
