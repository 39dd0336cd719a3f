#pragma once
// The kind of run a record describes. The stored text decides which record kind is built at load; any
// other text (the empty one included) gives a base record that keeps it.

#include <QString>
#include <QStringList>

struct RunType {
    static inline const QString ExtrinsicLocal = QStringLiteral("EXTRINSIC_LOCAL");
    static inline const QString ExtrinsicCloud = QStringLiteral("EXTRINSIC_CLOUD");
    static inline const QString ActionLocal = QStringLiteral("ACTION_LOCAL");
    static inline const QString ActionCloud = QStringLiteral("ACTION_CLOUD");
    static inline const QString UNDEFINED = QString();

    static const QStringList& values();
};
