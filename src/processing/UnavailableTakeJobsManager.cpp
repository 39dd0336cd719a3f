/*
 * Answers every request with the one warning text given at construction. Requests to process or
 * refresh takes log it for each take, the check of a single take returns it and the check of a
 * list throws it. No job is ever created, so there is nothing to track or to stop.
 */
#include "UnavailableTakeJobsManager.h"

#include "Log.h"
#include "McTake.h"
#include "RunErrors.h"

UnavailableTakeJobsManager::UnavailableTakeJobsManager(const QString& kind, const QString& warningMsg,
                                                       QObject* parent)
    : IMcTakeJobsManager(parent)
    , m_kind(kind)
    , m_warning(warningMsg) {}

QString UnavailableTakeJobsManager::localWarningMessage() {
    return QStringLiteral("Local processing is not installed yet.");
}

QString UnavailableTakeJobsManager::cloudWarningMessage() {
    return QStringLiteral("Cloud processing is not available in this version yet.");
}

void UnavailableTakeJobsManager::initialize() {
    vorn::log::warning("{} processing is not available yet: {}", m_kind, m_warning);
    setServiceIsAvailable(false, m_warning);
}

// Sets the same state as initialize() but leaves out the log line, so repeated reloads do not fill
// the log.
void UnavailableTakeJobsManager::reload() {
    setServiceIsAvailable(false, m_warning);
}

void UnavailableTakeJobsManager::processTakes(const QList<McTake*>& takes) {
    for (McTake* take : takes)
        if (take)
            vorn::log::warning("Take {} not processed: {}", take->getTakeId(), m_warning);
}

void UnavailableTakeJobsManager::abortTake(const QString& takeId) {
    vorn::log::info("No {} job to abort for take {}", m_kind, takeId);
}

void UnavailableTakeJobsManager::refreshTakeJobsOutputs(const QList<McTake*>& takes) {
    for (McTake* take : takes)
        if (take)
            vorn::log::warning("Outputs of take {} not refreshed: {}", take->getTakeId(), m_warning);
}

ValidTakeResult UnavailableTakeJobsManager::isTakeValidForProcessing(McTake*) const {
    return ValidTakeResult::invalid(m_warning);
}

// Has no return value to refuse with, so it throws, even for an empty list.
void UnavailableTakeJobsManager::checkTakesValidForProcessing(const QList<McTake*>&) const {
    throw McTakeRunCheckError(m_warning);
}
