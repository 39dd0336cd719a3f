// The application's own error codes. The texts are what users see; keep their wording.
#include "VnDesktopErrorCode.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

// The function name and the code string spell the same code twice, and the compiler does not
// compare them, so they have to be changed together. The static entry is built on the first call,
// and later calls return that same object.
const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0001() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0001", {"Please log in again"}, "The project is not logged in.");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0002() {
    // VornError copies the entry when it is constructed, so a thrown error does not depend on this
    // object afterwards.
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0002",
                        {"Please try to re-run the action take, restart the application, or contact support"},
                        "Failed to prepare 3D animation for showing the viewport");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0003() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0003", {"Please try to re-install the application, or contact support"},
                        "Failed to find the qt balsam tool for 3D animation conversion");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0004() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0004", {"Please collect the take diagnostic data and contact support"},
                        "Failed to convert the 3D animation for showing the viewport");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0005() {
    // The two message literals join into one text; the space after "due" keeps it from running
    // into "to".
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0005", {"Please check your network connection and try again"},
                        "Authentication timeout. Failed to wait for authentication to refresh. It may be due "
                        "to the network connection or the authentication server.");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0006() {
    // A non-empty message passed to VornError takes the place of the entry's own, and a hidden
    // error shows the generic message whatever the entry says.
    static const BaseErrorCode entry = make_error_code(
        "VN_080_001_0006", {"Please clean update the disk space and try again"}, "Not enough disk space");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0007() {
    static const BaseErrorCode entry = make_error_code(
        "VN_080_001_0007", {"Please finish calibration and try again"}, "Missing calibration");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_001_0008() {
    static const BaseErrorCode entry =
        make_error_code("VN_080_001_0008", {"Please upgrade to the latest version"},
                        "Internal setting file generation error");
    return entry;
}

const BaseErrorCode& VnDesktopErrorCode::VN_080_010_0999() {
    // The third group is 010 here, while the other codes of this struct have 001, so a search for
    // the prefix "VN_080_001_" does not find this one.
    static const BaseErrorCode entry = get_default_error_code("VN_080_010_0999");
    return entry;
}

const std::vector<const BaseErrorCode*>& VnDesktopErrorCode::members() {
    // The first call also builds the entries that were not used before. Because each accessor
    // returns a static, the stored addresses stay the same between calls, and a pointer from this
    // list can be compared with the address of an accessor's result.
    static const std::vector<const BaseErrorCode*> all{
        &VN_080_001_0001(), &VN_080_001_0002(), &VN_080_001_0003(), &VN_080_001_0004(), &VN_080_001_0005(),
        &VN_080_001_0006(), &VN_080_001_0007(), &VN_080_001_0008(), &VN_080_010_0999()};
    return all;
}

} // namespace vorn::errors
