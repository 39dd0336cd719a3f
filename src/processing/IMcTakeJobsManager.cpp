#include "IMcTakeJobsManager.h"

IMcTakeJobsManager::IMcTakeJobsManager(QObject* parent)
    : QObject(parent) {}

void IMcTakeJobsManager::setServiceIsAvailable(bool isAvailable, const QString& warningMsg) {
    m_serviceIsAvailable = isAvailable;
    m_warningMessage = warningMsg;
    emit serviceIsAvailableChanged();
}
