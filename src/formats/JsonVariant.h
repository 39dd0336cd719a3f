#pragma once
// Conversions between ordered_json and the QVariant values that QML and the records use. Integers stay
// integers and reals stay reals both ways (1.0 is a double, 1 an int), so a value read from a file and
// written back keeps its form.

#include <nlohmann/json.hpp>

#include <QVariant>
#include <QVariantMap>

namespace vorn::formats {

// null gives QVariant::fromValue(nullptr); integers give int when they fit, else qlonglong (qulonglong
// above that); reals give double; objects give QVariantMap, arrays QVariantList.
QVariant jsonToVariant(const nlohmann::ordered_json& value);
// An object's entries; anything else gives an empty map.
QVariantMap jsonToVariantMap(const nlohmann::ordered_json& value);

// Invalid and null QVariants give null; bools, integer and real types, texts, lists, string lists, maps
// and hashes convert as themselves; other types that convert to text (dates, URLs) give that text.
// Throws std::invalid_argument for a type that has no JSON form.
nlohmann::ordered_json variantToJson(const QVariant& value);
nlohmann::ordered_json variantMapToJson(const QVariantMap& map);

} // namespace vorn::formats
