#pragma once
// TEMPORARY bridge until the shared JSON file helpers land.
#include <QString>
#include <nlohmann/json.hpp>
namespace vorn {
nlohmann::ordered_json readMetaJsonFile(const QString& path);
void writeMetaJsonFile(const QString& path, const nlohmann::ordered_json& content);
} // namespace vorn
