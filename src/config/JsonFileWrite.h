#pragma once
// Whole-file JSON reads and writes for the profile and engine files of this folder.

#include <QString>

#include <nlohmann/json.hpp>

namespace vorn::config {

// One line, non-ASCII escaped, written through a temporary file and a rename. Throws std::runtime_error
// naming the file.
void writeJsonFile(const QString& path, const nlohmann::ordered_json& value);
// Throws std::runtime_error naming the file when it cannot be read or is not JSON.
nlohmann::ordered_json readJsonFile(const QString& path);

} // namespace vorn::config
