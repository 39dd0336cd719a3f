// Errors of the engine step "OpsDownloadDataset".
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// Provides the errors of the dataset download, one for a full disk and one for failure in general,
// as shared objects created on first use and listed by members().
const OpsDownloadDatasetErrorCodes& OpsDownloadDatasetErrorCodes::instance() {
    static const OpsDownloadDatasetErrorCodes table;
    return table;
}

// Kept apart from the 0999 entry because the remedy differs: here the user frees space, there the
// network connection is checked.
const BaseErrorCode& OpsDownloadDatasetErrorCodes::VN_060_007_0001() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_007_0001", {"Please free up disk space on the drive of the project and try again"},
        "Not enough disk space to download the dataset");
    return entry;
}

const BaseErrorCode& OpsDownloadDatasetErrorCodes::VN_060_007_0999() {
    static const BaseErrorCode entry = make_error_code(
        "VN_060_007_0999",
        {"Please check your network connection and try again",
         "If the problem persists, please collect the take diagnostic data and contact support"},
        "Failed to download the dataset");
    return entry;
}

// The vector holds the addresses of the static entries, so a pointer from it equals the address of
// what the entry function returns.
const std::vector<const BaseErrorCode*>& OpsDownloadDatasetErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_007_0001(), &VN_060_007_0999()};
    return all;
}

} // namespace vorn::errors
