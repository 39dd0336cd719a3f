#pragma once
// Sign-in with the identity service (authorisation code with PKCE for a native application), the
// stored tokens, and the access token's expiry. Tokens never reach a log line.

#include "McApiConfig.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace vorn::cloud {

class Authenticator {
public:
    explicit Authenticator(QString credentialsPath = QString());
    virtual ~Authenticator() = default;

    std::optional<QString> get_refresh_token() const;
    virtual bool is_access_token_expired() const;
    virtual std::optional<QString> login(double delaySeconds = 0);
    virtual std::optional<QString> refresh();
    virtual void logout();
    virtual bool validate_token();
    virtual QString get_user() const;
    virtual void cancel();
    void load_credentials();
    void save_credentials();
    bool isAuthorized() { return validate_token(); }
    bool is_valid_refresh_token() const;

    QString credentialsPath() const { return m_credentialsPath; }
    // "<AppDataLocation>/creds/credentials.json"
    static QString defaultCredentialsPath();

protected:
    mutable std::mutex m_mutex; // guards the tokens and the values derived from them
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_idToken;

private:
    QString m_credentialsPath;
    bool m_unreadableFile = false; // the file on disk did not load: set aside before it is written
};

class Auth0Authenticator : public Authenticator {
public:
    // Opens an address in the user's browser; tests replace it with one that follows the redirect.
    using BrowserOpener = std::function<void(const QUrl&)>;

    explicit Auth0Authenticator(McApiConfig config, QString credentialsPath = QString(),
                                BrowserOpener opener = BrowserOpener());

    bool is_access_token_expired() const override;
    std::optional<QString> login(double delaySeconds = 0) override;
    std::optional<QString> refresh() override;
    void logout() override;
    bool validate_token() override;
    QString get_user() const override;
    void cancel() override;

    bool is_create_multicam_job_permission() const;
    QString get_access_token() const;
    QString get_product_id() const;
    int expireDuration() const;
    int debugExpireDuration() const { return m_debugExpire; }
    void setBrowserOpener(BrowserOpener opener);
    const McApiConfig& config() const { return m_config; }

    // Reads an access token's claims (unverified: the API checks it) into the expiry, permission and
    // product values. False when it cannot be read.
    bool loadUserInfo(const QString& accessToken);

private:
    QString tenantRoot() const; // "https://" + domain + "/"
    nlohmann::json postToken(const std::vector<std::pair<std::string, std::string>>& form);
    void openBrowser(const QUrl& url);

    McApiConfig m_config;
    BrowserOpener m_opener;
    std::atomic<bool> m_cancel{false};
    std::mutex m_codeMutex;
    std::optional<std::string> m_receivedCode;

    bool m_multicam = false;
    std::optional<QDateTime> m_lastRefresh;
    int m_expireDuration = -1;
    QString m_accessToken;
    QString m_productId;
    int m_debugExpire = -1;
};

} // namespace vorn::cloud
