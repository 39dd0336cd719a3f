#pragma once
// Python-style text of JSON values. Error texts are read next to the engine's own messages, so an
// error's text form prints its values the way the engine (a Python program) prints them.

#include "BaseErrorCode.h"

#include <string>
#include <string_view>

namespace vorn::errors {

// A text quoted as repr() quotes it: single quotes, or double quotes when the text holds a single
// quote and no double quote; backslash, quote and control characters escaped.
std::string pyReprText(std::string_view text);

// A value as repr() prints the matching Python value: {'key': value}, [a, b], True/False, None,
// integers, and floats in the shortest form that reads back to the same number (1.0, 0.5, 1e-05).
std::string pyRepr(const Info& value);

} // namespace vorn::errors
