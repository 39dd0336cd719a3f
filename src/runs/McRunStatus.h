#pragma once
// The run statuses as a QML enumeration: the models carry the status text of RunStatus, and QML turns
// it into one of these values in one place (McRunStatus.fromText) before it compares.

#include "RunStatus.h"

#include <QObject>

class McRunStatus : public QObject {
    Q_OBJECT
public:
    // In the order of RunStatus::values().
    enum Value { None, Queued, Running, Completed, Aborted, Aborting, Failed };
    Q_ENUM(Value)

    using QObject::QObject;

    // The value of a status text; None for "" and for any text that is not a status.
    Q_INVOKABLE static int fromText(const QString& text) {
        const auto i = RunStatus::values().indexOf(text);
        return i < 0 ? None : static_cast<int>(i);
    }
    // The status text of a value ("" for None or an unknown value).
    Q_INVOKABLE static QString toText(int value) {
        return value >= 0 && value < RunStatus::values().size() ? RunStatus::values().at(value) : QString();
    }
};
