#include "JsonFile.h"

#include "FileIo.h"

namespace vorn::formats {

nlohmann::ordered_json readJsonFile(const std::string& path) {
    std::string text;
    try {
        text = readWholeFile(path);
    } catch (const FileError& e) {
        throw JsonError(e.what());
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        std::string what = e.what();
        const auto at = what.find("] ");
        throw JsonError(path + ": invalid JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
    }
}

std::string dumpJson(const nlohmann::ordered_json& value, int indent) {
    try {
        return value.dump(indent, ' ', true);
    } catch (const nlohmann::json::type_error& e) {
        throw JsonError(std::string("cannot write JSON: ") + e.what());
    }
}

void writeJsonFile(const std::string& path, const nlohmann::ordered_json& value, int indent) {
    std::string text;
    try {
        text = dumpJson(value, indent);
    } catch (const JsonError& e) {
        throw JsonError(path + ": " + e.what());
    }
    try {
        writeFileAtomically(path, text);
    } catch (const FileError& e) {
        throw JsonError(e.what());
    }
}

} // namespace vorn::formats
