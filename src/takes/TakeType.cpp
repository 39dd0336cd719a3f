/*
 * Converts take types to their stored text and back, with the switch as the one table for both
 * directions.
 */
#include "TakeType.h"

QString takeTypeValue(TakeType type) {
    switch (type) {
    case TakeType::Intrinsic:
        return QStringLiteral("Intrinsic");
    case TakeType::Extrinsic:
        return QStringLiteral("Extrinsic");
    case TakeType::Action:
        return QStringLiteral("Action");
    case TakeType::Mono:
        return QStringLiteral("Mono");
    case TakeType::Undefined:
        break;
    }
    return QString();
}

std::optional<TakeType> takeTypeFromValue(const QString& value) {
    // An empty text gives Undefined, whose value is empty too; the comparison is case-sensitive,
    // so "action" gives nothing.
    for (TakeType t :
         {TakeType::Intrinsic, TakeType::Extrinsic, TakeType::Action, TakeType::Mono, TakeType::Undefined})
        if (takeTypeValue(t) == value)
            return t;
    return std::nullopt;
}
