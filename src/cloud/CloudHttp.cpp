/*
 * Splits addresses into the parts an httplib client needs, builds clients with time-outs and
 * certificate checks, and words their failures. A client is bound to the target's origin only,
 * which leaves the path for the individual requests. The authority file is process-wide state
 * behind a mutex and is read while a client is being built, so a change affects only clients made
 * afterwards. A failure must be described with the client that had it, because the certificate
 * result is stored there.
 */
#include "CloudHttp.h"

#include <openssl/x509.h>

#include <QUrl>

#include <mutex>
#include <stdexcept>

namespace vorn::cloud {
namespace {
std::mutex g_caMutex;
QString g_caFile;
} // namespace

HttpTarget parseHttpUrl(const std::string& url) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty())
        throw std::invalid_argument("not an http(s) address");
    HttpTarget t;
    t.scheme = scheme.toStdString();
    t.host = u.host(QUrl::FullyEncoded).toStdString();
    t.port = u.port(scheme == "https" ? 443 : 80);
    QString path = u.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = "/";
    // The query stays percent-encoded, so reserved characters inside its values are not mistaken
    // for separators.
    if (u.hasQuery())
        path += "?" + u.query(QUrl::FullyEncoded);
    t.path = path.toStdString();
    const std::string hostPart = t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host;
    t.origin = t.scheme + "://" + hostPart + ":" + std::to_string(t.port);
    return t;
}

void setTrustedAuthorityFile(const QString& path) {
    std::lock_guard lock(g_caMutex);
    g_caFile = path;
}

QString trustedAuthorityFile() {
    std::lock_guard lock(g_caMutex);
    return g_caFile;
}

std::unique_ptr<httplib::Client> makeHttpClient(const HttpTarget& target, const HttpOptions& options) {
    auto client = std::make_unique<httplib::Client>(target.origin);
    client->set_connection_timeout(options.connectSeconds, 0);
    client->set_read_timeout(options.readSeconds, 0);
    client->set_write_timeout(options.writeSeconds, 0);
    // A redirect answer is handed back as it is, so a request does not move on to a host other
    // than the target.
    client->set_follow_location(false);
    if (target.scheme == "https") {
        client->enable_server_certificate_verification(true);
        const QString ca = trustedAuthorityFile();
        // Without a file of its own the client loads the system's default authorities.
        if (!ca.isEmpty())
            client->set_ca_cert_path(ca.toStdString());
    }
    return client;
}

std::string describeHttpFailure(const httplib::Client& client, httplib::Error error,
                                const HttpTarget& target) {
    using httplib::Error;
    switch (error) {
    case Error::SSLServerVerification: {
        const long result = client.get_openssl_verify_result();
        // The chain can verify while the host name does not match. The result is then X509_V_OK,
        // whose own text would read "ok", so that case gets its own wording.
        const std::string why = result != X509_V_OK ? X509_verify_cert_error_string(result)
                                                    : "the certificate does not name this host";
        return "Certificate verification failed for " + target.host + ": " + why;
    }
    case Error::SSLConnection:
        return "TLS connection to " + target.host + " failed";
    case Error::SSLLoadingCerts:
        return "Could not load the trusted certificate authorities for " + target.host;
    case Error::Connection:
        return "Could not connect to " + target.host;
    case Error::ConnectionTimeout:
        return "Connection timeout to " + target.host;
    case Error::Read:
        return "Reading the answer of " + target.host + " failed";
    case Error::Write:
        return "Sending to " + target.host + " failed";
    case Error::Canceled:
        return "Request to " + target.host + " cancelled";
    default:
        return "Request to " + target.host + " failed: " + httplib::to_string(error);
    }
}

} // namespace vorn::cloud
