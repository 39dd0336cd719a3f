#pragma once
// The cloud endpoints for the whole process. The production values stand unless the test switch
// (IS_TEST_API) selects the test environment at start-up.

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

    static McApiConfig& instance();
    static McApiConfig production();
    static McApiConfig testEnvironment();
};

// Takes the debug key from API_DEBUG_KEY and switches the four endpoints when IS_TEST_API asks for it.
void initApiParams();
