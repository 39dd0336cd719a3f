#pragma once
// The user text of a failed API call: the server's error type, its suggestions (with the camera and
// actor limits first) and its message.

#include <exception>
#include <string>

namespace vorn::cloud {

std::string cloudErrorText(const std::exception& error);

} // namespace vorn::cloud
