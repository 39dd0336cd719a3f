/*
 * Holds the active project in a singleton, created on first use as a child of the application
 * object, and signals when a different one is set.
 */
#include "McContext.h"

#include <QCoreApplication>

McContext* McContext::Instance() {
    static McContext* instance = new McContext(QCoreApplication::instance());
    return instance;
}

McContext::McContext(QObject* parent)
    : QObject(parent) {}

McProject* McContext::getProject() const {
    return m_project;
}

void McContext::updateActiveProject(McProject* project) {
    if (project == m_project)
        return;
    m_project = project;
    emit activeProjectChanged();
}
