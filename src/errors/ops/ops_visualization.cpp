// Errors of the engine step "OpsVisualization".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Offers the errors of making the preview videos of a run, each stored once inside its accessor
// and returned by reference, with members() listing their addresses.
const OpsVisualizationErrorCodes& OpsVisualizationErrorCodes::instance() {
    static const OpsVisualizationErrorCodes table;
    return table;
}

const BaseErrorCode& OpsVisualizationErrorCodes::VN_060_038_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_038_0001", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space for the preview videos");
    return entry;
}

// The hint separates the previews from the animation, which may be usable even though they failed;
// free disk space is named only by 0001, where it is the known cause.
const BaseErrorCode& OpsVisualizationErrorCodes::VN_060_038_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_038_0999",
        {"The animation may still be usable; please re-run the take to get the preview videos",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to create the preview videos of the run");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsVisualizationErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_038_0001(), &VN_060_038_0999()};
    return all;
}

} // namespace vorn::errors
