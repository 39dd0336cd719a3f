// Errors of the engine step "OpsPose2dSingleFrame".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of estimating 2D poses, covering no pose found, graphics memory running out
// and failure in general, each a shared object created on first request and listed by members().
const OpsPose2dSingleFrameErrorCodes& OpsPose2dSingleFrameErrorCodes::instance() {
    static const OpsPose2dSingleFrameErrorCodes table;
    return table;
}

// Covered or absent actors leave no body to read a pose from, so the hint is about the scene and
// not the machine.
const BaseErrorCode& OpsPose2dSingleFrameErrorCodes::VN_060_024_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_024_0001", {"Please make sure the actors are inside the capture area and not covered"},
        "No 2D pose was found in the videos");
    return entry;
}

// Other programs share the memory of the graphics card, so closing them can let the same take
// succeed without a new recording.
const BaseErrorCode& OpsPose2dSingleFrameErrorCodes::VN_060_024_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_024_0002", {"Please close other programs that use the graphics card and try again"},
        "The graphics card ran out of memory during 2D pose estimation");
    return entry;
}

const BaseErrorCode& OpsPose2dSingleFrameErrorCodes::VN_060_024_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_024_0999",
        {"Please check that the actors are fully visible and well lit in every camera",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to estimate the 2D poses");
    return entry;
}

// Three pointers come back in the order 0001, 0002, 0999; a new specific code belongs before the
// last one to keep the general failure at the end.
const std::vector<const BaseErrorCode*>& OpsPose2dSingleFrameErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_024_0001(), &VN_060_024_0002(),
                                                       &VN_060_024_0999()};
    return all;
}

} // namespace vorn::errors
