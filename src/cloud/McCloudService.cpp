#include "McCloudService.h"

#include "McApiConfig.h"
#include "VnCloudErrorCode.h"
#include "VornError.h"

#include <QCoreApplication>
#include <QMetaObject>

McCloudService* McCloudService::Instance() {
    static McCloudService* instance = new McCloudService(QCoreApplication::instance());
    return instance;
}

McCloudService::McCloudService(QObject* parent)
    : QObject(parent) {}

QString McCloudService::notAvailableMessage() {
    return QStringLiteral("Cloud sign-in is not available in this version yet.");
}

QString McCloudService::getErrorMsgText() const {
    return QStringLiteral("Account not connected. Please login or check your internet connection.");
}

QString McCloudService::getAccountUrl() const {
    const QString domain = McApiConfig::instance().AUTH0_DOMAIN;
    return domain.isEmpty() ? QString() : QStringLiteral("https://") + domain + QLatin1Char('/');
}

void McCloudService::initialize() {}

void McCloudService::activate() {
    m_notice.note();
}

void McCloudService::startAuth(int) {
    m_notice.note();
    // Queued, as a real sign-in task would answer: the dialog has connected by then.
    QMetaObject::invokeMethod(
        this, [this] { emit authError(notAvailableMessage()); }, Qt::QueuedConnection);
}

bool McCloudService::checkValidMaxMultiCamCameras(int numCams) const {
    const int limit = getMaxMultiCamCameras();
    return limit < 0 || numCams <= limit;
}

bool McCloudService::checkValidMaxMultiCamActors(int numActors) const {
    const int limit = getMaxMultiCamActors();
    return limit < 0 || numActors <= limit;
}

void McCloudService::ensureApiAccess() {
    m_notice.note();
    throw vorn::errors::VornError(vorn::errors::VnCloudErrorCode::VN_080_002_0002());
}

QVariantList McCloudService::fetch_rigs() {
    ensureApiAccess();
    return {};
}
