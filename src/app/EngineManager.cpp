/*
 * Keeps one QML engine behind a file-local pointer: built on demand, deleted on request and
 * searched by object name.
 */
#include "EngineManager.h"

#include <QQmlApplicationEngine>

namespace {
QQmlApplicationEngine* g_engine = nullptr;
}

QQmlApplicationEngine* EngineManager::get_instance() {
    if (!g_engine)
        g_engine = new QQmlApplicationEngine();
    return g_engine;
}

void EngineManager::destroy() {
    delete g_engine;
    // Without this reset, get_instance() would return the deleted engine.
    g_engine = nullptr;
}

QObject* EngineManager::findRootObject(const QString& name) {
    if (!g_engine || g_engine->rootObjects().isEmpty())
        return nullptr;
    QObject* root = g_engine->rootObjects().first();
    return root->findChild<QObject*>(name, Qt::FindChildrenRecursively);
}
