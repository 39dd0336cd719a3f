#pragma once
// Our JSON record files: read into ordered_json (key order kept) and written whole and atomically, with
// non-ASCII characters escaped so that the files are plain ASCII.

#include "FileLimits.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::formats {

// An unreadable, unparsable or unwritable JSON file; the message names the file.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws JsonError for a missing or unreadable file, one that is not a regular file or is larger than
// its kind allows, and for invalid JSON (with line and column). Time is linear in the file's size, also
// for objects with many members; a repeated key keeps its first place and its last value.
nlohmann::ordered_json readJsonFile(const std::string& path, FileKind kind);
// The same parse of text; `name` (when not empty) starts the message of a JsonError.
nlohmann::ordered_json parseJson(std::string_view text, const std::string& name = {});

// Appends a member to an object (a null value becomes an object) without looking for the key: for keys
// known to be new, such as those of a map being written out. operator[] on ordered_json searches the
// members, so filling an object of n members with it costs O(n^2).
void appendNewMember(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value);

// The text of a value: one line when indent < 0, else indented by that many blanks; non-ASCII escaped.
// Throws JsonError for text that is not valid UTF-8.
std::string dumpJson(const nlohmann::ordered_json& value, int indent = -1);

// Writes the file whole through a temporary file in the same folder and a rename: on any error the old
// file is left as it was.
void writeJsonFile(const std::string& path, const nlohmann::ordered_json& value, int indent = -1);

} // namespace vorn::formats
