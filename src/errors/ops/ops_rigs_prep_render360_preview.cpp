// Errors of the engine step "OpsRigsPrepRender360Preview".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Contains the errors of the 360-degree rig preview, where an accessor yields a reference to its
// single static entry and members() collects the addresses of both.
const OpsRigsPrepRender360PreviewErrorCodes& OpsRigsPrepRender360PreviewErrorCodes::instance() {
    static const OpsRigsPrepRender360PreviewErrorCodes table;
    return table;
}

const BaseErrorCode& OpsRigsPrepRender360PreviewErrorCodes::VN_060_034_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_034_0001", {"Please free up disk space on the drive of the project and try again"},
        "The preview images could not be written");
    return entry;
}

const BaseErrorCode& OpsRigsPrepRender360PreviewErrorCodes::VN_060_034_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_034_0999",
        {"The rig may still be usable; please try again to get its preview",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to render the 360-degree preview of the rig");
    return entry;
}

// Several threads may make the first call at once: since C++11 one of them fills the list while
// the others wait, and later calls return the same vector.
const std::vector<const BaseErrorCode*>& OpsRigsPrepRender360PreviewErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_034_0001(), &VN_060_034_0999()};
    return all;
}

} // namespace vorn::errors
