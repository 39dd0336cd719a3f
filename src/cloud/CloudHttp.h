#pragma once
// HTTP(S) clients for the cloud addresses: certificates are verified (against the system's authorities,
// or the one file that the settings name), time-outs are set, and failures become texts that name the
// host and the cause, never the address's query (pre-signed addresses carry their signature there).

#include <httplib.h>

#include <QString>

#include <memory>
#include <string>

namespace vorn::cloud {

struct HttpTarget {
    std::string scheme; // "http" or "https"
    std::string host;
    int port = 0;
    std::string path;   // path and query, at least "/"
    std::string origin; // scheme://host:port
};

// Splits an absolute http(s) address; throws std::invalid_argument on anything else.
HttpTarget parseHttpUrl(const std::string& url);

struct HttpOptions {
    int connectSeconds = 10;
    int readSeconds = 30;
    int writeSeconds = 30;
};

// The authority file that replaces the system store ("" = the system store); set from McApiConfig.
void setTrustedAuthorityFile(const QString& path);
QString trustedAuthorityFile();

std::unique_ptr<httplib::Client> makeHttpClient(const HttpTarget& target, const HttpOptions& options = {});

// "Certificate verification failed for localhost: self-signed certificate" and the like.
std::string describeHttpFailure(const httplib::Client& client, httplib::Error error,
                                const HttpTarget& target);

} // namespace vorn::cloud
