#pragma once
// The cloud endpoints for the whole process. The production values stand unless the test switch
// (IS_TEST_API) selects the test environment at start-up.

#include <QSettings>
#include <QString>
#include <QStringList>

struct McApiConfig {
    QString API_URL;          // GraphQL API, path "/ugc/graphql"
    QString BASE_BILLING_URL; // billing service, path "/v1"
    QString AUTH0_DOMAIN;     // identity-service tenant host
    QString AUTH0_CLIENT_ID;  // 32 letters and digits
    QString API_DEBUG_KEY;    // an API key used instead of a signed-in user
    QStringList AUTH0_PORTS{"16443", "49152", "52173", "57321", "61984", "64535"};
    QString API_AUDIENCE;
    QString PLATFORM_URL;
    bool isTestApi = false;
    // The authority file that HTTPS connections trust instead of the system store ("" = system store).
    QString CA_CERT_FILE;
    // How long a token, key-set or billing call waits for an answer (tests shorten it).
    int HTTP_TIMEOUT_SECONDS = 30;

    static McApiConfig& instance();
    static McApiConfig production();
    static McApiConfig testEnvironment();
    // The same settings with the API, billing and identity addresses on one cloud address
    // ("https://localhost:43121"): the loopback cloud of tests and demonstrations.
    static McApiConfig pointedAt(McApiConfig base, const QString& cloudUrl);
};

// Takes the debug key from API_DEBUG_KEY and switches the four endpoints when IS_TEST_API asks for it.
void initApiParams();

// In the test environment only: the settings "cloud/testCloudUrl" and "cloud/testCloudAuthority" point
// the endpoints at another cloud (the loopback one) and name the authority its certificate comes from.
// Called once the settings store is filled.
void applyTestCloudSettings(const QSettings& settings);
