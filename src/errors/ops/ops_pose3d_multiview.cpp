// Errors of the engine step "OpsPose3dMultiview".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Supplies the error texts for computing 3D poses from several cameras: the accessors build their
// entry once, and members() gathers the addresses of the three entries so that the table can be
// walked without naming its codes.
const OpsPose3dMultiviewErrorCodes& OpsPose3dMultiviewErrorCodes::instance() {
    static const OpsPose3dMultiviewErrorCodes table;
    return table;
}

const BaseErrorCode& OpsPose3dMultiviewErrorCodes::VN_060_026_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_026_0001", {"Please make sure every actor is seen by at least two cameras"},
                        "Not enough cameras see the actors");
    return entry;
}

// The remedy differs from 0001: there an actor is seen by too few cameras, here 2D poses exist but
// contradict the calibration.
const BaseErrorCode& OpsPose3dMultiviewErrorCodes::VN_060_026_0002() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_026_0002",
                        {"Please check that the cameras did not move after calibration, or calibrate again"},
                        "The 2D poses do not agree with the calibration");
    return entry;
}

const BaseErrorCode& OpsPose3dMultiviewErrorCodes::VN_060_026_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_026_0999",
        {"Please check that the calibration of the take is up to date",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to compute the 3D poses from the cameras");
    return entry;
}

// A new code needs an accessor and a place in this list; one left out can still be fetched by its
// accessor but is absent here.
const std::vector<const BaseErrorCode*>& OpsPose3dMultiviewErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_026_0001(), &VN_060_026_0002(),
                                                       &VN_060_026_0999()};
    return all;
}

} // namespace vorn::errors
