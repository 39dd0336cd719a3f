// Errors of the engine step "OpsDownloadInputs".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Provides the errors for fetching the input files of a run, splitting absent videos from a failed
// download, with entries built on demand and shared with the list in members().
const OpsDownloadInputsErrorCodes& OpsDownloadInputsErrorCodes::instance() {
    static const OpsDownloadInputsErrorCodes table;
    return table;
}

// Missing videos need a new upload before the re-run, since repeating the download alone cannot
// bring back files that are not there.
const BaseErrorCode& OpsDownloadInputsErrorCodes::VN_060_008_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_060_008_0001", {"Please upload the take videos again and re-run the take"},
                        "Some input videos of the run are missing");
    return entry;
}

const BaseErrorCode& OpsDownloadInputsErrorCodes::VN_060_008_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_008_0999",
        {"Please check your network connection and run the take again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to download the input files of the run");
    return entry;
}

// This const method can call the entry functions, which are not const themselves, only because
// they are static.
const std::vector<const BaseErrorCode*>& OpsDownloadInputsErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_008_0001(), &VN_060_008_0999()};
    return all;
}

} // namespace vorn::errors
