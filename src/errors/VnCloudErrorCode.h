#pragma once
// Error codes of the cloud side: sign-in, token refresh, uploads, output downloads ("VN_080_002_*").

#include "BaseErrorCode.h"

#include <vector>

namespace vorn::errors {

struct VnCloudErrorCode {
    static const BaseErrorCode& VN_080_002_0001();
    static const BaseErrorCode& VN_080_002_0002();
    static const BaseErrorCode& VN_080_002_0003();
    static const BaseErrorCode& VN_080_002_0004();
    static const BaseErrorCode& VN_080_002_0005();
    static const BaseErrorCode& VN_080_002_0999();
    // Every member in declaration order.
    static const std::vector<const BaseErrorCode*>& members();
};

} // namespace vorn::errors
