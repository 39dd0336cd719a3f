#pragma once
// Where a run is processed; the same values are a project's run mode.

#include <QString>

struct TakeRunMode {
    static inline const QString Local = QStringLiteral("Local");
    static inline const QString Cloud = QStringLiteral("Cloud");
    static inline const QString Undefined = QString();
};
