#pragma once
// The one way to the cloud account: owns the authenticator and the API client, keeps the client's key in
// step with the sign-in, renews the access token, watches the network, loads the account's limits and
// wraps every API call so that it waits for a running sign-in and fails clearly without a user.

#include "AccountLimits.h"
#include "Authenticator.h"
#include "McApiConfig.h"
#include "McProjectServices.h"
#include "McZorozModel.h"
#include "VornUgc.h"

#include <QNetworkInformation>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;
namespace vorn::errors {
class VornError;
}

class McCloudService : public QObject, public McCloudAccount {
    Q_OBJECT
    Q_PROPERTY(QString userName READ getUserName NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isAuthorized READ getIsAuthorized NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isMulticamPermission READ getIsMulticamPermission NOTIFY cloudServiceStatusChanged)
    Q_PROPERTY(bool isRunning READ getIsRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString errorMsg READ getErrorMsgText NOTIFY authError)
    Q_PROPERTY(QString accountUrl READ getAccountUrl CONSTANT)

public:
    using BrowserOpener = vorn::cloud::Auth0Authenticator::BrowserOpener;

    static McCloudService* Instance();
    // The process's endpoint settings and credentials file, the system browser.
    explicit McCloudService(QObject* parent = nullptr);
    // Tests give their own settings, credentials file and browser.
    McCloudService(McApiConfig config, QString credentialsPath, BrowserOpener opener,
                   QObject* parent = nullptr);
    ~McCloudService() override;

    static constexpr int kRefreshTimerMs = 10000;

    QString getUserName() const;
    bool getIsAuthorized() const override;
    bool getIsMulticamPermission() const;
    bool getIsRunning() const { return m_running; }
    QString getErrorMsgText() const;
    QString getAccountUrl() const;
    QString clientId() const { return m_clientId; }
    vorn::cloud::VornUgc& client() const { return *m_client; }
    vorn::cloud::Auth0Authenticator& authenticator() const { return *m_auth; }

    Q_INVOKABLE void startAuth(int delaySeconds = 0);
    Q_INVOKABLE void tryRegularRefreshTokenOnExpire();
    Q_INVOKABLE void tryRefreshToken();
    Q_INVOKABLE void cancelAuth();
    Q_INVOKABLE void logout();

    void initialize() {}
    void activate();
    void deactivate();
    bool hasRefreshTimer() const { return m_refreshTimer != nullptr; }

    QString getDefaultZorozMultiCamModel() const override;
    bool getCanChangeMultiCamZorozModel() const override;
    int getMaxMultiCamCameras() const;
    int getMaxMultiCamActors() const;
    bool checkValidMaxMultiCamCameras(int numCams) const;
    bool checkValidMaxMultiCamActors(int numActors) const;

    // --- API operations: they block, so they are called from worker threads only.
    // Waits for a running sign-in (up to the API wait) and, off the GUI thread, renews an access token
    // that counts as expired; throws VN_080_002_0002 when no user is signed in then.
    void ensureApiAccess();
    QList<McZorozModel> list_zoroz_models();
    nlohmann::json fetch_rigs();
    nlohmann::json files_create(const std::string& fileType, const std::string& name);
    nlohmann::json takes_create_multicam(const nlohmann::json& sources, const std::string& name,
                                         const nlohmann::json& metadata, const std::string& volumeId,
                                         const nlohmann::json& syncMethod);
    nlohmann::json jobs_create_multicam(const std::string& takeId, int numberOfActors,
                                        const std::string& name, const nlohmann::json& options,
                                        const nlohmann::json& rig, const nlohmann::json& metadata,
                                        const nlohmann::json& clipWindow, const nlohmann::json& outputs);
    nlohmann::json jobs_retrieve(const std::string& id,
                                 const nlohmann::json& expand = nlohmann::json::array());
    nlohmann::json volumes_create_human_volume(const nlohmann::json& metadata, const nlohmann::json& sources,
                                               const std::string& name, double humanHeight,
                                               const std::string& areaType, const nlohmann::json& syncMethod,
                                               const nlohmann::json& clipWindow);
    nlohmann::json volumes_retrieve_human_volume(const std::string& id,
                                                 const nlohmann::json& expand = nlohmann::json::array());

    // McCloudAccount, for the project's model and rig lists (worker threads).
    QList<McZorozModel> listCloudZorozModels() const override;
    QStringList listCloudRigNames() const override;

    // The user text of a failed API call.
    static QString getErrorMsg(const std::exception& error);

    // How long an API call waits for a running sign-in (120 s; tests shorten it).
    void setApiWaitSeconds(int seconds) { m_apiWaitSeconds = seconds; }
    // The network's reachability as the service last saw it; the platform's backend calls this too.
    void onReachabilityChanged(QNetworkInformation::Reachability reachability);
    bool isOnline() const { return m_online; }

signals:
    void cloudServiceStatusChanged(bool status);
    void authStarted();
    void authCompleted();
    void authError(const QString& message);
    void isRunningChanged();

private:
    void construct();
    void setIsRunning(bool running);
    bool refreshConditions() const;
    void startTask(bool signIn, int delaySeconds);
    void refreshAccessToken();
    void onAuthResult(const QVariant& value);
    void onAuthError(const vorn::errors::VornError& error);
    void onAuthFinished();
    void announce(bool state);
    void reset();
    void fetchClientId();
    bool holdsKey() const;

    McApiConfig m_config;
    std::shared_ptr<vorn::cloud::Auth0Authenticator> m_auth;
    std::shared_ptr<vorn::cloud::VornUgc> m_client;

    std::atomic<bool> m_running{false};
    mutable std::mutex m_eventMutex;
    std::condition_variable m_notRunningCv; // the not-running event: set while !m_running

    std::optional<QDateTime> m_lastRefresh;
    mutable std::mutex m_limitsMutex; // limits are read by worker threads (cloud jobs)
    vorn::cloud::AccountLimits m_limits;
    QString m_userName;
    QString m_clientId;
    bool m_state = false;
    std::atomic<bool> m_signedInKey{
        false}; // the key came from a sign-in (not API_DEBUG_KEY); read by API calls
    bool m_online = true;
    int m_apiWaitSeconds = 120;
    QTimer* m_refreshTimer = nullptr;
};
