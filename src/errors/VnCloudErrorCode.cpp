// Error codes of sign-in, cloud runs and their transfers. The texts are what users see; keep their wording.
#include "VnCloudErrorCode.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// The entry is built on the first call and shared from then on: C++ runs the initializer of a
// local static once, even when several threads arrive together. The returned reference stays valid
// until statics are destroyed at exit.
const BaseErrorCode& VnCloudErrorCode::VN_080_002_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_002_0001", {"Please reboot the computer and try again"},
                        "Failed to open the local port for authentication");
    return entry;
}

const BaseErrorCode& VnCloudErrorCode::VN_080_002_0002() {
    static const BaseErrorCode entry = make_error_code(
        "VN_080_002_0002", {"Please reboot the computer and try again"}, "Failed to refresh access token");
    return entry;
}

const BaseErrorCode& VnCloudErrorCode::VN_080_002_0003() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_002_0003", {"Please check your network connection and initRunData the job"},
                        "Failed to download output file");
    return entry;
}

const BaseErrorCode& VnCloudErrorCode::VN_080_002_0004() {
    // The two adjacent literals have no comma between them, so they join into one suggestion; the
    // space that ends the first keeps the variable name a separate word.
    static const BaseErrorCode entry =
        make_error_code("VN_080_002_0004",
                        {"Please check your network connection or use the environment variable to "
                         "VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES to increase the timeout"},
                        "Failed to download output file. Timeout occurred");
    return entry;
}

const BaseErrorCode& VnCloudErrorCode::VN_080_002_0005() {
    static const BaseErrorCode entry = make_error_code(
        "VN_080_002_0005", {"Please check your network connection or your account permission"},
        "Failed to upload take videos");
    return entry;
}

const BaseErrorCode& VnCloudErrorCode::VN_080_002_0999() {
    // Only the code text is given here; the wording comes from get_default_error_code, so it
    // cannot be edited in this function.
    static const BaseErrorCode entry = get_default_error_code("VN_080_002_0999");
    return entry;
}

const std::vector<const BaseErrorCode*>& VnCloudErrorCode::members() {
    // A new code has to be added here by hand, or the list lacks it. The calls build the six
    // entries before the vector exists, so they are destroyed after it; the vector holds plain
    // pointers and owns none of them.
    static const std::vector<const BaseErrorCode*> all{&VN_080_002_0001(), &VN_080_002_0002(),
                                                       &VN_080_002_0003(), &VN_080_002_0004(),
                                                       &VN_080_002_0005(), &VN_080_002_0999()};
    return all;
}

} // namespace vorn::errors
