// Errors of the engine step "OpsRigsPrepFbxToBlend".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Covers the errors of converting an FBX rig, with one accessor for an unreadable file and one for
// a general failure, both building their entry on the first call and feeding members().
const OpsRigsPrepFbxToBlendErrorCodes& OpsRigsPrepFbxToBlendErrorCodes::instance() {
    static const OpsRigsPrepFbxToBlendErrorCodes table;
    return table;
}

// If building the entry throws, the static counts as not initialised and the next call tries
// again; after a success the same object is returned until program exit.
const BaseErrorCode& OpsRigsPrepFbxToBlendErrorCodes::VN_060_033_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_033_0001", {"Please export the rig again as a binary FBX file"},
                        "The FBX file of the rig could not be read");
    return entry;
}

const BaseErrorCode& OpsRigsPrepFbxToBlendErrorCodes::VN_060_033_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_033_0999",
        {"Please check the FBX file of the rig and export it again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to convert the FBX rig");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsRigsPrepFbxToBlendErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_033_0001(), &VN_060_033_0999()};
    return all;
}

} // namespace vorn::errors
