#pragma once
// Our JSON record files: read into ordered_json (key order kept) and written whole and atomically, with
// non-ASCII characters escaped so that the files are plain ASCII.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace vorn::formats {

// An unreadable, unparsable or unwritable JSON file; the message names the file.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws JsonError for a missing or unreadable file and for invalid JSON (with line and column).
nlohmann::ordered_json readJsonFile(const std::string& path);

// The text of a value: one line when indent < 0, else indented by that many blanks; non-ASCII escaped.
// Throws JsonError for text that is not valid UTF-8.
std::string dumpJson(const nlohmann::ordered_json& value, int indent = -1);

// Writes the file whole through a temporary file in the same folder and a rename: on any error the old
// file is left as it was.
void writeJsonFile(const std::string& path, const nlohmann::ordered_json& value, int indent = -1);

} // namespace vorn::formats
