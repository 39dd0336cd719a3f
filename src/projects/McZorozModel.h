#pragma once
// One motion-capture model the user may choose for an action take ("M1", "M2", "S1", "S2").

#include <QString>
#include <QVariantMap>

struct ZorozModelType {
    static inline const QString M1 = QStringLiteral("M1");
    static inline const QString M2 = QStringLiteral("M2");
    static inline const QString S1 = QStringLiteral("S1");
    static inline const QString S2 = QStringLiteral("S2");
};

struct McZorozModel {
    QString modelType;
    bool isLocal = true;
    bool isCloud = true;
    QString readableName;

    // Two models are the same model when their types are.
    bool operator==(const McZorozModel& o) const { return modelType == o.modelType; }

    // {"modelType", "isLocal", "isCloud", "readableName"}
    QVariantMap toVariantMap() const {
        return {{QStringLiteral("modelType"), modelType},
                {QStringLiteral("isLocal"), isLocal},
                {QStringLiteral("isCloud"), isCloud},
                {QStringLiteral("readableName"), readableName}};
    }
};
