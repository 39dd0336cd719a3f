// Errors of the engine step "OpsFloorPlaneRootAdjustment".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Defines the errors of aligning an animation with the floor, one for a floor plane that was not
// found and one for failure in general, as lazily built objects that members() lists by pointer.
const OpsFloorPlaneRootAdjustmentErrorCodes& OpsFloorPlaneRootAdjustmentErrorCodes::instance() {
    static const OpsFloorPlaneRootAdjustmentErrorCodes table;
    return table;
}

// Feet touching the floor in several cameras are what the hint asks for, so it is about how the
// actors were filmed.
const BaseErrorCode& OpsFloorPlaneRootAdjustmentErrorCodes::VN_060_011_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_011_0001", {"Please make sure the actors' feet are visible on the floor in several cameras"},
        "The floor plane could not be found");
    return entry;
}

// Unlike the 0001 entry, this one also raises the calibration as a possible cause, next to the
// visibility of the floor.
const BaseErrorCode& OpsFloorPlaneRootAdjustmentErrorCodes::VN_060_011_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_011_0999",
        {"Please check that the floor is visible to the cameras and that the calibration is up to date",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to align the animation with the floor");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsFloorPlaneRootAdjustmentErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_011_0001(), &VN_060_011_0999()};
    return all;
}

} // namespace vorn::errors
