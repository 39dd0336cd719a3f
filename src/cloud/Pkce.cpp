/*
 * Draws the random verifier of a sign-in and derives the challenge from it, so the two match only
 * as a pair.
 */
#include "Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vorn::cloud {
namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

Pkce Pkce::generate() {
    QByteArray raw(32, '\0');
    // The system's secure source (getrandom), not a seeded generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + raw.size()));
    Pkce p;
    p.verifier = raw.toBase64(kB64);
    p.challenge = challengeFor(p.verifier);
    return p;
}

// The hash covers the verifier's Base64 text, not its raw bytes, because the server hashes the
// text it receives.
QByteArray Pkce::challengeFor(const QByteArray& verifier) {
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kB64);
}

} // namespace vorn::cloud
