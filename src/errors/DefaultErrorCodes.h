#pragma once
// The library's message constants and the entry values that tables use for their common cases.

#include "BaseErrorCode.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn::errors {

inline constexpr std::string_view UNKNOWN_ERROR_MESSAGE = "An unknown error occurred";
// "Please contact <support address>."; the address is a setting, so these are read once on first use.
const std::string& CONTACT_SUPPORT_MESSAGE();
// "This is an unknown error. " followed by CONTACT_SUPPORT_MESSAGE.
const std::string& UNKNOWN_ERROR_SUGGESTION_MESSAGE();

// An entry with the given suggestions as its whole info.
BaseErrorCode make_error_code(std::string code, std::vector<std::string> suggestions, std::string message,
                              bool isDisplay = true);

// The unknown-failure entry: suggestion UNKNOWN_ERROR_SUGGESTION_MESSAGE, message UNKNOWN_ERROR_MESSAGE.
BaseErrorCode get_default_error_code(std::string code);
// Failed validation of input data; the last suggestion names the API schema documentation.
BaseErrorCode get_default_validation_error_code(std::string code);
// "Resource not found in <SERVICE_NAME>." with SERVICE_NAME read from the environment on each call.
BaseErrorCode get_default_error_code404(std::string code);
// A bad request; not shown to the user.
BaseErrorCode get_default_bad_request_error_code(std::string code);

// "Something went wrong in the <service>. Please try again later."
std::string get_default_message();

} // namespace vorn::errors
