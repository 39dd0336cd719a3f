/*
 * Converts between ordered_json and QVariant by recursion: arrays and objects call back into the
 * value converters for each element. A round trip keeps the values of plain JSON types but not the
 * key order, because QVariantMap sorts its keys.
 */
#include "JsonBridge.h"

#include <stdexcept>

namespace vorn::runsbridge {

QVariant jsonToVariant(const nlohmann::ordered_json& v) {
    if (v.is_null())
        return QVariant::fromValue(nullptr);
    if (v.is_boolean())
        return v.get<bool>();
    // Tested apart from floats so that 3 stays an integer and 3.0 a double.
    if (v.is_number_integer())
        return QVariant::fromValue(v.get<qint64>());
    if (v.is_number_float())
        return v.get<double>();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_array()) {
        QVariantList l;
        for (const auto& e : v)
            l << jsonToVariant(e);
        return l;
    }
    // Objects end up here; any kind not handled above gives an empty map.
    return jsonToVariantMap(v);
}

QVariantMap jsonToVariantMap(const nlohmann::ordered_json& v) {
    QVariantMap m;
    if (v.is_object())
        for (auto it = v.begin(); it != v.end(); ++it)
            m.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
    return m;
}

nlohmann::ordered_json variantToJson(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
        return v.toLongLong();
    case QMetaType::ULongLong:
        return v.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QVariantMap:
        return variantMapToJson(v.toMap());
    case QMetaType::QVariantList:
    // toList also turns a QStringList into variants, so both list types share this loop.
    case QMetaType::QStringList: {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const QVariant& e : v.toList())
            a.push_back(variantToJson(e));
        return a;
    }
    default:
        // Other types are stored as text when Qt can convert them, and read back as strings, not
        // as their former type. The rest throw std::invalid_argument.
        if (v.canConvert<QString>())
            return v.toString().toStdString();
        throw std::invalid_argument(std::string("no JSON form for ") + v.typeName());
    }
}

nlohmann::ordered_json variantMapToJson(const QVariantMap& map) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        j[it.key().toStdString()] = variantToJson(it.value());
    return j;
}

} // namespace vorn::runsbridge
