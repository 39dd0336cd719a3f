// Errors of the engine step "OpsUploadOutputs".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Pairs the upload failures of a run with advice for the user; the entries live in their accessors
// as statics, and members() gives access to them as a list.
const OpsUploadOutputsErrorCodes& OpsUploadOutputsErrorCodes::instance() {
    static const OpsUploadOutputsErrorCodes table;
    return table;
}

const BaseErrorCode& OpsUploadOutputsErrorCodes::VN_060_037_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_037_0001", {"Please check your network connection and try again"},
                        "The upload of the outputs timed out");
    return entry;
}

// Its first hint also starts with the network connection, but asks to run the take again, whereas
// after the timeout of 0001 the user is only told to try again.
const BaseErrorCode& OpsUploadOutputsErrorCodes::VN_060_037_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_037_0999",
        {"Please check your network connection and run the take again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to upload the outputs of the run");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsUploadOutputsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_037_0001(), &VN_060_037_0999()};
    return all;
}

} // namespace vorn::errors
