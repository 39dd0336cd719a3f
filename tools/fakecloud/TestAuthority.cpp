/*
 * Builds the key and certificates for a loopback TLS server with OpenSSL and writes them as PEM
 * files. makeCertificates picks the names and signer from kind, newCert assembles and signs each
 * certificate, and the write helpers store the results. Every call generates new keys, so a ca.pem
 * kept from an earlier call does not verify a later server.pem. The authority's private key stays
 * in memory and is gone on return. Failures caught by check surface as std::runtime_error.
 */
#include "TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace fakecloud {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test authority: ") + what + " failed");
}

KeyPtr newKey() {
    KeyPtr k(EVP_RSA_gen(2048), EVP_PKEY_free);
    check(k != nullptr, "key generation");
    return k;
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // "hash" in newCert takes the key from the subject given here, so cert must already hold its
    // public key.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "certificate extension");
    // X509_add_ext stores a copy (-1 appends it), so the local extension still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool isCa, const char* san,
                long serial) {
    CertPtr cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, which tolerates a slightly slow client clock, until seven days from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    // Without an issuer the certificate names itself, so its subject must be filled in before the
    // issuer name is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExt(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    if (san)
        addExt(cert.get(), signer, NID_subject_alt_name, san);
    addExt(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all fields and extensions above. X509_sign
    // returns the signature length, hence > 0.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "opening a certificate file");
    // The result is kept so that the file is closed before check can throw.
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    check(ok, "writing a certificate");
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "opening a key file");
    // No cipher or passphrase is given, so the key is stored unencrypted.
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    check(ok, "writing a key");
}

} // namespace

CertFiles makeCertificates(const std::string& dir, const std::string& kind) {
    CertFiles files;
    files.certFile = dir + "/server.pem";
    files.keyFile = dir + "/server.key";
    KeyPtr serverKey = newKey();
    const char* san = kind == "wrong-host" ? "DNS:cloud.invalid" : "DNS:localhost,IP:127.0.0.1";
    if (kind == "self-signed") {
        CertPtr cert = newCert(serverKey.get(), "localhost", nullptr, nullptr, false, san, 1);
        writeCert(files.certFile, cert.get());
    } else {
        // Any kind other than "self-signed" lands here, unknown ones included.
        KeyPtr caKey = newKey();
        CertPtr ca =
            newCert(caKey.get(), "Vornia loopback test authority", nullptr, nullptr, true, nullptr, 1);
        const char* cn = kind == "wrong-host" ? "cloud.invalid" : "localhost";
        CertPtr cert = newCert(serverKey.get(), cn, ca.get(), caKey.get(), false, san, 2);
        files.caFile = dir + "/ca.pem";
        writeCert(files.caFile, ca.get());
        writeCert(files.certFile, cert.get());
    }
    writeKey(files.keyFile, serverKey.get());
    return files;
}

} // namespace fakecloud
