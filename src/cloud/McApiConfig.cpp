/*
 * Builds the process-wide endpoint settings and changes them in two steps that have to run in
 * order. initApiParams replaces the shared instance by the production or the test values, then
 * applyTestCloudSettings may point a test instance at another cloud. Run the other way round, the
 * first would overwrite the addresses set by the second. Code that copies the instance, as
 * McCloudService does when constructed, keeps what it copied, so both steps come before that.
 */
#include "McApiConfig.h"

#include "CloudHttp.h"
#include "Log.h"
#include "SystemInfo.h"

#include <QUrl>

McApiConfig& McApiConfig::instance() {
    static McApiConfig config = production();
    return config;
}

McApiConfig McApiConfig::production() {
    McApiConfig c;
    c.API_URL = QStringLiteral("https://api.vornia.app/ugc/graphql");
    c.BASE_BILLING_URL = QStringLiteral("https://billing.vornia.app/v1");
    c.AUTH0_DOMAIN = QStringLiteral("login.vornia.app");
    c.AUTH0_CLIENT_ID = QStringLiteral("Vx7Qm2Lp9Rt4Wz8Kc3Nb6Hd1Fg5Js0Ya");
    c.API_AUDIENCE = QStringLiteral("https://api.vornia.app");
    c.PLATFORM_URL = QStringLiteral("https://platform.vornia.app");
    return c;
}

McApiConfig McApiConfig::testEnvironment() {
    McApiConfig c = production();
    c.API_URL = QStringLiteral("https://api.green.vornia.app/ugc/graphql");
    c.BASE_BILLING_URL = QStringLiteral("https://billing.green.vornia.app/v1");
    c.AUTH0_DOMAIN = QStringLiteral("login.green.vornia.app");
    c.AUTH0_CLIENT_ID = QStringLiteral("Gr3nT8st4Cl1ent9Id2Xy7Wv6Uq5Po0M");
    c.isTestApi = true;
    return c;
}

void initApiParams() {
    McApiConfig& c = McApiConfig::instance();
    const bool test = vorn::isTruthySwitch(qEnvironmentVariable("IS_TEST_API"));
    // The whole struct is replaced below, so a port list set earlier is carried across by hand;
    // other fields, such as the timeout, go back to their defaults.
    const QStringList ports = c.AUTH0_PORTS;
    c = test ? McApiConfig::testEnvironment() : McApiConfig::production();
    c.AUTH0_PORTS = ports;
    c.API_DEBUG_KEY = qEnvironmentVariable("API_DEBUG_KEY");
}

McApiConfig McApiConfig::pointedAt(McApiConfig c, const QString& cloudUrl) {
    QString base = cloudUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base);
    c.API_URL = base + QStringLiteral("/ugc/graphql");
    c.BASE_BILLING_URL = base + QStringLiteral("/v1");
    // QUrl gives port -1 when the address names none, so the port is added only when present: host
    // "localhost" with port 43121 gives "localhost:43121", without a port just "localhost".
    c.AUTH0_DOMAIN = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
    return c;
}

namespace {

// The settings file's keys reach the store in lower case (INI keys are not case-sensitive): both spellings
// are read.
QString testCloudValue(const QSettings& settings, const QString& key) {
    const QVariant v = settings.value(QStringLiteral("cloud/") + key);
    // A key that is present but empty counts as valid, so the lower-case spelling is not tried
    // then.
    return (v.isValid() ? v : settings.value(QStringLiteral("cloud/") + key.toLower())).toString().trimmed();
}

} // namespace

void applyTestCloudSettings(const QSettings& settings) {
    McApiConfig& c = McApiConfig::instance();
    if (!c.isTestApi)
        return;
    const QString cloud = testCloudValue(settings, QStringLiteral("testCloudUrl"));
    const QUrl url(cloud, QUrl::StrictMode);
    if (!cloud.isEmpty()) {
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
            url.host().isEmpty()) {
            vorn::log::error("The setting cloud/testCloudUrl is not an http(s) address: {}", cloud);
        } else {
            c = McApiConfig::pointedAt(c, cloud);
            vorn::log::info("Test cloud at {}", cloud);
        }
    }
    const QString ca = testCloudValue(settings, QStringLiteral("testCloudAuthority"));
    if (!ca.isEmpty()) {
        c.CA_CERT_FILE = ca;
        vorn::cloud::setTrustedAuthorityFile(ca);
    }
}
