#pragma once
// Strict checks of the identity service's ID tokens with OpenSSL: the header must say RS256, the key
// comes from the service's key set (n and e of an RSA key), and issuer, audience and the time claims
// are checked here, not left to a library's defaults.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::cloud {

struct JwtParts {
    nlohmann::json header;
    nlohmann::json claims;
    std::string signingInput; // header.claims as sent
    std::string signature;    // raw bytes
};

// Splits and decodes a compact token; nullopt with `error` set when it is not one.
std::optional<JwtParts> decodeJwt(const std::string& token, std::string* error = nullptr);

struct IdTokenExpectations {
    std::string issuer;
    std::string audience;
    std::int64_t now = 0;            // seconds since the epoch
    std::int64_t leewaySeconds = 30; // clock difference tolerated on exp, iat and nbf
};

// True when the token verifies; otherwise false with the reason in `error`.
bool verifyIdToken(const std::string& token, const nlohmann::json& jwks, const IdTokenExpectations& expect,
                   std::string* error);

} // namespace vorn::cloud
