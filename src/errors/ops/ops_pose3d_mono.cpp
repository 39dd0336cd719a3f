// Errors of the engine step "OpsPose3dMono".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the two error texts for estimating a 3D pose from one camera: an entry is built when its
// accessor is first called and then kept, and members() hands out pointers to those same entries.
const OpsPose3dMonoErrorCodes& OpsPose3dMonoErrorCodes::instance() {
    static const OpsPose3dMonoErrorCodes table;
    return table;
}

const BaseErrorCode& OpsPose3dMonoErrorCodes::VN_060_025_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_025_0001", {"Please record the take again with the actor fully in view"},
                        "The actor is not visible enough in the video");
    return entry;
}

const BaseErrorCode& OpsPose3dMonoErrorCodes::VN_060_025_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_025_0999",
        {"Please make sure the whole body of the actor is in view for most of the video",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to estimate the 3D pose from the single camera");
    return entry;
}

// Building the list calls both accessors, so the entries exist before it and, as statics are
// destroyed in reverse order, outlive it at program exit.
const std::vector<const BaseErrorCode*>& OpsPose3dMonoErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_025_0001(), &VN_060_025_0999()};
    return all;
}

} // namespace vorn::errors
