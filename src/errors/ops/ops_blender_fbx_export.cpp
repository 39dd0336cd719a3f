// Errors of the engine step "OpsBlenderFBXExport".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Lets code that needs the whole list reach members(), which is not static; a single code can be
// had from its accessor without this object.
const OpsBlenderFBXExportErrorCodes& OpsBlenderFBXExportErrorCodes::instance() {
    static const OpsBlenderFBXExportErrorCodes table;
    return table;
}

const BaseErrorCode& OpsBlenderFBXExportErrorCodes::VN_060_001_0001() {
    // One suggestion, although it names two actions: the comma is inside the literal and does not
    // split the list.
    static const BaseErrorCode entry = make_error_code(
        "VN_060_001_0001",
        {"Please check that the 3D motion of the take was computed, then re-run the action take"},
        "No animation was found to export as FBX");
    return entry;
}

const BaseErrorCode& OpsBlenderFBXExportErrorCodes::VN_060_001_0002() {
    // The local static means that the strings are built once, on first use, and not at program
    // start.
    static const BaseErrorCode entry =
        make_error_code("VN_060_001_0002",
                        {"Please free up disk space on the drive of the project and try again",
                         "Please make sure the project folder is writable"},
                        "Failed to write the FBX file");
    return entry;
}

const BaseErrorCode& OpsBlenderFBXExportErrorCodes::VN_060_001_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_001_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to export the animation as an FBX file");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsBlenderFBXExportErrorCodes::members() const {
    // Building the list calls each accessor, so after the first call all three entries exist. The
    // pointers are not owned by the caller and must not be deleted.
    static const std::vector<const BaseErrorCode*> all{&VN_060_001_0001(), &VN_060_001_0002(),
                                                       &VN_060_001_0999()};
    return all;
}

} // namespace vorn::errors
