/*
 * Answers version questions by passing them on to the shared functions and the API settings.
 */
#include "McAppManager.h"

#include "McApiConfig.h"
#include "SharedFunctions.h"

#include <QCoreApplication>

McAppManager* McAppManager::Instance() {
    static McAppManager* instance = new McAppManager(QCoreApplication::instance());
    return instance;
}

McAppManager::McAppManager(QObject* parent)
    : QObject(parent) {}

QString McAppManager::getAppVersion() const {
    return vorn::getAppVersion();
}

QString McAppManager::getEngineVersion() const {
    // The map is collected once per process, so an engine installed later is not seen.
    return vorn::getSystemInfo().value("vorn_engine_version").toString();
}

bool McAppManager::isDevCloudApi() const {
    return McApiConfig::instance().isTestApi;
}
