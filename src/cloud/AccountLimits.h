#pragma once
// The account's processing limits from the billing service.

#include <QString>

#include <string>

namespace vorn::cloud {

struct AccountLimits {
    std::string defaultModel = "M1";
    bool canChangeModel = false;
    int maxCameras = -1; // -1: no limit known
    int maxActors = -1;

    bool acceptsCameras(int n) const { return maxCameras < 0 || n <= maxCameras; }
    bool acceptsActors(int n) const { return maxActors < 0 || n <= maxActors; }
};

// GET <billingUrl>/product/<productId> with the access token; the defaults on any failure (logged).
// The product id comes from a token claim and is percent-encoded into a single path segment.
AccountLimits fetchAccountLimits(const QString& billingUrl, const QString& productId,
                                 const QString& accessToken, int timeoutSeconds = 30);

} // namespace vorn::cloud
