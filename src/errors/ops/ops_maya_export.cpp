// Errors of the engine step "OpsMayaExport".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of exporting animation for Maya, separating a file that could not be written
// from failure in general, with lazily built entries that members() lists by pointer.
const OpsMayaExportErrorCodes& OpsMayaExportErrorCodes::instance() {
    static const OpsMayaExportErrorCodes table;
    return table;
}

// Two hints appear even though this is a specific cause, since a full drive and a folder without
// write access both end in the same failed write.
const BaseErrorCode& OpsMayaExportErrorCodes::VN_060_019_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_019_0001",
                        {"Please free up disk space on the drive of the project and try again",
                         "Please make sure the project folder is writable"},
                        "Failed to write the Maya export file");
    return entry;
}

// Disk and folder advice is left to the 0001 entry, so this one offers only a re-run and then
// support.
const BaseErrorCode& OpsMayaExportErrorCodes::VN_060_019_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_019_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to export the animation for Maya");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsMayaExportErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_019_0001(), &VN_060_019_0999()};
    return all;
}

} // namespace vorn::errors
