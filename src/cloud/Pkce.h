#pragma once
// Proof-key values of the sign-in (S256): a 43-character verifier of 32 secure random bytes and its
// SHA-256 challenge, both URL-safe Base64 without padding.

#include <QByteArray>

namespace vorn::cloud {

struct Pkce {
    QByteArray verifier;
    QByteArray challenge;
    static constexpr const char* method = "S256";

    static Pkce generate();
    static QByteArray challengeFor(const QByteArray& verifier);
};

} // namespace vorn::cloud
