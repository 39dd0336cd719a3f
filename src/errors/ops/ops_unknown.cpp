// Errors of a step that the engine reported without an operation name, or with one we have no table for.
#include "OpsErrorCodes.h"

#include "DefaultErrorCodes.h"

namespace vorn::errors {

const OpsUnknownOperationErrorCodes& OpsUnknownOperationErrorCodes::instance() {
    static const OpsUnknownOperationErrorCodes table;
    return table;
}

const BaseErrorCode& OpsUnknownOperationErrorCodes::VN_060_999_0999() {
    static const BaseErrorCode entry = get_default_error_code("VN_060_999_0999");
    return entry;
}

const std::vector<const BaseErrorCode*>& OpsUnknownOperationErrorCodes::members() const {
    static const std::vector<const BaseErrorCode*> all{&VN_060_999_0999()};
    return all;
}

} // namespace vorn::errors
