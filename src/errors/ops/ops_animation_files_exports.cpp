// Errors of the engine step "OpsAnimationFilesExports".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// The code accessors are static, since the const members() can call them, but members() itself
// needs an object. This is the one shared table to call it on.
const OpsAnimationFilesExportsErrorCodes& OpsAnimationFilesExportsErrorCodes::instance() {
    static const OpsAnimationFilesExportsErrorCodes table;
    return table;
}

const BaseErrorCode& OpsAnimationFilesExportsErrorCodes::VN_060_043_0001() {
    // The comma between the literals makes them two separate suggestions; without it they would
    // merge into one run-on text.
    static const BaseErrorCode entry =
        make_error_code("VN_060_043_0001",
                        {"Please free up disk space on the drive of the project and try again",
                         "Please make sure the project folder is writable"},
                        "Failed to write an animation file");
    return entry;
}

const BaseErrorCode& OpsAnimationFilesExportsErrorCodes::VN_060_043_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_043_0002", {"Please choose another rig in the take settings and re-run the action take"},
        "The selected rig could not be applied to the animation");
    return entry;
}

const BaseErrorCode& OpsAnimationFilesExportsErrorCodes::VN_060_043_0999() {
    // The catch-all of this step has wording of its own and does not go through
    // get_default_error_code, so it is edited here.
    static const BaseErrorCode entry = make_error_code(
        "VN_060_043_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to export the animation files");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsAnimationFilesExportsErrorCodes::members() const {
    // Keep this in step with the accessors above: a code left out still works when used directly
    // but is absent from the list.
    static const std::vector<const BaseErrorCode*> all{&VN_060_043_0001(), &VN_060_043_0002(),
                                                       &VN_060_043_0999()};
    return all;
}

} // namespace vorn::errors
