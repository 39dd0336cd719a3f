/*
 * Reads typed values out of JSON in layers: member finds a key, the "to" functions check the type
 * and convert, and the "opt" functions join the two with a default for an absent key. realOr and
 * textOr stand apart: they test the map and the type themselves and do not throw over a missing or
 * mistyped member.
 */
#include "RecordJson.h"

#include <cmath>
#include <limits>

namespace vorn::recordjson {

namespace {
[[noreturn]] void wrongType(const char* key, const char* wanted, const Json& v) {
    throw RecordReadError(std::string("\"") + key + "\" must be " + wanted + ", not " + v.type_name());
}
} // namespace

// The pointer leads into map and is valid only while map lives unchanged. A key present with a
// null value is not absent: it gives a non-null pointer, so optReal throws on it instead of
// returning def.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object())
        throw RecordReadError(std::string("expected an object holding \"") + key + "\", not " +
                              map.type_name());
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

const Json& required(const Json& map, const char* key) {
    const Json* v = member(map, key);
    if (!v)
        throw RecordReadError(std::string("missing required member \"") + key + "\"");
    return *v;
}

bool toBool(const Json& v, const char* key) {
    if (!v.is_boolean())
        wrongType(key, "a boolean", v);
    return v.get<bool>();
}

double toReal(const Json& v, const char* key) {
    if (!v.is_number())
        wrongType(key, "a number", v);
    return v.get<double>();
}

qint64 toInt(const Json& v, const char* key) {
    if (v.is_number_integer()) {
        // is_number_integer is true for unsigned values too; 9223372036854775808 is one above the
        // qint64 maximum and would turn negative without this test.
        if (v.is_number_unsigned() &&
            v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw RecordReadError(std::string("\"") + key + "\" is out of range");
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 5.0 gives 5, while 5.5 throws. The bound lies below 2^53, up to which a double holds
        // each whole number exactly, so the cast loses nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        throw RecordReadError(std::string("\"") + key + "\" must be a whole number, not " +
                              std::to_string(d));
    }
    wrongType(key, "an integer", v);
}

QString toText(const Json& v, const char* key) {
    if (!v.is_string())
        wrongType(key, "a text", v);
    return QString::fromStdString(v.get<std::string>());
}

bool optBool(const Json& map, const char* key, bool def) {
    const Json* v = member(map, key);
    return v ? toBool(*v, key) : def;
}

double optReal(const Json& map, const char* key, double def) {
    const Json* v = member(map, key);
    return v ? toReal(*v, key) : def;
}

qint64 optInt(const Json& map, const char* key, qint64 def) {
    const Json* v = member(map, key);
    return v ? toInt(*v, key) : def;
}

QString optText(const Json& map, const char* key, const QString& def) {
    const Json* v = member(map, key);
    return v ? toText(*v, key) : def;
}

double realOr(const Json& map, const char* key, double def) {
    if (!map.is_object())
        return def;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : def;
}

QString textOr(const Json& map, const char* key, const QString& def) {
    if (!map.is_object())
        return def;
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : def;
}

} // namespace vorn::recordjson
