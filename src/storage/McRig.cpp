/*
 * Converts a rig to and from JSON and QVariantMap under the same five keys. Reading is lenient: an
 * absent or mistyped JSON value becomes "" or false instead of raising an error.
 */
#include "McRig.h"

#include <QStringList>

namespace {
// The type check comes first because get<std::string>() throws on a number or null.
QString textOf(const nlohmann::ordered_json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

nlohmann::ordered_json McRig::to_dict() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["name"] = name.toStdString();
    j["readableName"] = readableName.toStdString();
    j["source"] = source.toStdString();
    j["isLocal"] = isLocal;
    j["version"] = version.toStdString();
    return j;
}

// Anything but an object gives a rig with an empty name, for which isValid() is false. A plain
// McRig would instead carry the default name "vorn_ka".
McRig McRig::from_dict(const nlohmann::ordered_json& map) {
    McRig r;
    if (!map.is_object())
        return McRig{QString(), QString(), false, QString(), QString()};
    r.name = textOf(map, "name");
    r.readableName = textOf(map, "readableName");
    r.source = textOf(map, "source");
    auto it = map.find("isLocal");
    r.isLocal = it != map.end() && it->is_boolean() && it->get<bool>();
    r.version = textOf(map, "version");
    return r;
}

QVariantMap McRig::toVariantMap() const {
    return {{"name", name},
            {"readableName", readableName},
            {"source", source},
            {"isLocal", isLocal},
            {"version", version}};
}

// Absent keys overwrite the member defaults: isLocal becomes false, not true.
McRig McRig::fromVariantMap(const QVariantMap& map) {
    McRig r;
    r.name = map.value("name").toString();
    r.readableName = map.value("readableName").toString();
    r.source = map.value("source").toString();
    r.isLocal = map.value("isLocal", false).toBool();
    r.version = map.value("version").toString();
    return r;
}

// Lowers the rest of each word, so "UE5_quinn" gives "Ue5 Quinn". Empty parts stay, so a double
// underscore becomes two spaces.
QString rig_map_to_readable_name(const QString& name) {
    QStringList parts = name.split('_');
    for (QString& p : parts)
        if (!p.isEmpty())
            p = p.left(1).toUpper() + p.mid(1).toLower();
    return parts.join(' ');
}
