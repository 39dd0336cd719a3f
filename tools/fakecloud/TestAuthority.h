#pragma once
// Certificates for the loopback cloud, made when a test or a demonstration starts: a test authority and
// a server certificate it signed for "localhost" and 127.0.0.1, plus a self-signed one and one from a
// second authority, so that the client's refusals can be shown.

#include <string>

namespace fakecloud {

struct CertFiles {
    std::string caFile;   // the authority that signed certFile (PEM); empty for a self-signed certificate
    std::string certFile; // server certificate (PEM)
    std::string keyFile;  // its private key (PEM)
};

// Writes the files into dir (which must exist); throws std::runtime_error on any OpenSSL failure.
// kind: "authority" (signed by a fresh authority), "self-signed", "wrong-host" (signed by the
// authority, but for another host name only).
CertFiles makeCertificates(const std::string& dir, const std::string& kind = "authority");

} // namespace fakecloud
