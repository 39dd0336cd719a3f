#pragma once
// An object that writes itself. Its records share its lock, so that reading values for a write and the
// write itself never interleave with a change made on another thread.

#include <QObject>

#include <mutex>

class Savable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void save() = 0;
    virtual std::recursive_mutex& saveLock() const = 0;
};
