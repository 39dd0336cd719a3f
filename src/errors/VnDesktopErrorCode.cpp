// Provisional: only the entry the thread-pool task needs; the error library fills in the table.
#include "VnDesktopErrorCode.h"

namespace vorn::errors {

const BaseErrorCode& VnDesktopErrorCode::VN_080_010_0999() {
    static const BaseErrorCode c{Info{{SUGGESTIONS_LITERAL, {"This is an unknown error."}}}, "VN_080_010_0999", true,
                                 "An unknown error occurred"};
    return c;
}

} // namespace vorn::errors
