// Errors of the engine step "OpsPrepKalmanV2".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Holds the errors for preparing 3D poses for motion filtering, as static entries built on first
// use, which their accessors return by reference and members() lists by address.
const OpsPrepKalmanV2ErrorCodes& OpsPrepKalmanV2ErrorCodes::instance() {
    static const OpsPrepKalmanV2ErrorCodes table;
    return table;
}

// The poses are input that this step lacks, so the hint asks for a re-run from the start, where
// 0999 just asks for a re-run.
const BaseErrorCode& OpsPrepKalmanV2ErrorCodes::VN_060_040_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_040_0001", {"Please re-run the action take from the start"},
                        "The 3D poses of the take are missing");
    return entry;
}

const BaseErrorCode& OpsPrepKalmanV2ErrorCodes::VN_060_040_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_040_0999",
        {"Please re-run the action take",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to prepare the data for motion filtering");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsPrepKalmanV2ErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_040_0001(), &VN_060_040_0999()};
    return all;
}

} // namespace vorn::errors
