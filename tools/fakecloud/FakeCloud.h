#pragma once
// A loopback stand-in for the cloud: identity service, GraphQL API, billing service and pre-signed
// file addresses, in one HTTP(S) server on 127.0.0.1. Tests run it in-process; vornia-fakecloud runs
// it as a program for demonstrations. It is written from the interfaces the application speaks, and
// nothing in the product links it.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace fakecloud {

struct Options {
    // TLS: both files set serve HTTPS, else plain HTTP.
    std::string certFile;
    std::string keyFile;
    int port = 0; // 0: a free port chosen by the system
    // The test environment's client identifier and the API audience of the application's settings.
    std::string clientId = "Gr3nT8st4Cl1ent9Id2Xy7Wv6Uq5Po0M";
    std::string audience = "https://api.vornia.app";
    std::string debugKey; // accepted on the API like an access token when not empty
    // Uploaded files are streamed to this folder ("" = a temporary folder of the cloud's own, removed
    // when it stops); with keepUploads false only their sizes are kept (long benchmarks).
    std::string uploadDir;
    bool keepUploads = true;
    // Each received piece of an upload is held this long, so that uploads can be watched (demonstrations).
    int uploadPauseMs = 0;
};

// A failure applied to requests whose path starts with pathPrefix ("" = every path), `times` times
// (-1 = until cleared).
struct Fault {
    enum Kind { HttpStatus, Stall, Drop };
    Kind kind = HttpStatus;
    std::string pathPrefix;
    int status = 500;
    int times = -1;
};

// One output file of a finished volume or job: its key, format, file type (with the dot) and bytes.
struct Output {
    std::string key, format, type, data;
};

struct Counts {
    int takes = 0, jobs = 0, volumes = 0, files = 0;
    int authorizations = 0, codeExchanges = 0, refreshes = 0, logouts = 0, billing = 0;
    int uploads = 0, downloads = 0;
    int stalled = 0; // requests held by a stall now
    int held = 0;    // API calls held by holdCall now
};

class FakeCloud {
public:
    explicit FakeCloud(Options options = Options());
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own; throws std::runtime_error when it cannot.
    void start();
    void stop();
    int port() const { return m_port; }
    bool tls() const;
    // "https://localhost:<port>" (or http): the host name matches the certificate.
    std::string baseUrl() const;
    // What the application's endpoint settings take: the identity tenant, the API and billing addresses.
    std::string domain() const;     // "localhost:<port>"
    std::string issuer() const;     // "https://localhost:<port>/"
    std::string apiUrl() const;     // base + "/ugc/graphql"
    std::string billingUrl() const; // base + "/v1"
    const Options& options() const { return m_options; }

    // --- identity settings
    void setAccessTokenLifetime(int seconds);
    void setIdTokenLifetime(int seconds);
    void setUserName(const std::string& name);
    void setPermissions(const nlohmann::json& permissions); // a list, or null to leave the claim out
    void setProductName(const std::string& product);
    // Answers of the token endpoint carry no tokens at all while set.
    void setTokenAnswerEmpty(bool empty);

    // Signs a token with the service's RS256 key (tests make their own bad tokens from it).
    std::string signRs256(const nlohmann::json& header, const nlohmann::json& claims) const;
    std::string publicKeyPem() const;
    nlohmann::json jwks() const;
    std::string makeIdToken(const nlohmann::json& overrides = nlohmann::json::object()) const;

    // --- billing: the four limits of a product (name from the access token's product claim)
    void setProduct(const std::string& id, const nlohmann::json& limits);

    // --- API
    // The next `times` calls of the named root field (e.g. "jobsCreateMulticam") answer with this
    // GraphQL error entry (errorType, message, errorInfo).
    void failCall(const std::string& field, const nlohmann::json& error, int times = -1);
    void setRigs(const nlohmann::json& names);
    void setModelNames(const nlohmann::json& names);
    // Jobs and volumes report RUNNING for this long after creation, then FINISHED (or FAILED).
    void setRunDuration(std::chrono::milliseconds d);
    void setJobsFail(bool fail);
    void setPresignedLifetime(int seconds);
    // The outputs that finished volumes (or jobs) list from now on, instead of the placeholders made
    // from their sources (or requested outputs); an empty list makes them list none.
    void setVolumeOutputs(std::vector<Output> outputs);
    void setJobOutputs(std::vector<Output> outputs);
    // Back to the placeholders.
    void resetOutputs();
    // Reads <dir>/volume/* and <dir>/job/*: each file an output keyed by its name without extension.
    void loadOutputsDir(const std::string& dir);

    // The next call of the named root field is held before it is carried out, until dropHeldCalls answers
    // it as a call that never reached the service (a GraphQL error; nothing is created) or the cloud
    // stops: a client can be killed while it waits for a creation that has not happened.
    void holdCall(const std::string& field);
    void dropHeldCalls();

    // --- failure switches
    void addFault(const Fault& fault);
    void clearFaults();
    // Stalled requests wait until released (or the server stops).
    void releaseStalls();

    Counts counts() const;
    // Every authorisation code, PKCE challenge and verifier, token and pre-signed address signature that
    // passed through the cloud: none of them may appear in the application's log.
    std::vector<std::string> secretsSeen() const;
    // The bytes stored by pre-signed PUTs, by file id.
    std::string storedFile(const std::string& fileId) const;
    // The size of an uploaded file (-1 when none was uploaded).
    long long storedFileSize(const std::string& fileId) const;
    int storedFileCount() const;

private:
    struct Impl;
    void routes();
    nlohmann::json graphql(const std::string& field, const nlohmann::json& vars, const std::string& query);
    nlohmann::json objectState(nlohmann::json& object);
    std::string presign(const std::string& method, const std::string& fileId);

    Options m_options;
    std::unique_ptr<Impl> d;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace fakecloud
