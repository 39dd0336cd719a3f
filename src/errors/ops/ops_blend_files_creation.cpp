// Errors of the engine step "OpsBlendFilesCreation".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Created on the first call and never copied out: callers get a reference to the same table each
// time.
const OpsBlendFilesCreationErrorCodes& OpsBlendFilesCreationErrorCodes::instance() {
    static const OpsBlendFilesCreationErrorCodes table;
    return table;
}

const BaseErrorCode& OpsBlendFilesCreationErrorCodes::VN_060_044_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_044_0001", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space for the blend files");
    return entry;
}

const BaseErrorCode& OpsBlendFilesCreationErrorCodes::VN_060_044_0999() {
    // The comma after the first literal separates two suggestions, from the quick retry to
    // contacting support.
    static const BaseErrorCode entry = make_error_code(
        "VN_060_044_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to create the blend files of the animation");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsBlendFilesCreationErrorCodes::members() const {
    // Holds addresses of the accessors' statics, which are complete before the vector is and so
    // outlive it. A new code must be added by hand.
    static const std::vector<const BaseErrorCode*> all{&VN_060_044_0001(), &VN_060_044_0999()};
    return all;
}

} // namespace vorn::errors
