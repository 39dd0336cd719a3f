/*
 * Decodes compact JSON Web Tokens and decides whether one is acceptable as an ID token. Decoding
 * only splits and parses, so its result proves nothing about the sender; verification builds on
 * it, checking the algorithm, then the signature against the key set, then issuer, audience and
 * times. Claims are judged only after the signature has verified. The first check that fails ends
 * the work with false and a reason. The current time comes from the caller, and no state is kept
 * between calls.
 */
#include "IdTokenVerifier.h"

#include <QByteArray>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

namespace vorn::cloud {
namespace {

using json = nlohmann::json;

std::optional<std::string> b64urlDecode(const std::string& in) {
    // Refuses the standard alphabet's '+' and '/' as well as '=' padding, leaving only the
    // unpadded URL-safe form for the decoder.
    for (char c : in)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return std::nullopt;
    const auto r = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(in), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return r.decoded.toStdString();
}

// Always returns false, so a check can store its reason and leave in one statement; a null error
// pointer just drops the reason.
bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Builds a public key from the modulus and exponent of a JWK. The result is null for another key
// type, malformed numbers or an OpenSSL failure, and the caller then skips that key.
PkeyPtr rsaKeyFromJwk(const json& jwk) {
    PkeyPtr none(nullptr, EVP_PKEY_free);
    if (!jwk.is_object() || jwk.value("kty", "") != "RSA" || !jwk.contains("n") || !jwk.contains("e") ||
        !jwk["n"].is_string() || !jwk["e"].is_string())
        return none;
    const auto n = b64urlDecode(jwk["n"]);
    const auto e = b64urlDecode(jwk["e"]);
    // The size is in bytes: 256 * 8 = 2048.
    if (!n || !e || n->size() < 256) // 2048 bits at least
        return none;
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), int(n->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), int(e->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    // The chain stops at the first step that fails, which leaves key null. The builder refers to
    // bn and be until OSSL_PARAM_BLD_to_param runs, so they must not be freed before that.
    if (bn && be && bld && ctx && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    // These free functions accept null, so the same clean-up serves success and every partial
    // failure.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return PkeyPtr(key, EVP_PKEY_free);
}

bool rs256Verifies(EVP_PKEY* key, const std::string& input, const std::string& sig) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    // EVP_DigestVerify can return a negative value on error, which would count as true in a plain
    // test, so only 1 is accepted. pctx belongs to ctx and is not freed separately.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, key) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// A fractional time is cut to whole seconds, 1700000000.9 becoming 1700000000. A value that is not
// a number, such as a quoted time, counts as absent.
std::optional<std::int64_t> numericClaim(const json& claims, const char* name) {
    if (!claims.contains(name))
        return std::nullopt;
    const json& v = claims[name];
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float())
        return static_cast<std::int64_t>(v.get<double>());
    return std::nullopt;
}

} // namespace

std::optional<JwtParts> decodeJwt(const std::string& token, std::string* error) {
    const size_t a = token.find('.');
    // Without the npos test, a + 1 would wrap to 0 and the search would start again at the
    // beginning.
    const size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    // Exactly two dots are required; "a.b.c" gives a = 1 and b = 3.
    if (a == std::string::npos || b == std::string::npos || token.find('.', b + 1) != std::string::npos) {
        fail(error, "not a compact token");
        return std::nullopt;
    }
    const auto h = b64urlDecode(token.substr(0, a));
    const auto c = b64urlDecode(token.substr(a + 1, b - a - 1));
    const auto s = b64urlDecode(token.substr(b + 1));
    if (!h || !c || !s) {
        fail(error, "token part is not URL-safe Base64");
        return std::nullopt;
    }
    JwtParts p;
    // With exceptions off, bad JSON gives a discarded value that is not an object, so the check
    // below catches it too.
    p.header = json::parse(*h, nullptr, false);
    p.claims = json::parse(*c, nullptr, false);
    if (!p.header.is_object() || !p.claims.is_object()) {
        fail(error, "token header or claims are not JSON objects");
        return std::nullopt;
    }
    // The signature covers the encoded text as received, so "aa.bb.cc" keeps "aa.bb"; serialising
    // the parsed JSON again could change bytes and break the match.
    p.signingInput = token.substr(0, b);
    p.signature = *s;
    return p;
}

bool verifyIdToken(const std::string& token, const json& jwks, const IdTokenExpectations& expect,
                   std::string* error) {
    std::string why;
    const auto parts = decodeJwt(token, &why);
    if (!parts)
        return fail(error, why);
    // Only RS256: "none" and the HMAC family (which a public key could be misused to forge) are refused
    // before any key is looked at.
    if (!parts->header.contains("alg") || parts->header["alg"] != "RS256")
        return fail(
            error, "algorithm " +
                       (parts->header.contains("alg") ? parts->header["alg"].dump() : std::string("absent")) +
                       " is not RS256");
    if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array())
        return fail(error, "the key set has no keys");
    const std::string kid = parts->header.value("kid", "");
    bool verified = false;
    bool candidate = false;
    for (const json& jwk : jwks["keys"]) {
        // A token with a key id is tried only against keys with that id; one without an id is
        // tried against each usable key until one verifies.
        if (!jwk.is_object() || (!kid.empty() && jwk.value("kid", "") != kid))
            continue;
        if (jwk.contains("alg") && jwk["alg"] != "RS256")
            continue;
        PkeyPtr key = rsaKeyFromJwk(jwk);
        if (!key)
            continue;
        // Separates two failures: no usable key for this token, and a usable key that did not
        // verify it.
        candidate = true;
        if (rs256Verifies(key.get(), parts->signingInput, parts->signature)) {
            verified = true;
            break;
        }
    }
    if (!candidate)
        return fail(error, "no RS256 key of the key set matches the token");
    if (!verified)
        return fail(error, "signature does not verify");

    const json& c = parts->claims;
    if (!c.contains("iss") || c["iss"] != expect.issuer)
        return fail(error, "issuer is not " + expect.issuer);
    bool audienceOk = false;
    if (c.contains("aud")) {
        // The audience may be one string or a list; in a list one matching entry is enough, and
        // entries that are not strings are passed over.
        if (c["aud"].is_string())
            audienceOk = c["aud"] == expect.audience;
        else if (c["aud"].is_array())
            for (const json& a : c["aud"])
                audienceOk = audienceOk || (a.is_string() && a == expect.audience);
    }
    if (!audienceOk)
        return fail(error, "audience does not name this application");
    const auto exp = numericClaim(c, "exp");
    if (!exp)
        return fail(error, "token has no expiry");
    // With exp 1000 and a leeway of 60, the token is accepted at 1059 and refused from 1060 on.
    if (*exp + expect.leewaySeconds <= expect.now)
        return fail(error, "token has expired");
    const auto iat = numericClaim(c, "iat");
    if (!iat)
        return fail(error, "token has no issue time");
    // The leeway works the other way here, for an issuer whose clock runs ahead: iat 1000 with 60
    // is accepted from 940 on.
    if (*iat - expect.leewaySeconds > expect.now)
        return fail(error, "token is issued in the future");
    // This claim is optional, unlike the two above; when present, it has the same boundary as the
    // issue time.
    if (const auto nbf = numericClaim(c, "nbf"); nbf && *nbf - expect.leewaySeconds > expect.now)
        return fail(error, "token is not yet valid");
    return true;
}

} // namespace vorn::cloud
