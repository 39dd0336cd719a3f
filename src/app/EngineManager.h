#pragma once
// Holder of the process's one QML engine.

#include <QString>

class QObject;
class QQmlApplicationEngine;

class EngineManager {
public:
    // Created on first request, without a parent; lives until destroy() (called at the end of the start-up).
    static QQmlApplicationEngine* get_instance();
    static void destroy();
    // The first object with that object name below the engine's first root object; null when none.
    static QObject* findRootObject(const QString& name);
};
