/*
 * Keeps one API client supplied with a key and hands API calls to it. Sign-in and renewal run
 * through startTask on a worker; the outcome comes back to onAuthResult or onAuthError, which set
 * or drop the key, and onAuthFinished clears the running flag. API calls from worker threads pass
 * ensureApiAccess first, which waits on that flag and then looks for a key. A timer and the
 * network state trigger renewals. The flag is changed under m_eventMutex and the account limits
 * under m_limitsMutex, as worker threads read both.
 */
#include "McCloudService.h"

#include "CloudErrorText.h"
#include "GuiThread.h"
#include "Log.h"
#include "McBaseWorker.h"
#include "VnCloudErrorCode.h"
#include "VornError.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace {

using json = nlohmann::json;
using vorn::errors::VnCloudErrorCode;
using vorn::errors::VornError;

QString lastRefreshText(const std::optional<QDateTime>& t) {
    return t ? t->toString(Qt::ISODateWithMs) : QStringLiteral("None");
}

} // namespace

// The first call should come from the GUI thread with the application object in place: the service
// becomes a child of that object, and its timer and slots live in the thread that made it.
McCloudService* McCloudService::Instance() {
    static McCloudService* instance = new McCloudService(QCoreApplication::instance());
    return instance;
}

McCloudService::McCloudService(QObject* parent)
    : McCloudService(McApiConfig::instance(), QString(), BrowserOpener(), parent) {}

McCloudService::McCloudService(McApiConfig config, QString credentialsPath, BrowserOpener opener,
                               QObject* parent)
    : QObject(parent)
    , m_config(std::move(config)) {
    // Both objects are built from m_config, since config has been moved from by now. The client
    // starts with the noKey() marker, which holdsKey() takes as signed out.
    m_auth = std::make_shared<vorn::cloud::Auth0Authenticator>(m_config, std::move(credentialsPath),
                                                               std::move(opener));
    m_client =
        std::make_shared<vorn::cloud::VornUgc>(vorn::cloud::VornUgc::noKey(), m_config.API_URL.toStdString());
    construct();
}

McCloudService::~McCloudService() {
    // A sign-in waiting for the browser ends at its next check; its result finds no receiver.
    m_auth->cancel();
}

void McCloudService::construct() {
    if (!m_config.API_DEBUG_KEY.isEmpty()) {
        // The debug key is used as it stands, without the "Bearer " prefix of a sign-in token, and
        // m_signedInKey stays false, so the expiry checks do not renew it.
        m_client->setApiKey(m_config.API_DEBUG_KEY.toStdString());
        vorn::log::info("Initializing VornUgc with API_DEBUG_KEY");
        fetchClientId();
    } else {
        vorn::log::info("Initializing VornUgc without API_DEBUG_KEY");
    }
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        m_online = info->reachability() == QNetworkInformation::Reachability::Online;
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                &McCloudService::onReachabilityChanged);
    } else {
        // Without a backend the network counts as online, so that a refresh can still be tried.
        vorn::log::error("QNetworkInformation is not available. Network status will not be monitored");
    }
}

// --- state

QString McCloudService::getUserName() const {
    return m_userName;
}

bool McCloudService::holdsKey() const {
    return m_client->apiKey() != vorn::cloud::VornUgc::noKey();
}

bool McCloudService::getIsAuthorized() const {
    return holdsKey();
}

bool McCloudService::getIsMulticamPermission() const {
    return m_auth->is_create_multicam_job_permission();
}

QString McCloudService::getErrorMsgText() const {
    return QStringLiteral("Account not connected. Please login or check your internet connection.");
}

QString McCloudService::getAccountUrl() const {
    return m_config.AUTH0_DOMAIN.isEmpty() ? QString()
                                           : QStringLiteral("https://") + m_config.AUTH0_DOMAIN + u'/';
}

QString McCloudService::getDefaultZorozMultiCamModel() const {
    // Worker threads may read the limits while onAuthResult or reset writes them, so the value is
    // copied out under the lock.
    std::lock_guard lock(m_limitsMutex);
    return QString::fromStdString(m_limits.defaultModel);
}

bool McCloudService::getCanChangeMultiCamZorozModel() const {
    std::lock_guard lock(m_limitsMutex);
    return m_limits.canChangeModel;
}

int McCloudService::getMaxMultiCamCameras() const {
    std::lock_guard lock(m_limitsMutex);
    return m_limits.maxCameras;
}

int McCloudService::getMaxMultiCamActors() const {
    std::lock_guard lock(m_limitsMutex);
    return m_limits.maxActors;
}

bool McCloudService::checkValidMaxMultiCamCameras(int numCams) const {
    std::lock_guard lock(m_limitsMutex);
    return m_limits.acceptsCameras(numCams);
}

bool McCloudService::checkValidMaxMultiCamActors(int numActors) const {
    std::lock_guard lock(m_limitsMutex);
    return m_limits.acceptsActors(numActors);
}

void McCloudService::setIsRunning(bool running) {
    if (m_running == running)
        return;
    {
        // m_running is atomic, yet it changes under the mutex: a waiter in ensureApiAccess that
        // has just found it true but does not sleep yet would otherwise miss the notification and
        // sit out its full wait.
        std::lock_guard lock(m_eventMutex);
        m_running = running;
    }
    if (!running)
        m_notRunningCv.notify_all();
    emit isRunningChanged();
}

// A refresh needs an idle service, a network and a refresh token the authenticator accepts.
// refreshAccessToken checks none of this itself, so its callers ask here first.
bool McCloudService::refreshConditions() const {
    return !m_running && m_online && m_auth->is_valid_refresh_token();
}

// --- sign-in and refresh

void McCloudService::startAuth(int delaySeconds) {
    if (m_running) {
        vorn::log::info("An authentication is already running");
        return;
    }
    startTask(true, delaySeconds);
}

void McCloudService::refreshAccessToken() {
    startTask(false, 0);
}

void McCloudService::startTask(bool signIn, int delaySeconds) {
    // Raised before the worker starts, so an API call that comes in between already waits for this
    // task instead of failing for lack of a key.
    setIsRunning(true);
    // The task holds the authenticator and the settings by value: it never reaches into this object, whose
    // slots get its result on the GUI thread.
    auto auth = m_auth;
    const McApiConfig config = m_config;
    McBaseWorker::start(
        [auth, config, signIn, delaySeconds]() -> QVariant {
            const std::optional<QString> token = signIn ? auth->login(delaySeconds) : auth->refresh();
            QVariantMap out;
            // No token is not an error here: the empty map reaches onAuthResult, which finds no
            // "token" entry, signs out and emits authCompleted rather than authError.
            if (!token)
                return out;
            // The limits come with the token, so that they are known when the state is announced and the
            // GUI thread never waits for the billing service.
            const vorn::cloud::AccountLimits limits = vorn::cloud::fetchAccountLimits(
                config.BASE_BILLING_URL, auth->get_product_id(), *token, config.HTTP_TIMEOUT_SECONDS);
            out[QStringLiteral("token")] = *token;
            out[QStringLiteral("user")] = auth->get_user();
            out[QStringLiteral("defaultModel")] = QString::fromStdString(limits.defaultModel);
            out[QStringLiteral("canChangeModel")] = limits.canChangeModel;
            out[QStringLiteral("maxCameras")] = limits.maxCameras;
            out[QStringLiteral("maxActors")] = limits.maxActors;
            return out;
        },
        this, [this](const QVariant& v) { onAuthResult(v); }, [this](const VornError& e) { onAuthError(e); },
        [this] { onAuthFinished(); });
    emit authStarted();
}

void McCloudService::onAuthResult(const QVariant& value) {
    const QVariantMap m = value.toMap();
    const QString token = m.value(QStringLiteral("token")).toString();
    const bool ok = !token.isEmpty();
    if (ok) {
        m_client->setApiKey("Bearer " + token.toStdString());
        m_signedInKey = true;
        m_userName = m.value(QStringLiteral("user")).toString();
        fetchClientId();
        {
            // The lock ends before announce(): its slots may call the limit getters, which take
            // the same non-recursive mutex and would deadlock.
            std::lock_guard lock(m_limitsMutex);
            m_limits.defaultModel = m.value(QStringLiteral("defaultModel")).toString().toStdString();
            m_limits.canChangeModel = m.value(QStringLiteral("canChangeModel")).toBool();
            m_limits.maxCameras = m.value(QStringLiteral("maxCameras")).toInt();
            m_limits.maxActors = m.value(QStringLiteral("maxActors")).toInt();
        }
        vorn::log::info("McCloudService: Auth completed {}", ok);
    } else {
        reset();
    }
    announce(ok);
    emit authCompleted();
}

void McCloudService::onAuthError(const VornError& error) {
    const QString message = error.message().empty() ? QStringLiteral("Failed to authenticate")
                                                    : QString::fromStdString(error.message());
    reset();
    // The state follows the key: a failed renewal leaves the user signed out.
    announce(false);
    emit authError(message);
    vorn::log::error("Failed authentication: {}", error.what());
}

void McCloudService::onAuthFinished() {
    // This wakes the API calls waiting in ensureApiAccess. They look for a key right away, so the
    // result has to be applied before this runs.
    setIsRunning(false);
    m_lastRefresh = QDateTime::currentDateTime();
}

void McCloudService::announce(bool state) {
    // Slots hear of changes only: a renewal that replaces one key by another leaves the state at
    // true and emits nothing.
    if (state == m_state)
        return;
    m_state = state;
    emit cloudServiceStatusChanged(state);
}

void McCloudService::reset() {
    m_client->setApiKey(vorn::cloud::VornUgc::noKey());
    m_signedInKey = false;
    m_userName.clear();
    std::lock_guard lock(m_limitsMutex);
    m_limits = vorn::cloud::AccountLimits();
}

// Gets a key only where there is none; renewing a key already held goes through
// tryRegularRefreshTokenOnExpire or ensureApiAccess.
void McCloudService::tryRefreshToken() {
    vorn::log::info("tryRefreshToken: {}", lastRefreshText(m_lastRefresh));
    if (refreshConditions() && !holdsKey())
        refreshAccessToken();
}

// Runs every 10 seconds on the timer (kRefreshTimerMs is 10000) and starts nothing until the
// authenticator counts the access token as expired. With a debug key in use, the last branch ends
// in tryRefreshToken, which sees a key and leaves it.
void McCloudService::tryRegularRefreshTokenOnExpire() {
    vorn::log::info("tryRegularRefreshTokenOnExpire: {}", lastRefreshText(m_lastRefresh));
    if (!refreshConditions() || !m_auth->is_access_token_expired())
        return;
    // A key the client still holds is renewed too: API calls must carry a valid access token.
    if (m_signedInKey)
        refreshAccessToken();
    else
        tryRefreshToken();
}

void McCloudService::cancelAuth() {
    // Only asks the authenticator to stop; m_running stays true until onAuthFinished clears it.
    if (m_running)
        m_auth->cancel();
}

void McCloudService::logout() {
    if (m_running)
        return;
    // The flag is up while the key is dropped, so an API call arriving now waits and then finds no
    // key, instead of going out with the old one.
    setIsRunning(true);
    m_auth->logout();
    reset();
    announce(false);
    setIsRunning(false);
}

void McCloudService::activate() {
    // A second activate() keeps the existing timer. The direct call below saves the wait for the
    // first tick, 10 seconds later.
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setInterval(kRefreshTimerMs);
        connect(m_refreshTimer, &QTimer::timeout, this, &McCloudService::tryRegularRefreshTokenOnExpire);
        m_refreshTimer->start();
    }
    tryRefreshToken();
}

void McCloudService::deactivate() {
    delete m_refreshTimer;
    m_refreshTimer = nullptr;
}

void McCloudService::onReachabilityChanged(QNetworkInformation::Reachability reachability) {
    m_online = reachability == QNetworkInformation::Reachability::Online;
    // Going offline signs out at once, and refreshConditions blocks renewals until the network is
    // back. On return, a running task is left to deliver its own result instead of a second one
    // being started.
    if (!m_online) {
        reset();
        announce(false);
    } else if (!m_running) {
        tryRefreshToken();
    }
}

void McCloudService::fetchClientId() {
    // The worker holds its own reference to the client, which therefore outlives this object if
    // the call is still under way when the service is destroyed.
    auto client = m_client;
    McBaseWorker::start(
        [client]() -> QVariant {
            const json answer = client->client_retrieve();
            return QString::fromStdString(answer.value("id", std::string()));
        },
        this,
        [this](const QVariant& id) {
            m_clientId = id.toString();
            vorn::log::info("Cloud Client ID: {}", m_clientId);
        },
        [](const VornError& e) { vorn::log::error("Failed to fetch the cloud client id: {}", e.what()); });
}

// --- API access

void McCloudService::ensureApiAccess() {
    // Off the GUI thread, an access token that counts as expired is renewed before the call; the GUI
    // thread starts the refresh, and the wait below sees it running.
    if (m_signedInKey && !vorn::GuiThread::isGuiThread() && m_auth->is_access_token_expired()) {
        try {
            vorn::GuiThread::run([this] {
                // Several workers can ask for this at once. The first request raises m_running, so
                // the next finds refreshConditions() false; one that comes after a successful
                // renewal finds the token no longer expired. The checks are therefore repeated
                // here, on the GUI thread.
                if (m_signedInKey && refreshConditions() && m_auth->is_access_token_expired())
                    refreshAccessToken();
            });
        } catch (const VornError&) {
            // The GUI thread no longer serves requests (shutdown): the call goes on with the key it has.
        }
    }
    // An idle service passes at once. With the default of 120 seconds, a sign-in that takes 150
    // makes the call throw after 120, even though the sign-in goes on.
    std::unique_lock lock(m_eventMutex);
    const bool notRunning =
        m_notRunningCv.wait_for(lock, std::chrono::seconds(m_apiWaitSeconds), [this] { return !m_running; });
    lock.unlock();
    if (!notRunning || !holdsKey())
        throw VornError(VnCloudErrorCode::VN_080_002_0002());
}

QList<McZorozModel> McCloudService::list_zoroz_models() {
    ensureApiAccess();
    // A GraphQL introspection query: the values of the enum type are the model names. A missing or
    // null type gives an empty list, and entries without a text name are skipped.
    const json data = m_client->execute(R"(query ZorozModelOptionsEnum {
    __type(name: "ZorozModelOptionsInput") {
        enumValues {
            name
        }
    }
})");
    QList<McZorozModel> out;
    const json type = data.is_object() ? data.value("__type", json::object()) : json::object();
    const json values = type.is_object() ? type.value("enumValues", json::array()) : json::array();
    if (!values.is_array())
        return out;
    for (const json& v : values) {
        if (!v.is_object() || !v.contains("name") || !v["name"].is_string())
            continue;
        const QString name = QString::fromStdString(v["name"].get<std::string>());
        out << McZorozModel{name, true, false, name.toLower()};
    }
    return out;
}

// This and the wrappers below call ensureApiAccess first, so they may block for the whole API wait
// and throw VN_080_002_0002. On the GUI thread that would also hold up the handlers that end the
// sign-in.
json McCloudService::fetch_rigs() {
    ensureApiAccess();
    return m_client->rigs_list();
}

json McCloudService::files_create(const std::string& fileType, const std::string& name) {
    ensureApiAccess();
    return m_client->files_create(fileType, name);
}

json McCloudService::takes_create_multicam(const json& sources, const std::string& name, const json& metadata,
                                           const std::string& volumeId, const json& syncMethod) {
    ensureApiAccess();
    return m_client->takes_create_multicam(sources, name, metadata, volumeId, syncMethod);
}

json McCloudService::jobs_create_multicam(const std::string& takeId, int numberOfActors,
                                          const std::string& name, const json& options, const json& rig,
                                          const json& metadata, const json& clipWindow, const json& outputs) {
    ensureApiAccess();
    return m_client->jobs_create_multicam(takeId, numberOfActors, name, options, rig, metadata, clipWindow,
                                          outputs);
}

json McCloudService::jobs_retrieve(const std::string& id, const json& expand) {
    ensureApiAccess();
    return m_client->jobs_retrieve(id, expand);
}

json McCloudService::volumes_create_human_volume(const json& metadata, const json& sources,
                                                 const std::string& name, double humanHeight,
                                                 const std::string& areaType, const json& syncMethod,
                                                 const json& clipWindow) {
    ensureApiAccess();
    return m_client->volumes_create_human_volume(metadata, sources, name, humanHeight, areaType, syncMethod,
                                                 clipWindow);
}

json McCloudService::volumes_retrieve_human_volume(const std::string& id, const json& expand) {
    ensureApiAccess();
    return m_client->volumes_retrieve_human_volume(id, expand);
}

QList<McZorozModel> McCloudService::listCloudZorozModels() const {
    // The interface asks for a const method, while ensureApiAccess may start a renewal and so is
    // not const.
    return const_cast<McCloudService*>(this)->list_zoroz_models();
}

QStringList McCloudService::listCloudRigNames() const {
    const json answer = const_cast<McCloudService*>(this)->fetch_rigs();
    QStringList names;
    const json items = answer.is_object() ? answer.value("items", json::array()) : json::array();
    // A missing "items" gives an empty list, but one of another type is an error, so that case
    // does not pass for an account without rigs.
    if (!items.is_array())
        throw std::runtime_error("the rig list is not a list");
    for (const json& item : items)
        if (item.is_object() && item.contains("name") && item["name"].is_string())
            names << QString::fromStdString(item["name"].get<std::string>());
    return names;
}

QString McCloudService::getErrorMsg(const std::exception& error) {
    return QString::fromStdString(vorn::cloud::cloudErrorText(error));
}
