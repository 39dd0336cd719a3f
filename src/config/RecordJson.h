#pragma once
// Typed reads of record members from JSON maps. A missing member gives the caller's default; a member
// of the wrong type is an error naming the member, so that a damaged file never loads as silent
// defaults.

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vorn::recordjson {

using Json = nlohmann::ordered_json;

class RecordReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The member, or nullptr when absent. Throws when `map` is not an object.
const Json* member(const Json& map, const char* key);
const Json& required(const Json& map, const char* key);

bool toBool(const Json& v, const char* key);
double toReal(const Json& v, const char* key); // any JSON number
qint64 toInt(const Json& v, const char* key);  // integers, and reals with no fraction
QString toText(const Json& v, const char* key);

bool optBool(const Json& map, const char* key, bool def);
double optReal(const Json& map, const char* key, double def);
qint64 optInt(const Json& map, const char* key, qint64 def);
QString optText(const Json& map, const char* key, const QString& def);

// Lenient reads, for files that load with defaults whatever they hold (the video metadata files): a
// missing member, one of another type, or a map that is no object gives def.
double realOr(const Json& map, const char* key, double def); // any JSON number
QString textOr(const Json& map, const char* key, const QString& def = QString());

inline std::string str(const QString& s) {
    return s.toStdString();
}
// A path in the form the file helpers of the formats library take.
inline std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace vorn::recordjson
