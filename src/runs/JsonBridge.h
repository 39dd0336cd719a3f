#pragma once
// TEMPORARY: QVariant <-> ordered_json until the shared conversions of src/formats land.

#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace vorn::runsbridge {
QVariant jsonToVariant(const nlohmann::ordered_json& value);
QVariantMap jsonToVariantMap(const nlohmann::ordered_json& value);
nlohmann::ordered_json variantToJson(const QVariant& value);
nlohmann::ordered_json variantMapToJson(const QVariantMap& map);
} // namespace vorn::runsbridge
