#include "McApiConfig.h"

#include "SystemInfo.h"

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
    const QStringList ports = c.AUTH0_PORTS;
    c = test ? McApiConfig::testEnvironment() : McApiConfig::production();
    c.AUTH0_PORTS = ports;
    c.API_DEBUG_KEY = qEnvironmentVariable("API_DEBUG_KEY");
}
