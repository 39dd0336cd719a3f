/*
 * Signs a user in through the browser with an OAuth authorisation code and PKCE, and keeps the
 * refresh and ID tokens in a JSON file. login() receives the code through a local callback server
 * and trades it at the token endpoint, while refresh() trades the stored refresh token; both pass
 * the access token to loadUserInfo(), which sets expiry, permission and product. m_mutex guards
 * the token state and is not held during requests or file access, and m_codeMutex guards the code
 * coming from the server's thread. The base class does the file handling and throws for the
 * operations a subclass provides.
 */
#include "Authenticator.h"

#include "AuthCallbackServer.h"
#include "CloudHttp.h"
#include "IdTokenVerifier.h"
#include "Log.h"
#include "Pkce.h"
#include "VnCloudErrorCode.h"
#include "VornError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vorn::cloud {
namespace {

using json = nlohmann::json;
using errors::VnCloudErrorCode;
using errors::VornError;

constexpr qint64 kMaxCredentialsBytes = 64 * 1024;

// Being [[noreturn]], it lets the methods below that promise a value end without a return
// statement.
[[noreturn]] void notImplemented(const char* what) {
    throw std::logic_error(std::string("Authenticator::") + what + " is not implemented");
}

// An absent token is written as null, which tokenFrom() reads back as absent because it accepts
// strings only. An empty token stays an empty string, so the two states survive a save and a load.
json tokenJson(const std::optional<QString>& t) {
    return t ? json(t->toStdString()) : json(nullptr);
}

std::optional<QString> tokenFrom(const json& obj, const char* key) {
    if (!obj.contains(key) || !obj[key].is_string())
        return std::nullopt;
    return QString::fromStdString(obj[key].get<std::string>());
}

// Reads a small regular file without following it into a device or a pipe.
std::optional<QByteArray> readSmallRegularFile(const QString& path, QString* error, bool* missing) {
    *missing = false;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOFOLLOW makes it
    // fail when the last path component is a symbolic link.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    // Checked on the open descriptor and not on the path, so the file examined is the file read.
    // The size is tested before the buffer is allocated; exactly 65536 bytes still pass.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCredentialsBytes) {
        ::close(fd);
        *error = QStringLiteral("not a regular file of at most 64 KiB");
        return std::nullopt;
    }
    QByteArray data(qsizetype(st.st_size), '\0');
    qsizetype got = 0;
    // One read may deliver less than was asked for. If the file has shrunk since fstat, the loop
    // meets the end early and the truncate below removes the zero-filled rest.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    data.truncate(got);
    return data;
}

} // namespace

// --- the abstract authenticator

Authenticator::Authenticator(QString credentialsPath)
    : m_credentialsPath(credentialsPath.isEmpty() ? defaultCredentialsPath() : std::move(credentialsPath)) {}

// The location depends on the organisation and application names, which must be set before the
// first call.
QString Authenticator::defaultCredentialsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("creds/credentials.json"));
}

std::optional<QString> Authenticator::get_refresh_token() const {
    std::lock_guard lock(m_mutex);
    return m_refreshToken;
}

// Tells only that a non-empty token is stored; whether the service still accepts it shows at the
// next refresh().
bool Authenticator::is_valid_refresh_token() const {
    std::lock_guard lock(m_mutex);
    return m_refreshToken && !m_refreshToken->isEmpty();
}

bool Authenticator::is_access_token_expired() const {
    notImplemented("is_access_token_expired");
}
std::optional<QString> Authenticator::login(double) {
    notImplemented("login");
}
std::optional<QString> Authenticator::refresh() {
    notImplemented("refresh");
}
void Authenticator::logout() {
    notImplemented("logout");
}
bool Authenticator::validate_token() {
    notImplemented("validate_token");
}
QString Authenticator::get_user() const {
    notImplemented("get_user");
}
void Authenticator::cancel() {
    notImplemented("cancel");
}

// Reads the file before taking the lock, so other threads do not wait for the disk. The tokens in
// memory are dropped in every case, so after a failed load both are absent and no older ones
// linger.
void Authenticator::load_credentials() {
    QString error;
    bool missing = false;
    const auto data = readSmallRegularFile(m_credentialsPath, &error, &missing);
    std::lock_guard lock(m_mutex);
    m_refreshToken.reset();
    m_idToken.reset();
    m_unreadableFile = false;
    if (!data) {
        if (missing) {
            log::info("Credentials file not found.");
        } else {
            // A missing file is the normal first start, but one that exists and cannot be used is
            // remembered, so that save_credentials() moves it aside before it writes.
            m_unreadableFile = true;
            log::error("Error loading credentials: {}", error);
        }
        return;
    }
    const json obj = json::parse(data->constData(), data->constData() + data->size(), nullptr, false);
    if (!obj.is_object()) {
        m_unreadableFile = true;
        log::error("Error loading credentials: the file is not a JSON object");
        return;
    }
    // An object without these keys still counts as loaded: the tokens are absent and the next save
    // replaces the file without keeping a copy.
    m_refreshToken = tokenFrom(obj, "refresh_token");
    m_idToken = tokenFrom(obj, "id_token");
    log::info("Credentials loaded.");
}

// Takes a snapshot under the lock and writes it without the lock. Failures are logged and not
// returned, so callers go on with the tokens in memory.
void Authenticator::save_credentials() {
    json obj;
    bool setAside = false;
    {
        std::lock_guard lock(m_mutex);
        obj = {{"refresh_token", tokenJson(m_refreshToken)}, {"id_token", tokenJson(m_idToken)}};
        setAside = m_unreadableFile;
    }
    const QFileInfo info(m_credentialsPath);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir)) {
        log::error("Error saving credentials: cannot create {}", dir);
        return;
    }
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    if (setAside && QFileInfo::exists(m_credentialsPath)) {
        // A file that did not load is kept, under a name not yet taken.
        QString aside;
        // exists() follows links and is false for a dangling one, hence the extra symlink test.
        // With ".unreadable-1" taken, the file becomes ".unreadable-2".
        for (int i = 1;; ++i) {
            aside = m_credentialsPath + QStringLiteral(".unreadable-%1").arg(i);
            if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink())
                break;
        }
        // Without the move, the rename at the end would replace the very file that is to be kept,
        // so the save is given up here.
        if (!QFile::rename(m_credentialsPath, aside)) {
            log::error("Error saving credentials: the unreadable file could not be moved aside");
            return;
        }
        log::warning("Unreadable credentials file moved to {}", aside);
    }
    // Written whole through a temporary file that only the owner can read, then renamed over.
    const QByteArray text = QByteArray::fromStdString(obj.dump(4));
    // Lies in the same directory as the target, because rename() replaces a file in one step only
    // within a file system. The process id keeps two processes apart, and a leftover of that name
    // is removed first since O_EXCL would refuse it.
    const QByteArray tmp = QFile::encodeName(m_credentialsPath + QStringLiteral(".tmp-%1").arg(::getpid()));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        log::error("Error saving credentials: {}", std::strerror(errno));
        return;
    }
    // Sets the mode exactly, whatever the umask took away from the mode given to open().
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    // A write may take only part of the data, so the loop goes on from done; an error or a count
    // of zero ends it with ok false.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // The data must reach the disk before the rename, or a power loss could leave the final name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close() stands first so that it also runs after a failed write; its own error counts as a
    // failed save.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(m_credentialsPath).constData()) != 0) {
        log::error("Error saving credentials: {}", std::strerror(errno));
        ::unlink(tmp.constData());
        return;
    }
    // Reached only after the rename succeeded; after an earlier failure the mark stays for the
    // next save.
    std::lock_guard lock(m_mutex);
    m_unreadableFile = false;
}

// --- the identity-service authenticator

Auth0Authenticator::Auth0Authenticator(McApiConfig config, QString credentialsPath, BrowserOpener opener)
    : Authenticator(std::move(credentialsPath))
    , m_config(std::move(config))
    , m_opener(std::move(opener)) {
    // ok is false when the variable is unset or no integer, which gives -1. Zero and negative
    // values have no effect either, since only a value above 0 replaces the duration in
    // loadUserInfo().
    bool ok = false;
    const int debug = qEnvironmentVariableIntValue("VORN_DEV_EXPIRE_DURATION_SECONDS", &ok);
    m_debugExpire = ok ? debug : -1;
    if (m_debugExpire > 0)
        log::warning("Debug expired duration seconds is used: {}", m_debugExpire);
    // Brings back the refresh and ID tokens of an earlier session but no access token, so
    // is_access_token_expired() stays true until a login or refresh has loaded one.
    load_credentials();
}

// Keep the trailing slash: the endpoint paths are appended without one, and validate_token() hands
// this exact string over as the expected issuer.
QString Auth0Authenticator::tenantRoot() const {
    return QStringLiteral("https://") + m_config.AUTH0_DOMAIN + QStringLiteral("/");
}

void Auth0Authenticator::setBrowserOpener(BrowserOpener opener) {
    m_opener = std::move(opener);
}

// A given opener runs at once on the caller's thread. Otherwise the call is queued to the
// application's thread and returns before the browser opens, which is why the URL is captured by
// value; without an application object nothing is opened.
void Auth0Authenticator::openBrowser(const QUrl& url) {
    if (m_opener) {
        m_opener(url);
        return;
    }
    // The desktop services belong to the GUI thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}

// Returns the JSON object of a 200 answer and throws std::runtime_error for everything else.
// login() and refresh() do not catch it, so it reaches their callers.
json Auth0Authenticator::postToken(const std::vector<std::pair<std::string, std::string>>& form) {
    const HttpTarget target = parseHttpUrl((tenantRoot() + QStringLiteral("oauth/token")).toStdString());
    auto client = makeHttpClient(target, {10, m_config.HTTP_TIMEOUT_SECONDS, m_config.HTTP_TIMEOUT_SECONDS});
    httplib::Params params;
    for (const auto& [k, v] : form)
        params.emplace(k, v);
    const httplib::Result res = client->Post(target.path, {{"Accept", "application/json"}}, params);
    if (!res)
        throw std::runtime_error(describeHttpFailure(*client, res.error(), target));
    const json answer = json::parse(res->body, nullptr, false);
    if (res->status != 200 || !answer.is_object()) {
        // Quotes only the error member of the answer, so the rest of the body stays out of the
        // message.
        const std::string why = answer.is_object() && answer.contains("error") ? answer["error"].dump() : "";
        throw std::runtime_error("The token endpoint of " + target.host + " answered HTTP " +
                                 std::to_string(res->status) + (why.empty() ? "" : " " + why));
    }
    return answer;
}

// Blocks the calling thread until the browser delivers a code or cancel() is called; the wait has
// no time limit of its own. Cancelling and a failed ID token check give nullopt, while having no
// usable port or a failed token request throws.
std::optional<QString> Auth0Authenticator::login(double delaySeconds) {
    // A cancel that came before this sign-in got going (the task still queued) counts; the flag is
    // cleared once the sign-in ends, whichever way.
    struct ClearCancel {
        std::atomic<bool>& flag;
        ~ClearCancel() { flag = false; }
    } clearCancel{m_cancel};
    {
        // A code left from an earlier sign-in would end the wait below at once, and it would not
        // belong to the new PKCE pair.
        std::lock_guard lock(m_codeMutex);
        m_receivedCode.reset();
    }
    // The verifier stays in this call until the code is traded; the browser's URL carries only the
    // challenge made from it.
    const Pkce pkce = Pkce::generate();

    AuthCallbackServer server([this](const std::string& code) {
        std::lock_guard lock(m_codeMutex);
        m_receivedCode = code;
    });
    int port = 0;
    // The first port that binds is taken, and an entry that is no number is skipped like a busy
    // one. Zero can mark "none found" because start() refuses it.
    for (const QString& p : m_config.AUTH0_PORTS) {
        log::info("Trying to create a server on port {}", p);
        std::string error;
        bool isNumber = false;
        const int n = p.toInt(&isNumber);
        if (isNumber && server.start(n, &error)) {
            port = n;
            break;
        }
        log::warning("Error starting local server: {}. Trying next port.", isNumber ? error : "invalid port");
    }
    if (port == 0) {
        // Saved by hand because the cleanup guard, which does this for the later exits, does not
        // exist yet.
        save_credentials();
        throw VornError(VnCloudErrorCode::VN_080_002_0001());
    }

    // From here on every exit, by return or by exception, stops the server and saves. The guard is
    // declared after the server and therefore destroyed before it, so its reference is still
    // valid.
    struct Cleanup {
        Auth0Authenticator* self;
        AuthCallbackServer& server;
        ~Cleanup() {
            server.stop();
            self->save_credentials();
        }
    } cleanup{this, server};

    // Cuts the delay into steps of 0.1 s, rounded up, so that a cancel is noticed quickly: 0.25 s
    // gives ceil(2.5) = 3 steps, or 0.3 s.
    const int steps = delaySeconds > 0 ? int(std::ceil(delaySeconds * 10)) : 0;
    for (int i = 0; i < steps; ++i) {
        if (m_cancel) {
            log::info("Authentication cancelled.");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Catches a cancel during the last step, or with no delay at all, before a browser window
    // opens.
    if (m_cancel) {
        log::info("Authentication cancelled.");
        return std::nullopt;
    }

    // Kept in one variable because OAuth requires the token request to repeat the redirect address
    // of the authorize request exactly.
    const QString redirect = QStringLiteral("http://localhost:%1/auth").arg(port);
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // Values from the configuration are encoded one by one so that a character such as "&" cannot
    // split the query. The scope offline_access asks for the refresh token that refresh() needs
    // later.
    const QString query = QStringLiteral("client_id=") + enc(m_config.AUTH0_CLIENT_ID) +
                          QStringLiteral("&code_challenge=") + QString::fromLatin1(pkce.challenge) +
                          QStringLiteral("&code_challenge_method=") + QString::fromLatin1(Pkce::method) +
                          QStringLiteral("&redirect_uri=") + enc(redirect) +
                          QStringLiteral("&response_type=code") + QStringLiteral("&scope=") +
                          enc(QStringLiteral("openid profile offline_access")) +
                          QStringLiteral("&audience=") + enc(m_config.API_AUDIENCE);
    const QUrl authorize(tenantRoot() + QStringLiteral("authorize?") + query);
    log::info("Opening the sign-in page of {}", m_config.AUTH0_DOMAIN);
    openBrowser(authorize);

    std::string code;
    // The code is looked at before the cancel flag, so a code that has already arrived wins over a
    // cancel in the same round. The break in the inner loop ends only the waiting step; the code
    // is taken at the top of the next round.
    for (;;) {
        {
            std::lock_guard lock(m_codeMutex);
            if (m_receivedCode) {
                code = *m_receivedCode;
                break;
            }
        }
        if (m_cancel) {
            log::info("Authentication cancelled.");
            return std::nullopt;
        }
        log::info("Waiting for the authorization code...");
        // Checks the flag and the code every 0.1 s within the 1 s step.
        for (int i = 0; i < 10 && !m_cancel; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(m_codeMutex);
            if (m_receivedCode)
                break;
        }
    }

    const json answer = postToken({{"grant_type", "authorization_code"},
                                   {"client_id", m_config.AUTH0_CLIENT_ID.toStdString()},
                                   {"code_verifier", pkce.verifier.toStdString()},
                                   {"code", code},
                                   {"redirect_uri", redirect.toStdString()}});
    // Logs only whether each token is present, not its content.
    log::info("Token answer received (access token: {}, ID token: {}, refresh token: {}).",
              answer.contains("access_token") ? "yes" : "no", answer.contains("id_token") ? "yes" : "no",
              answer.contains("refresh_token") ? "yes" : "no");
    {
        std::lock_guard lock(m_mutex);
        // Both are replaced even when the answer lacks them, so no token of an earlier user
        // remains beside the new ones.
        m_idToken = tokenFrom(answer, "id_token");
        m_refreshToken = tokenFrom(answer, "refresh_token");
    }
    if (const auto access = tokenFrom(answer, "access_token"))
        loadUserInfo(*access);
    save_credentials();
    if (!validate_token())
        return std::nullopt;
    return get_access_token();
}

// Throws when no refresh token is stored or the request fails, and gives nullopt when the answer
// has no access token. The stored refresh token stays as it is.
std::optional<QString> Auth0Authenticator::refresh() {
    const auto rt = get_refresh_token();
    if (!rt)
        throw VornError(VnCloudErrorCode::VN_080_002_0002());
    const json answer = postToken({{"grant_type", "refresh_token"},
                                   {"client_id", m_config.AUTH0_CLIENT_ID.toStdString()},
                                   {"refresh_token", rt->toStdString()}});
    const auto access = tokenFrom(answer, "access_token");
    {
        std::lock_guard lock(m_mutex);
        // A missing ID token becomes an empty string here, where login() stores it as absent;
        // validate_token() and get_user() treat the two alike.
        m_idToken = tokenFrom(answer, "id_token").value_or(QString());
    }
    if (!access) {
        save_credentials();
        return std::nullopt;
    }
    loadUserInfo(*access);
    save_credentials();
    return access;
}

// The sign-out page is only opened, and its outcome is not awaited: the local tokens are dropped
// whether or not the browser reaches the service.
void Auth0Authenticator::logout() {
    const QUrl url(tenantRoot() + QStringLiteral("v2/logout?client_id=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(m_config.AUTH0_CLIENT_ID)));
    openBrowser(url);
    {
        std::lock_guard lock(m_mutex);
        m_refreshToken.reset();
        m_idToken.reset();
        m_multicam = false;
    }
    // The file is kept, with null for both tokens, so the next start loads it as signed out.
    save_credentials();
    if (!m_config.PLATFORM_URL.isEmpty())
        openBrowser(QUrl(m_config.PLATFORM_URL));
    log::info("Logged out and cleared credentials.");
}

// Fetches the key set anew on each call, so false can also mean that the service was not reachable
// and not only that the token was refused.
bool Auth0Authenticator::validate_token() {
    std::optional<QString> idToken;
    {
        std::lock_guard lock(m_mutex);
        idToken = m_idToken;
    }
    if (!idToken || idToken->isEmpty()) {
        log::info("ID token verification failed: no ID token");
        return false;
    }
    try {
        const HttpTarget target =
            parseHttpUrl((tenantRoot() + QStringLiteral(".well-known/jwks.json")).toStdString());
        auto client =
            makeHttpClient(target, {10, m_config.HTTP_TIMEOUT_SECONDS, m_config.HTTP_TIMEOUT_SECONDS});
        const httplib::Result res = client->Get(target.path);
        if (!res)
            throw std::runtime_error(describeHttpFailure(*client, res.error(), target));
        if (res->status != 200)
            throw std::runtime_error("the key set of " + target.host + " answered HTTP " +
                                     std::to_string(res->status));
        const json jwks = json::parse(res->body, nullptr, false);
        // An ID token is issued for the client, so its audience is the client id; API_AUDIENCE
        // belongs to the access token requested in login().
        IdTokenExpectations expect;
        expect.issuer = tenantRoot().toStdString();
        expect.audience = m_config.AUTH0_CLIENT_ID.toStdString();
        expect.now = QDateTime::currentSecsSinceEpoch();
        std::string why;
        if (!verifyIdToken(idToken->toStdString(), jwks, expect, &why)) {
            log::warning("ID token verification failed: {}", why);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        log::warning("ID token verification failed: {}", e.what());
        return false;
    }
}

// Reads the name from the stored token without a request, so it also works offline with a token
// loaded from the file. A token without a name gives an empty string silently; an absent or
// undecodable one also logs an error.
QString Auth0Authenticator::get_user() const {
    std::optional<QString> idToken;
    {
        std::lock_guard lock(m_mutex);
        idToken = m_idToken;
    }
    std::string why = "no ID token";
    if (idToken && !idToken->isEmpty()) {
        if (const auto parts = decodeJwt(idToken->toStdString(), &why)) {
            const json& c = parts->claims;
            return c.contains("name") && c["name"].is_string()
                       ? QString::fromStdString(c["name"].get<std::string>())
                       : QString();
        }
    }
    log::error("Authentication: Error getting user: {}", why);
    return QString();
}

// Only sets the flag, which login() looks at about every 0.1 s while it waits. A token request
// already under way is not interrupted.
void Auth0Authenticator::cancel() {
    m_cancel = true;
}

// Changes the state as a whole or not at all: the fields are set under one lock, after exp and iat
// have been found, so a token that fails here leaves the previous values in place.
bool Auth0Authenticator::loadUserInfo(const QString& accessToken) {
    std::string why;
    const auto parts = decodeJwt(accessToken.toStdString(), &why);
    auto number = [](const json& c, const char* k) -> std::optional<double> {
        if (c.contains(k) && c[k].is_number())
            return c[k].get<double>();
        return std::nullopt;
    };
    if (parts) {
        const auto exp = number(parts->claims, "exp");
        const auto iat = number(parts->claims, "iat");
        if (!exp || !iat) {
            why = "the access token has no exp or iat";
        } else {
            const json& c = parts->claims;
            bool multicam = false;
            if (c.contains("permissions") && c["permissions"].is_array())
                for (const json& p : c["permissions"])
                    multicam = multicam || (p.is_string() && p == "create:multicam_job");
            // Counts the token as expired after 85 % of its lifetime, leaving time to refresh it:
            // 3610 s gives floor(3068.5) = 3068 s. The minimum of 1 matters for very short
            // lifetimes, as is_access_token_expired() takes 0 for expired at once.
            int duration = std::max(1, int(std::floor(0.85 * (*exp - *iat))));
            if (m_debugExpire > 0) {
                log::warning("Debug expired duration seconds is used: {}", m_debugExpire);
                duration = m_debugExpire;
            }
            std::lock_guard lock(m_mutex);
            m_expireDuration = duration;
            m_multicam = multicam;
            m_accessToken = accessToken;
            m_productId = c.contains("vorn_product_name") && c["vorn_product_name"].is_string()
                              ? QString::fromStdString(c["vorn_product_name"].get<std::string>())
                              : QString();
            // The duration is a difference of two service times and is counted from the local time
            // of receipt, so a local clock that differs from the service's does not shift the
            // expiry.
            m_lastRefresh = QDateTime::currentDateTime();
            return true;
        }
    }
    log::error("Authentication: Error getting user: {}", why);
    return false;
}

bool Auth0Authenticator::is_access_token_expired() const {
    std::lock_guard lock(m_mutex);
    if (!m_lastRefresh || m_expireDuration <= 0)
        return true;
    // Compared in milliseconds, so 3068 s expire at exactly 3068000 ms. The cast comes before the
    // multiplication because an int would overflow above 2147483 s.
    return m_lastRefresh->msecsTo(QDateTime::currentDateTime()) >= qint64(m_expireDuration) * 1000;
}

bool Auth0Authenticator::is_create_multicam_job_permission() const {
    std::lock_guard lock(m_mutex);
    return m_multicam;
}
// Returns a copy without looking at the expiry; callers ask is_access_token_expired() for that. It
// is empty until loadUserInfo() has succeeded once.
QString Auth0Authenticator::get_access_token() const {
    std::lock_guard lock(m_mutex);
    return m_accessToken;
}
QString Auth0Authenticator::get_product_id() const {
    std::lock_guard lock(m_mutex);
    return m_productId;
}
int Auth0Authenticator::expireDuration() const {
    std::lock_guard lock(m_mutex);
    return m_expireDuration;
}

} // namespace vorn::cloud
