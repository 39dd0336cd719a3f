#pragma once
// The application's own error codes ("VN_080_001_*" and the unknown-failure default).

#include "BaseErrorCode.h"

#include <vector>

namespace vorn::errors {

struct VnDesktopErrorCode {
    static const BaseErrorCode& VN_080_001_0001();
    static const BaseErrorCode& VN_080_001_0002();
    static const BaseErrorCode& VN_080_001_0003();
    static const BaseErrorCode& VN_080_001_0004();
    static const BaseErrorCode& VN_080_001_0005();
    static const BaseErrorCode& VN_080_001_0006();
    static const BaseErrorCode& VN_080_001_0007();
    static const BaseErrorCode& VN_080_001_0008();
    static const BaseErrorCode& VN_080_010_0999();
    // Every member in declaration order.
    static const std::vector<const BaseErrorCode*>& members();
};

} // namespace vorn::errors
