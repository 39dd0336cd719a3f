#pragma once
// One error-code entry: the record every member of an error-code table holds.

#include <nlohmann/json.hpp>

#include <string>

namespace vorn::errors {

using Info = nlohmann::ordered_json; // an object; insertion order is kept, as the text form shows it

inline constexpr const char* SUGGESTIONS_LITERAL = "suggestions";

struct BaseErrorCode {
    Info info = Info::object(); // "suggestions": list of texts, plus anything else
    std::string code;           // "VN_080_001_0006"
    bool is_display = true;
    std::string message;

    bool operator==(const BaseErrorCode&) const = default;
};

} // namespace vorn::errors
