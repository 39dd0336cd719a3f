#pragma once
// The answer of a take check: whether the take may run, and why not.

#include <QString>
#include <QVariantMap>

struct ValidTakeResult {
    bool isValid = true;
    QString msg;

    // {"isValid": flag, "msg": text}, as QML reads it.
    QVariantMap toVariantMap() const {
        return {{QStringLiteral("isValid"), isValid}, {QStringLiteral("msg"), msg}};
    }
    static ValidTakeResult invalid(const QString& message) { return {false, message}; }
};
