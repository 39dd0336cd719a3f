/*
 * Holds what the local and cloud managers have in common: the service state with its warning, and
 * the check whether one take may run. The check goes from the general to the particular (service,
 * project, kind of take) and then calls the function the derived manager passed for that kind.
 */
#include "IMcTakeJobsManager.h"

#include "ActiveProject.h"
#include "BaseRunData.h"
#include "McTake.h"
#include "RunErrors.h"
#include "TakeType.h"

IMcTakeJobsManager::IMcTakeJobsManager(QObject* parent)
    : QObject(parent) {}

void IMcTakeJobsManager::setServiceIsAvailable(bool isAvailable, const QString& warningMsg) {
    // Both values are stored before the signal, so that slots reading the getters see the new
    // state.
    m_serviceIsAvailable = isAvailable;
    m_warningMessage = warningMsg;
    emit serviceIsAvailableChanged();
}

McProject* IMcTakeJobsManager::project() const {
    return vorn::activeProject();
}

bool IMcTakeJobsManager::isCalibTake(const McTake* take) {
    return take->getTakeType() == takeTypeValue(TakeType::Extrinsic);
}

bool IMcTakeJobsManager::isActionTake(const McTake* take) {
    return take->getTakeType() == takeTypeValue(TakeType::Action);
}

double IMcTakeJobsManager::queuedTime(const McTake* take) {
    const BaseRunData* d = take->runData();
    return d ? d->getQueuedTime() : 0.0;
}

ValidTakeResult IMcTakeJobsManager::checkTakeForRun(McTake* take, TakeCheck calibCheck, TakeCheck actionCheck,
                                                    const QString& otherTypeText) const {
    if (!getServiceIsAvailable())
        return ValidTakeResult::invalid(getWarningMessage());
    McProject* p = project();
    if (!take || !p)
        return ValidTakeResult::invalid(QStringLiteral("No project is open"));
    // A McTakeRunCheckError is the answer "not valid"; other exceptions pass through to the
    // caller.
    try {
        if (isCalibTake(take))
            calibCheck(take, p);
        else if (isActionTake(take))
            actionCheck(take, p);
        else
            return ValidTakeResult::invalid(otherTypeText + take->getTakeType());
    } catch (const McTakeRunCheckError& e) {
        return ValidTakeResult::invalid(e.msg());
    }
    return {true, QString()};
}
