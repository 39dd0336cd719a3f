#pragma once
// The one way to the cloud account, as QML and the other parts see it. Sign-in and the API client are not
// part of this build yet: the service is never signed in and never running, every API call fails as a
// call without a signed-in user does, and the log says once that it is not available yet.

#include "McProjectServices.h"
#include "UnavailableNotice.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class McCloudService : public QObject, public McCloudAccount {
    Q_OBJECT
    Q_PROPERTY(QString userName READ getUserName NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isAuthorized READ getIsAuthorized NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isMulticamPermission READ getIsMulticamPermission NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isRunning READ getIsRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString errorMsg READ getErrorMsgText NOTIFY authError)
    Q_PROPERTY(QString accountUrl READ getAccountUrl CONSTANT)

public:
    static McCloudService* Instance();
    explicit McCloudService(QObject* parent = nullptr);

    static QString notAvailableMessage();

    QString getUserName() const { return QString(); }
    bool getIsAuthorized() const { return false; }
    bool getIsMulticamPermission() const { return false; }
    bool getIsRunning() const { return false; }
    QString getErrorMsgText() const;
    QString getAccountUrl() const;
    QString clientId() const { return QString(); }

    // A sign-in cannot start: authError carries the reason, so that a waiting dialog does not hang.
    Q_INVOKABLE void startAuth(int delaySeconds = 0);
    Q_INVOKABLE void tryRegularRefreshTokenOnExpire() {}
    Q_INVOKABLE void tryRefreshToken() {}
    Q_INVOKABLE void cancelAuth() {}
    Q_INVOKABLE void logout() {}

    void initialize();
    void activate();
    void deactivate() {}

    QString getDefaultZorozMultiCamModel() const override { return QStringLiteral("M1"); }
    bool getCanChangeMultiCamZorozModel() const override { return false; }
    int getMaxMultiCamCameras() const { return -1; }
    int getMaxMultiCamActors() const { return -1; }
    bool checkValidMaxMultiCamCameras(int numCams) const;
    bool checkValidMaxMultiCamActors(int numActors) const;

    // Every API call first ensures access; without a signed-in user that fails with VN_080_002_0002.
    void ensureApiAccess();
    QVariantList fetch_rigs();

signals:
    void cloudServiceStatusChanged(bool status);
    void authStarted();
    void authCompleted();
    void authError(const QString& message);
    void isRunningChanged();

private:
    vorn::UnavailableNotice m_notice{"The cloud service (McCloudService)"};
};
