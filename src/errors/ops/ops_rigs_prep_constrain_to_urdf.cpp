// Errors of the engine step "OpsRigsPrepConstrainToUrdf".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Names the failures of fitting a rig to its joint limits; the accessors own the entries as
// statics, and members() only refers to them, so neither copies an entry.
const OpsRigsPrepConstrainToUrdfErrorCodes& OpsRigsPrepConstrainToUrdfErrorCodes::instance() {
    static const OpsRigsPrepConstrainToUrdfErrorCodes table;
    return table;
}

// The string repeats the method's name by hand and the compiler does not compare the two, so a
// renumbered code has to change in both, and in members() too.
const BaseErrorCode& OpsRigsPrepConstrainToUrdfErrorCodes::VN_060_032_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_032_0001", {"Please re-install the application or choose another rig"},
                        "The joint description of the rig is missing or invalid");
    return entry;
}

const BaseErrorCode& OpsRigsPrepConstrainToUrdfErrorCodes::VN_060_032_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_032_0999",
        {"Please choose another rig, or re-install the application",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to fit the rig to its joint limits");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsRigsPrepConstrainToUrdfErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_032_0001(), &VN_060_032_0999()};
    return all;
}

} // namespace vorn::errors
