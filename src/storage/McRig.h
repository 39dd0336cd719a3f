#pragma once
// One rig: a folder of the delivered ("default") or the user's ("user") rigs, or one the cloud lists.

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

struct McRig {
    QString name = QStringLiteral("vorn_ka");
    QString source = QStringLiteral("default");
    bool isLocal = true;
    QString version;
    QString readableName;

    bool operator==(const McRig& o) const { return name == o.name && source == o.source; }
    bool isValid() const { return !name.isEmpty(); }

    // Keys in the order "name", "readableName", "source", "isLocal", "version".
    nlohmann::ordered_json to_dict() const;
    // A missing key reads as "" (texts) or false (isLocal).
    static McRig from_dict(const nlohmann::ordered_json& map);
    QVariantMap toVariantMap() const;
    static McRig fromVariantMap(const QVariantMap& map);
};

// "ue5_quinn" -> "Ue5 Quinn".
QString rig_map_to_readable_name(const QString& name);
