/*
 * Converts whole trees of values between ordered_json and QVariant, one switch on the type in
 * either direction. Lists and maps recurse into their elements, with the map functions and the
 * value functions calling one another. An object read into a QVariantMap loses its member order,
 * because that map sorts by key; writing it back gives sorted members.
 */
#include "JsonVariant.h"
#include "JsonFile.h"

#include <QStringList>

#include <limits>
#include <stdexcept>

namespace vorn::formats {

using nlohmann::ordered_json;

QVariant jsonToVariant(const ordered_json& v) {
    switch (v.type()) {
    case ordered_json::value_t::null:
        // A valid QVariant that holds null, unlike the invalid one returned at the end for binary
        // and discarded values.
        return QVariant::fromValue(nullptr);
    case ordered_json::value_t::boolean:
        return v.get<bool>();
    case ordered_json::value_t::number_integer: {
        const auto i = v.get<std::int64_t>();
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return int(i);
        return qlonglong(i);
    }
    // nlohmann's parser gives integers without a minus sign this type, so a plain 1 arrives here
    // and becomes int. 2147483648 is one too large for int and becomes qlonglong; from 2^63 on
    // only qulonglong can hold the value.
    case ordered_json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<int>::max()))
            return int(u);
        if (u <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return qlonglong(u);
        return qulonglong(u);
    }
    case ordered_json::value_t::number_float:
        return v.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(v.get<std::string>());
    case ordered_json::value_t::array: {
        QVariantList l;
        l.reserve(qsizetype(v.size()));
        for (const auto& e : v)
            l.append(jsonToVariant(e));
        return l;
    }
    case ordered_json::value_t::object:
        return jsonToVariantMap(v);
    case ordered_json::value_t::binary:
    case ordered_json::value_t::discarded:
        break;
    }
    return {};
}

QVariantMap jsonToVariantMap(const ordered_json& v) {
    QVariantMap m;
    if (!v.is_object())
        return m;
    // If an object holds a key twice, the later entry replaces the earlier one.
    for (const auto& [k, e] : v.items())
        m.insert(QString::fromStdString(k), jsonToVariant(e));
    return m;
}

ordered_json variantToJson(const QVariant& v) {
    // An invalid QVariant has no type to switch on and would end at the throw below.
    if (!v.isValid())
        return nullptr;
    switch (v.metaType().id()) {
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // One signed 64-bit form for these types; the char types come out as numbers, not as text.
        return std::int64_t(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Kept apart from the signed types because values above 9223372036854775807 do not fit
        // std::int64_t.
        return std::uint64_t(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened first, so 0.1f is written with the digits of its double value, not as
        // 0.1.
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().toStdString();
    case QMetaType::QByteArray:
        // The bytes go in unchanged; if they are not valid UTF-8, dumpJson throws when the value
        // is written. Read back, the value is a QString.
        return v.toByteArray().toStdString();
    case QMetaType::QStringList: {
        ordered_json a = ordered_json::array();
        for (const QString& s : v.toStringList())
            a.push_back(s.toStdString());
        return a;
    }
    case QMetaType::QVariantList: {
        ordered_json a = ordered_json::array();
        for (const QVariant& e : v.toList())
            a.push_back(variantToJson(e));
        return a;
    }
    case QMetaType::QVariantMap:
        return variantMapToJson(v.toMap());
    case QMetaType::QVariantHash: {
        // A hash has no order; sort the keys so that files come out the same every time.
        const QVariantHash h = v.toHash();
        QStringList keys = h.keys();
        keys.sort();
        // Starting from an object rather than null makes an empty hash come out as {}. The keys of
        // a hash are unique, as appendNewMember requires.
        ordered_json o = ordered_json::object();
        for (const QString& k : keys)
            appendNewMember(o, k.toStdString(), variantToJson(h.value(k)));
        return o;
    }
    default:
        break;
    }
    // Has to stay behind the switch: numbers and bools convert to text as well, and 1 would become
    // "1".
    if (v.canConvert<QString>())
        return v.toString().toStdString();
    // Leaves through the enclosing lists and maps too, so one such element fails the whole
    // conversion.
    throw std::invalid_argument(std::string("a QVariant of type ") + v.typeName() + " has no JSON form");
}

// QVariantMap iterates in key order and holds a key once, so members can be appended without a
// search and come out sorted.
ordered_json variantMapToJson(const QVariantMap& map) {
    ordered_json o = ordered_json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        appendNewMember(o, it.key().toStdString(), variantToJson(it.value()));
    return o;
}

} // namespace vorn::formats
