/*
 * Builds one shared manager on the first Instance() call and parents it to the QCoreApplication
 * object, which must exist by then to own it.
 */
#include "McTakeRunsManager.h"

#include <QCoreApplication>

McTakeRunsManager* McTakeRunsManager::Instance() {
    static McTakeRunsManager* instance = new McTakeRunsManager(QCoreApplication::instance());
    return instance;
}

McTakeRunsManager::McTakeRunsManager(QObject* parent)
    : QObject(parent) {}

void McTakeRunsManager::initialize() {}
void McTakeRunsManager::onInitActiveProject() {}
void McTakeRunsManager::onCloseActiveProject() {}
void McTakeRunsManager::handleAppQuit() {}
