/*
 * Runs a local HTTP or HTTPS server that plays a sign-in service, a billing lookup, a GraphQL API
 * and a file store for a client under test. A client obtains a code, exchanges it for signed
 * tokens, and shows the access token to the billing and GraphQL routes; GraphQL answers hand out
 * signed addresses for uploads and downloads. Server threads and the controlling caller share one
 * state object behind one mutex. Setters, faults and holds change what later requests meet, and
 * counters record what happened. The port, and so every address, is settled in start(), while
 * stop() wakes waiting requests before it joins the server thread.
 */
#include "FakeCloud.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fakecloud {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Encodes with the URL alphabet and without "=" padding, as JWTs and PKCE challenges require.
// Three bytes become four characters, so "Man" gives "TWFu" and a 32-byte hash gives 43
// characters.
std::string b64url(const std::string& in) {
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    // One byte left over gives two characters ("M" becomes "TQ") and two bytes give three ("Ma"
    // becomes "TWE"). The missing low bits are zero. Empty input reaches neither branch and gives
    // an empty string.
    if (i + 1 == in.size()) {
        const unsigned v = p[i] << 16;
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
    } else if (i + 2 == in.size()) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
    }
    return out;
}

// Returns the 32 raw bytes, not hex text, because the PKCE check encodes them with b64url itself.
std::string sha256(const std::string& in) {
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(in.data(), in.size(), md, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), n);
}

// The argument counts random bytes, not characters: 24 bytes give a text of 32 characters, and 32
// bytes give 43.
std::string randomText(size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(bytes));
    return b64url(raw);
}

std::string hex(const std::string& raw) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that bytes above 127 give a valid index after the shift. A
    // 32-byte MAC becomes 64 digits.
    for (unsigned char c : raw) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Gives a key number as a JWK carries it: big-endian bytes without leading zeros, in base64url.
// The usual exponent 65537 is the bytes 01 00 01 and comes out as "AQAB".
std::string bnParam(EVP_PKEY* key, const char* name) {
    // A null pointer makes OpenSSL allocate the number, which then belongs to this function and is
    // freed below.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("fake cloud: key parameter");
    std::string raw(size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(raw.data()));
    BN_free(bn);
    return b64url(raw);
}

long long nowSeconds() {
    return static_cast<long long>(std::time(nullptr));
}

std::string isoNow() {
    const std::time_t t = std::time(nullptr);
    char buf[32];
    // The offset is written out literally, which is right because gmtime gives UTC. gmtime fills a
    // static buffer shared by all threads; the callers are in graphql, which runs under the mutex.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", std::gmtime(&t));
    return buf;
}

void sendJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The first field of the operation: the name after the document's first "{".
std::string rootField(const std::string& query) {
    // "query Q { client { id } }" gives "client". A text without a brace gives an empty name,
    // which graphql then reports as an unknown field.
    const size_t brace = query.find('{');
    if (brace == std::string::npos)
        return {};
    size_t i = brace + 1;
    while (i < query.size() && std::isspace(static_cast<unsigned char>(query[i])))
        ++i;
    size_t j = i;
    while (j < query.size() && (std::isalnum(static_cast<unsigned char>(query[j])) || query[j] == '_'))
        ++j;
    return query.substr(i, j - i);
}

json gqlError(const std::string& type, const std::string& message, json info = json::object()) {
    return {{"errorType", type}, {"message", message}, {"errorInfo", std::move(info)}};
}

} // namespace

// All the state behind the public class. The mutex guards what changes after construction; the
// key, its id and the HMAC secret are set once and then only read, so signing works with or
// without the lock.
struct FakeCloud::Impl {
    mutable std::mutex mutex;
    // Stalled requests and held calls wait on this one variable, each with its own condition, so
    // it is signalled with notify_all. Waking just one could wake the wrong waiter.
    std::condition_variable stallCv;
    bool stopping = false;
    // Owned here and freed in the destructor of FakeCloud, after the server has stopped.
    EVP_PKEY* key = nullptr;
    std::string kid = "loopback-key-1";
    std::string hmacSecret;

    // Both lifetimes are in seconds and are read when a token is issued, so a change leaves
    // earlier tokens alone. A negative value produces tokens that have already expired.
    int accessLifetime = 86400;
    int idLifetime = 36000;
    std::string userName = "Loopback User";
    // A null value leaves the claim out of the access token, which differs from an empty list.
    json permissions = json::array({"create:multicam_job"});
    std::string productName = "vornia-pro";
    bool emptyTokenAnswer = false;

    // What a code was issued for. The exchange has to present the same redirect address and a
    // verifier that hashes to the challenge.
    struct CodeGrant {
        std::string challenge, redirectUri, clientId;
    };
    std::map<std::string, CodeGrant> codes;
    std::set<std::string> refreshTokens;
    std::map<std::string, long long> accessTokens; // token -> exp

    std::map<std::string, json> products;
    struct CallFailure {
        json error;
        // Calls still to fail: a positive number counts down, 0 means used up and a negative
        // number never ends.
        int times;
    };
    std::map<std::string, CallFailure> failures;
    // Fields whose next call is to be held. The call that arrives takes its entry out, so one
    // entry holds one call.
    std::set<std::string> holds;
    int dropRound = 0; // counts dropHeldCalls, which ends the waits of the calls held before it
    json rigs = json::array({"Default Rig", "Studio Rig"});
    json models = json::array({"M1", "M2", "S1", "S2"});
    // At zero a job or volume is already finished when it is first asked for.
    std::chrono::milliseconds runDuration{0};
    bool jobsFail = false;
    int presignLifetime = 3600;
    // Unset means the built-in outputs are made up from the request. A list that is set replaces
    // them, even when it is empty.
    std::optional<std::vector<Output>> volumeOutputs, jobOutputs;

    std::vector<Fault> faults;
    Counts counts;
    std::vector<std::string> secrets; // every code, verifier, token and address signature it saw

    // Covers both uploads and the outputs the server produces itself. An entry exists from
    // filesCreate on, but cannot be downloaded until uploaded is set.
    struct StoredFile {
        std::string name, type, data;
        std::string path; // an upload on disk ("" = data holds the content)
        // Stays -1 for an output made by the server, since only the upload route sets it.
        long long size = -1;
        bool uploaded = false;
    };
    std::string uploadDir;
    // Set only when the folder was made here. A folder named in the options is not deleted at the
    // end.
    bool ownUploadDir = false;
    std::map<std::string, StoredFile> files;
    std::map<std::string, json> takes, jobs, volumes;
    // Start of the run of each job and volume, on the steady clock, so a change of the system time
    // does not move a job's end.
    std::map<std::string, Clock::time_point> createdAt;
    int nextId = 1;

    // One counter serves every kind, so ids run like file_1, file_2, take_3 and no number repeats.
    // Callers hold the mutex.
    std::string newId(const std::string& prefix) { return prefix + "_" + std::to_string(nextId++); }
};

FakeCloud::FakeCloud(Options options)
    : m_options(std::move(options))
    , d(std::make_unique<Impl>()) {
    // Each instance makes its own key, so a token from one server does not verify against the key
    // set of another.
    d->key = EVP_RSA_gen(2048);
    if (!d->key)
        throw std::runtime_error("fake cloud: key generation failed");
    // The secret is raw bytes and may contain zeros, so the HMAC calls pass its length explicitly.
    std::string secret(32, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), 32);
    d->hmacSecret = secret;
    d->uploadDir = m_options.uploadDir;
    if (d->uploadDir.empty() && m_options.keepUploads) {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer
        // and templ holds the real folder name afterwards.
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornia-fakecloud-XXXXXX";
        if (!::mkdtemp(templ.data()))
            throw std::runtime_error("fake cloud: cannot make the upload folder");
        d->uploadDir = templ;
        d->ownUploadDir = true;
    }
    // The id equals the default productName, so the product named in a default access token can be
    // looked up at the billing route.
    d->products["vornia-pro"] = {{"default_zoroz_model_multicam", "M2"},
                                 {"can_change_multicam_zoroz_model", true},
                                 {"max_multicam_cameras", 8},
                                 {"max_multicam_actors", 2}};
}

// The server is stopped first because its handlers use the key and the upload folder. Removal
// takes an error code, since a destructor must not throw.
FakeCloud::~FakeCloud() {
    stop();
    EVP_PKEY_free(d->key);
    if (d->ownUploadDir) {
        std::error_code ec;
        std::filesystem::remove_all(d->uploadDir, ec);
    }
}

// Both files are needed. With only one of them given the server speaks plain HTTP.
bool FakeCloud::tls() const {
    return !m_options.certFile.empty() && !m_options.keyFile.empty();
}

// The port is known only after start(), so an address taken before that does not lead to the
// server.
std::string FakeCloud::baseUrl() const {
    return std::string(tls() ? "https" : "http") + "://localhost:" + std::to_string(m_port);
}
std::string FakeCloud::domain() const {
    return "localhost:" + std::to_string(m_port);
}
// The issuer says https even when the server speaks plain HTTP. It serves as a name to compare in
// the claims, not as the address to connect to.
std::string FakeCloud::issuer() const {
    return "https://" + domain() + "/";
}
std::string FakeCloud::apiUrl() const {
    return baseUrl() + "/ugc/graphql";
}
std::string FakeCloud::billingUrl() const {
    return baseUrl() + "/v1";
}

// Returns once the server accepts requests, or throws when it cannot be set up. A call while a
// server exists does nothing.
void FakeCloud::start() {
    if (m_server)
        return;
    if (tls())
        m_server =
            std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
    else
        m_server = std::make_unique<httplib::Server>();
    if (!m_server->is_valid())
        throw std::runtime_error("fake cloud: the certificate or key could not be loaded");
    // SO_REUSEADDR only: with the default SO_REUSEPORT a second server would share a port in use.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // The handlers are registered before the listening thread exists, so no request finds a
    // half-filled table.
    routes();
    {
        // An earlier stop() leaves the flag set. If it stayed set, stalls and held calls would end
        // at once after a restart.
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    // A positive port is taken exactly or start() fails; zero or less lets the system choose one.
    // Both bind to the loopback address only.
    if (m_options.port > 0) {
        if (!m_server->bind_to_port("127.0.0.1", m_options.port))
            throw std::runtime_error("fake cloud: port " + std::to_string(m_options.port) + " is in use");
        m_port = m_options.port;
    } else {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("fake cloud: no free port");
    }
    // Ends the wait below if listening fails at once, as is_running() would then never turn true.
    // The flag is shared so that the thread can still write to it after start() has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        m_server->listen_after_bind();
        *ended = true;
    });
    // stop() is only heard once the loop runs.
    while (!m_server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: set the flag, wake the waiters, stop the server, join, and only then destroy
// it. A handler still asleep in a stall or hold would keep the server from ending and the join
// would hang. A second call does nothing.
void FakeCloud::stop() {
    if (!m_server)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stallCv.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // The thread's function uses m_server, so it is released only after the join.
    m_server.reset();
}

void FakeCloud::setAccessTokenLifetime(int s) {
    std::lock_guard lock(d->mutex);
    d->accessLifetime = s;
}
void FakeCloud::setIdTokenLifetime(int s) {
    std::lock_guard lock(d->mutex);
    d->idLifetime = s;
}
void FakeCloud::setUserName(const std::string& name) {
    std::lock_guard lock(d->mutex);
    d->userName = name;
}
void FakeCloud::setPermissions(const json& p) {
    std::lock_guard lock(d->mutex);
    d->permissions = p;
}
void FakeCloud::setProductName(const std::string& p) {
    std::lock_guard lock(d->mutex);
    d->productName = p;
}
void FakeCloud::setTokenAnswerEmpty(bool empty) {
    std::lock_guard lock(d->mutex);
    d->emptyTokenAnswer = empty;
}
void FakeCloud::setProduct(const std::string& id, const json& limits) {
    std::lock_guard lock(d->mutex);
    d->products[id] = limits;
}
// A field has one entry, so a new call replaces the old error and its remaining count.
void FakeCloud::failCall(const std::string& field, const json& error, int times) {
    std::lock_guard lock(d->mutex);
    d->failures[field] = {error, times};
}
void FakeCloud::setRigs(const json& names) {
    std::lock_guard lock(d->mutex);
    d->rigs = names;
}
void FakeCloud::setModelNames(const json& names) {
    std::lock_guard lock(d->mutex);
    d->models = names;
}
// The duration is compared at each retrieval, so a change also affects jobs and volumes that exist
// already. Raising it can turn a finished job back to running.
void FakeCloud::setRunDuration(std::chrono::milliseconds dur) {
    std::lock_guard lock(d->mutex);
    d->runDuration = dur;
}
// Copied into each job or volume when it is created, so unlike the run duration it does not change
// existing ones.
void FakeCloud::setJobsFail(bool fail) {
    std::lock_guard lock(d->mutex);
    d->jobsFail = fail;
}
void FakeCloud::setPresignedLifetime(int s) {
    std::lock_guard lock(d->mutex);
    d->presignLifetime = s;
}
// Faults are tried in the order they were added, and the first that matches the path and is not
// used up wins.
void FakeCloud::addFault(const Fault& f) {
    std::lock_guard lock(d->mutex);
    d->faults.push_back(f);
}
void FakeCloud::clearFaults() {
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}
// Holding the same field twice before a call arrives still holds only one call, since the names
// form a set.
void FakeCloud::holdCall(const std::string& field) {
    std::lock_guard lock(d->mutex);
    d->holds.insert(field);
}
// Ends the calls waiting now and also cancels holds that no call has met yet. The round number
// tells a waiting call that it was meant, even if a new hold is set before it wakes.
void FakeCloud::dropHeldCalls() {
    {
        std::lock_guard lock(d->mutex);
        d->holds.clear();
        ++d->dropRound;
    }
    d->stallCv.notify_all();
}
// Stalled requests wait until no stall fault is left, so the faults are erased before the signal.
// The requests then carry on to their routes as normal.
void FakeCloud::releaseStalls() {
    {
        std::lock_guard lock(d->mutex);
        d->faults.erase(std::remove_if(d->faults.begin(), d->faults.end(),
                                       [](const Fault& f) { return f.kind == Fault::Stall; }),
                        d->faults.end());
    }
    d->stallCv.notify_all();
}
std::vector<std::string> FakeCloud::secretsSeen() const {
    std::lock_guard lock(d->mutex);
    return d->secrets;
}
Counts FakeCloud::counts() const {
    std::lock_guard lock(d->mutex);
    return d->counts;
}
// An empty result can mean an unknown id, a file not yet uploaded, or an upload whose content was
// not kept; storedFileSize tells these apart from a real upload.
std::string FakeCloud::storedFile(const std::string& id) const {
    std::lock_guard lock(d->mutex);
    auto it = d->files.find(id);
    if (it == d->files.end())
        return {};
    if (it->second.path.empty())
        return it->second.data;
    std::ifstream in(it->second.path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
long long FakeCloud::storedFileSize(const std::string& id) const {
    std::lock_guard lock(d->mutex);
    auto it = d->files.find(id);
    // The size is known even when the content was thrown away, because the upload route counts the
    // bytes as they pass.
    return it == d->files.end() || !it->second.uploaded ? -1 : it->second.size;
}
// Outputs made by the server count as well once a retrieval has listed them, because they are
// marked as uploaded.
int FakeCloud::storedFileCount() const {
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const auto& [id, f] : d->files)
        n += f.uploaded ? 1 : 0;
    return n;
}

// Builds a compact JWT: header, claims and signature, each in base64url and joined by dots. It
// takes no lock, so it can be called both with and without the mutex held.
std::string FakeCloud::signRs256(const json& header, const json& claims) const {
    const std::string input = b64url(header.dump()) + "." + b64url(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    std::string sig;
    // The first signing call has no buffer and only asks for the length; the second writes the
    // signature. A 2048-bit key gives 256 bytes, or 342 characters once encoded. A failure in the
    // first step leaves sig empty and leads to the throw below.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, d->key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) == 1) {
        sig.resize(len);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size());
        sig.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    if (sig.empty())
        throw std::runtime_error("fake cloud: signing failed");
    return input + "." + b64url(sig);
}

std::string FakeCloud::publicKeyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, d->key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The pointer belongs to the memory BIO, so the text is copied before the BIO is freed.
    std::string pem(data, size_t(n));
    BIO_free(bio);
    return pem;
}

// The key id here is the one written into every token header, which is how a client picks the key
// to verify with.
json FakeCloud::jwks() const {
    return {{"keys", json::array({{{"kty", "RSA"},
                                   {"use", "sig"},
                                   {"alg", "RS256"},
                                   {"kid", d->kid},
                                   {"n", bnParam(d->key, OSSL_PKEY_PARAM_RSA_N)},
                                   {"e", bnParam(d->key, OSSL_PKEY_PARAM_RSA_E)}}})}};
}

// Takes the mutex, which is not recursive, so it must not be called by code that holds it. The
// token route holds it and builds its id claims itself.
std::string FakeCloud::makeIdToken(const json& overrides) const {
    const long long now = nowSeconds();
    json claims;
    {
        std::lock_guard lock(d->mutex);
        claims = {{"iss", issuer()}, {"sub", "loopback|user-1"},   {"aud", m_options.clientId},
                  {"iat", now},      {"exp", now + d->idLifetime}, {"name", d->userName}};
    }
    // A null override removes a claim and any other value sets or adds one: {"exp": null} gives a
    // token without an expiry. The signature is made afterwards, so the altered token still
    // verifies.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().is_null())
            claims.erase(it.key());
        else
            claims[it.key()] = it.value();
    }
    return signRs256({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", d->kid}}, claims);
}

// Callers hold the mutex, as the signature is added to the recorded secrets. The signed text has
// the form PUT|file_1|expiry, and checkPresigned must build it in the same order or no address
// will be accepted.
std::string FakeCloud::presign(const std::string& method, const std::string& fileId) {
    const long long expires = nowSeconds() + d->presignLifetime;
    const std::string msg = method + "|" + fileId + "|" + std::to_string(expires);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), d->hmacSecret.data(), int(d->hmacSecret.size()),
         reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, &n);
    const std::string signature = hex(std::string(reinterpret_cast<char*>(mac), n));
    d->secrets.push_back(signature);
    return baseUrl() + "/files/" + fileId + "?X-Method=" + method + "&X-Expires=" + std::to_string(expires) +
           "&X-Signature=" + signature;
}

void FakeCloud::setVolumeOutputs(std::vector<Output> outputs) {
    std::lock_guard lock(d->mutex);
    d->volumeOutputs = std::move(outputs);
}

void FakeCloud::setJobOutputs(std::vector<Output> outputs) {
    std::lock_guard lock(d->mutex);
    d->jobOutputs = std::move(outputs);
}

void FakeCloud::resetOutputs() {
    std::lock_guard lock(d->mutex);
    d->volumeOutputs.reset();
    d->jobOutputs.reset();
}

// Reads the files into memory without the lock and hands them over through the setters. A missing
// subfolder leaves the current outputs of that kind alone, while an empty one sets an empty list.
void FakeCloud::loadOutputsDir(const std::string& dir) {
    auto load = [&](const std::string& kind) {
        std::vector<Output> list;
        const std::filesystem::path folder = std::filesystem::path(dir) / kind;
        if (!std::filesystem::is_directory(folder))
            return list;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(e.path());
        // The directory iterator has no defined order; sorting makes the outputs come in the same
        // order on every run.
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            // volume/report.pdf gives key and format "report" and type ".pdf". The dot stays in
            // the type, because names are later built as key plus type.
            const std::string key = path.stem().string();
            list.push_back({key, key, path.extension().string(), all.str()});
        }
        return list;
    };
    if (std::filesystem::is_directory(std::filesystem::path(dir) / "volume"))
        setVolumeOutputs(load("volume"));
    if (std::filesystem::is_directory(std::filesystem::path(dir) / "job"))
        setJobOutputs(load("job"));
}

// No thread runs the jobs: the state follows from the time passed whenever someone asks. The
// result is also written into the stored object, where outputsOf reads it.
json FakeCloud::objectState(json& object) {
    const auto started = d->createdAt[object["id"].get<std::string>()];
    if (Clock::now() - started < d->runDuration)
        object["state"] = "RUNNING";
    else
        object["state"] = object.value("fails", false) ? "FAILED" : "FINISHED";
    return object;
}

// Answers one call by its root field. An ordered failure is checked first, so it works for any
// name and the call has no effect on the stored data.
json FakeCloud::graphql(const std::string& field, const json& vars, const std::string& query) {
    // Called with the mutex held.
    auto fail = d->failures.find(field);
    // With times = 2 two calls fail and the third goes through; the entry stays at 0 and is passed
    // over. With -1 the count is left alone and every call fails.
    if (fail != d->failures.end() && fail->second.times != 0) {
        if (fail->second.times > 0)
            --fail->second.times;
        return {{"data", nullptr}, {"errors", json::array({fail->second.error})}};
    }
    auto ok = [&](json value) { return json{{"data", {{field, std::move(value)}}}}; };
    auto err = [&](const std::string& type, const std::string& message) {
        return json{{"data", nullptr}, {"errors", json::array({gqlError(type, message)})}};
    };
    // Returns the reason for a refusal, or an empty string when the list can be used. An address
    // from filesCreate is not enough: the upload itself must have ended.
    auto checkSources = [&](const json& sources) -> std::string {
        if (!sources.is_array() || sources.empty())
            return "sources must be a non-empty list";
        for (const json& s : sources) {
            const std::string id = s.value("file_id", "");
            auto f = d->files.find(id);
            if (f == d->files.end() || !f->second.uploaded)
                return "file " + id + " was not uploaded";
        }
        return {};
    };
    // Lists the outputs and creates their stored files on the way. Each retrieval writes the same
    // ids again and signs fresh addresses, so a client whose address expired gets a usable one by
    // asking again.
    auto outputsOf = [&](const json& object, bool volume) {
        json list = json::array();
        if (object["state"] != "FINISHED")
            return list;
        std::vector<std::tuple<std::string, std::string, std::string>> entries; // key, format, type
        const auto& given = volume ? d->volumeOutputs : d->jobOutputs;
        if (given) {
            for (const Output& o : *given) {
                // The id joins object and key, such as job_5_sync_data, so outputs of different
                // jobs do not collide, but two outputs with the same key in one list share a file.
                const std::string fileId = object["id"].get<std::string>() + "_" + o.key;
                auto& f = d->files[fileId];
                f.name = o.key + o.type;
                f.type = o.type;
                f.data = o.data;
                // An empty path is what makes the download route serve data instead of reading
                // from disk.
                f.path.clear();
                f.uploaded = true;
                list.push_back(
                    {{"key", o.key},
                     {"format", o.format},
                     {"file",
                      {{"name", f.name}, {"type", o.type}, {"presigned_url", presign("GET", fileId)}}}});
            }
            return list;
        }
        if (volume) {
            // A volume has one output per source plus two fixed ones. A source labelled "left"
            // gives left_volume_output, one without a label counts as "cam", and equal labels end
            // up on the same stored file.
            for (const json& s : object["sources"])
                entries.emplace_back(s.value("device_label", "cam") + "_volume_output",
                                     s.value("device_label", "cam") + "_volume_output", ".pkl");
            entries.emplace_back("volume_report", "pdf", ".pdf");
            entries.emplace_back("sync_data", "pkl", ".pkl");
        } else {
            // The requested name is not always the key: RENDER_VIDEO is delivered under "mp4".
            // Names without a rule of their own come back as a .zip under the requested name.
            for (const json& o : object["outputs_requested"]) {
                const std::string name = o.get<std::string>();
                if (name == "SYNC_DATA")
                    entries.emplace_back("sync_data", "pkl", ".pkl");
                else if (name == "RENDER_VIDEO")
                    entries.emplace_back("mp4", "mp4", ".mp4");
                else
                    entries.emplace_back(name, name, ".zip");
            }
        }
        for (const auto& [key, format, type] : entries) {
            const std::string fileId = object["id"].get<std::string>() + "_" + key;
            auto& f = d->files[fileId];
            f.name = key + type;
            f.type = type;
            f.data = "loopback output " + key;
            f.uploaded = true;
            list.push_back(
                {{"key", key},
                 {"format", format},
                 {"file", {{"name", f.name}, {"type", type}, {"presigned_url", presign("GET", fileId)}}}});
        }
        return list;
    };
    auto expands = [&](const std::string& what) {
        // The conditional yields a copy, whose life the reference extends, so a missing "expand"
        // gives a null value and not a dangling one.
        const json& e = vars.contains("expand") ? vars["expand"] : json();
        if (!e.is_array())
            return false;
        for (const json& x : e)
            if (x.is_string() && x.get<std::string>() == what)
                return true;
        return false;
    };

    if (field == "client")
        return ok({{"id", "client_loopback_1"}});
    // Answers an introspection query, from which a client learns the model names as enum values.
    if (field == "__type") {
        json values = json::array();
        for (const json& n : d->models)
            values.push_back({{"name", n}});
        return ok({{"name", "ZorozModelOptionsInput"}, {"enumValues", values}});
    }
    if (field == "rigsList") {
        json items = json::array();
        for (const json& n : d->rigs)
            items.push_back({{"name", n}});
        return ok({{"items", items}});
    }
    if (field == "filesCreate") {
        const std::string type = vars.value("file_type", "");
        const std::string name = vars.value("name", "");
        if (type.empty() || name.empty())
            return err("ValidationError", "file_type and name are required");
        // The entry is made before any content exists, because the upload route refuses ids it
        // does not know. Until the upload ends it is not accepted as a source.
        const std::string id = d->newId("file");
        {
            Impl::StoredFile f;
            f.name = name;
            f.type = type;
            d->files[id] = f;
        }
        ++d->counts.files;
        return ok({{"id", id}, {"presigned_url", presign("PUT", id)}});
    }
    if (field == "takesCreateMulticam") {
        const std::string problem = checkSources(vars.value("sources", json()));
        if (!problem.empty())
            return err("ValidationError", problem);
        const std::string id = d->newId("take");
        d->takes[id] = {{"id", id}, {"name", vars.value("name", "")}, {"created", isoNow()}};
        ++d->counts.takes;
        return ok(d->takes[id]);
    }
    if (field == "jobsCreateMulticam") {
        const std::string takeId = vars.value("take_id", "");
        if (!d->takes.count(takeId))
            return err("NotFoundError", "take " + takeId + " not found");
        const std::string id = d->newId("job");
        // The flags and the requested outputs are kept with the job for later retrievals. The
        // answer carries only the id and the creation time, so these inner fields do not leak into
        // it.
        d->jobs[id] = {{"id", id},
                       {"created", isoNow()},
                       {"take_id", takeId},
                       {"fails", d->jobsFail},
                       {"outputs_requested", vars.value("outputs", json::array())}};
        d->createdAt[id] = Clock::now();
        ++d->counts.jobs;
        return ok({{"id", id}, {"created", d->jobs[id]["created"]}});
    }
    if (field == "volumesCreateHumanVolume") {
        const std::string problem = checkSources(vars.value("sources", json()));
        if (!problem.empty())
            return err("ValidationError", problem);
        const std::string id = d->newId("volume");
        // Reading vars["sources"] from a constant object requires the key to exist; checkSources
        // has already turned away a call without it.
        d->volumes[id] = {
            {"id", id}, {"created", isoNow()}, {"fails", d->jobsFail}, {"sources", vars["sources"]}};
        d->createdAt[id] = Clock::now();
        ++d->counts.volumes;
        return ok({{"id", id}, {"created", d->volumes[id]["created"]}});
    }
    if (field == "jobsRetrieve" || field == "volumesRetrieveHumanVolume") {
        const bool volume = field != "jobsRetrieve";
        auto& store = volume ? d->volumes : d->jobs;
        auto it = store.find(vars.value("id", ""));
        if (it == store.end())
            return err("NotFoundError", "not found");
        // The state is brought up to date first, since both the answer and outputsOf read it from
        // the stored object.
        objectState(it->second);
        json answer = {
            {"id", it->second["id"]}, {"state", it->second["state"]}, {"created", it->second["created"]}};
        // The key is always present. It holds entries only if the call asked to expand "outputs"
        // and the run has finished.
        answer["outputs"] = expands("outputs") ? outputsOf(it->second, volume) : json::array();
        return ok(answer);
    }
    (void)query;
    return err("ValidationError", "unknown field " + field);
}

void FakeCloud::routes() {
    httplib::Server& s = *m_server;

    // Runs before every route, so a fault also hits requests that would have been refused or not
    // found. Returning Unhandled passes the request on to its route.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(d->mutex);
        for (auto it = d->faults.begin(); it != d->faults.end(); ++it) {
            // The path has to begin with the prefix, so "/files/" covers every file and an empty
            // prefix covers every request.
            if (req.path.rfind(it->pathPrefix, 0) != 0 || it->times == 0)
                continue;
            // The fault is copied and counted down before any waiting. The wait gives up the
            // mutex, and a change to the list meanwhile would leave the iterator invalid.
            const Fault f = *it;
            if (it->times > 0)
                --it->times;
            if (f.kind == Fault::Stall) {
                ++d->counts.stalled;
                // The condition looks for any stall fault, even one whose count is used up. A
                // request stalled by a fault with times = 1 therefore stays until releaseStalls,
                // clearing plus a wake-up, or stop().
                d->stallCv.wait(lock, [&] {
                    return d->stopping || std::none_of(d->faults.begin(), d->faults.end(),
                                                       [](const Fault& x) { return x.kind == Fault::Stall; });
                });
                --d->counts.stalled;
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (f.kind == Fault::HttpStatus) {
                // The request ends here without reaching its route, so the route's counter does
                // not move.
                sendJson(res, {{"error", "injected failure"}}, f.status);
                return httplib::Server::HandlerResponse::Handled;
            }
            // Drop: promise a body, send a little of it and close the connection.
            res.set_content_provider(1024, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The header promises 1024 bytes and only 7 are sent.
                                         // Returning false aborts the transfer, which the client
                                         // sees as a broken body and not as a short file.
                                         if (offset == 0)
                                             sink.write("partial", 7);
                                         return false;
                                     });
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string redirect = req.get_param_value("redirect_uri");
        const bool loopbackRedirect =
            redirect.rfind("http://localhost:", 0) == 0 || redirect.rfind("http://127.0.0.1:", 0) == 0;
        // The challenge must be 43 characters long, the base64url length of a SHA-256 hash. The
        // redirect may name any port, since a desktop client listens on whichever is free.
        if (req.get_param_value("client_id") != m_options.clientId || !loopbackRedirect ||
            req.get_param_value("response_type") != "code" ||
            req.get_param_value("code_challenge_method") != "S256" ||
            req.get_param_value("code_challenge").size() != 43 ||
            req.get_param_value("audience") != m_options.audience) {
            res.status = 400;
            res.set_content("invalid authorization request", "text/plain");
            return;
        }
        std::lock_guard lock(d->mutex);
        const std::string code = randomText(24);
        d->codes[code] = {req.get_param_value("code_challenge"), redirect, m_options.clientId};
        d->secrets.push_back(code);
        d->secrets.push_back(req.get_param_value("code_challenge"));
        ++d->counts.authorizations;
        res.set_redirect(redirect + "?code=" + code);
    });

    // Exchanges a code or a refresh token for an access token and an id token. The mutex is held
    // throughout, so two requests cannot both use the same code.
    s.Post("/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(d->mutex);
        const std::string grant = req.get_param_value("grant_type");
        auto refuse = [&](const std::string& why) {
            sendJson(res, {{"error", "invalid_grant"}, {"error_description", why}}, 403);
        };
        if (req.get_param_value("client_id") != m_options.clientId)
            return refuse("unknown client");
        bool newRefresh = false;
        if (grant == "authorization_code") {
            auto it = d->codes.find(req.get_param_value("code"));
            if (it == d->codes.end())
                return refuse("unknown or used code");
            // Copied because the erase below destroys the entry. The code is gone even when a
            // later check fails, so the client has to start again at /authorize.
            const auto grantData = it->second;
            d->codes.erase(it); // a code is good for one exchange
            if (grantData.redirectUri != req.get_param_value("redirect_uri"))
                return refuse("redirect_uri differs from the authorization request");
            d->secrets.push_back(req.get_param_value("code_verifier"));
            // The PKCE check: the verifier, hashed and encoded, must equal the challenge sent with
            // the authorization request.
            if (b64url(sha256(req.get_param_value("code_verifier"))) != grantData.challenge)
                return refuse("code_verifier does not match the challenge");
            ++d->counts.codeExchanges;
            newRefresh = true;
        } else if (grant == "refresh_token") {
            // A refresh token stays valid after use, and the answer to a refresh contains no new
            // one, so the client has to keep the one it has.
            if (!d->refreshTokens.count(req.get_param_value("refresh_token")))
                return refuse("unknown refresh token");
            ++d->counts.refreshes;
        } else {
            return sendJson(res, {{"error", "unsupported_grant_type"}}, 400);
        }
        // Comes after the grant has been checked and counted, so an empty answer still uses up the
        // code.
        if (d->emptyTokenAnswer)
            return sendJson(res, {{"token_type", "Bearer"}});
        const long long now = nowSeconds();
        json access = {{"iss", issuer()},
                       {"sub", "loopback|user-1"},
                       {"aud", json::array({m_options.audience, issuer() + "userinfo"})},
                       {"iat", now},
                       {"exp", now + d->accessLifetime},
                       {"jti", randomText(12)},
                       {"vorn_product_name", d->productName}};
        if (!d->permissions.is_null())
            access["permissions"] = d->permissions;
        const std::string accessToken =
            signRs256({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", d->kid}}, access);
        // Remembering the token with its expiry lets the bearer check be a plain lookup, without
        // decoding or verifying anything. A token made through signRs256 alone is not accepted.
        d->accessTokens[accessToken] = now + d->accessLifetime;
        json answer = {{"access_token", accessToken},
                       {"token_type", "Bearer"},
                       {"expires_in", d->accessLifetime},
                       {"scope", "openid profile offline_access"}};
        const json idClaims = {{"iss", issuer()}, {"sub", "loopback|user-1"},   {"aud", m_options.clientId},
                               {"iat", now},      {"exp", now + d->idLifetime}, {"name", d->userName}};
        answer["id_token"] = signRs256({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", d->kid}}, idClaims);
        d->secrets.push_back(accessToken);
        d->secrets.push_back(answer["id_token"].get<std::string>());
        if (newRefresh) {
            const std::string rt = randomText(32);
            d->secrets.push_back(rt);
            d->refreshTokens.insert(rt);
            answer["refresh_token"] = rt;
        }
        sendJson(res, answer);
    });

    s.Get("/.well-known/jwks.json",
          [this](const httplib::Request&, httplib::Response& res) { sendJson(res, jwks()); });

    s.Get("/v2/logout", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(d->mutex);
        ++d->counts.logouts;
        res.set_content("Signed out.", "text/plain");
    });

    // The routes capture this by copy, because the local variable is gone by the time requests
    // arrive.
    auto bearerOk = [this](const httplib::Request& req) {
        // Called with the mutex held.
        const std::string auth = req.get_header_value("Authorization");
        // The debug key is compared with the whole header value, without the "Bearer " prefix. An
        // empty key in the options turns this way in off, so a missing header does not match it.
        if (!m_options.debugKey.empty() && auth == m_options.debugKey)
            return true;
        if (auth.rfind("Bearer ", 0) != 0)
            return false;
        auto it = d->accessTokens.find(auth.substr(7));
        return it != d->accessTokens.end() && it->second > nowSeconds();
    };

    s.Get(R"(/v1/product/([^/]+))", [this, bearerOk](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(d->mutex);
        // Counted before the token is checked, so refused lookups are included.
        ++d->counts.billing;
        if (!bearerOk(req))
            return sendJson(res, {{"detail", "Not authenticated"}}, 401);
        auto it = d->products.find(req.matches[1]);
        if (it == d->products.end())
            return sendJson(res, {{"detail", "Product not found"}}, 404);
        sendJson(res, it->second);
    });

    s.Post("/ugc/graphql", [this, bearerOk](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(d->mutex);
        if (!bearerOk(req))
            return sendJson(res,
                            {{"data", nullptr},
                             {"errors", json::array({gqlError("UnauthorizedException", "Unauthorized")})}},
                            401);
        // Parsing without exceptions turns broken JSON into a discarded value. That is not an
        // object, so it gets the same 400 answer as a missing query.
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("query") || !body["query"].is_string())
            return sendJson(res, {{"errors", json::array({gqlError("BadRequest", "query is required")})}},
                            400);
        const json vars =
            body.contains("variables") && body["variables"].is_object() ? body["variables"] : json::object();
        const std::string query = body["query"];
        const std::string field = rootField(query);
        // Erasing the name claims the hold for this call alone. The round is noted before waiting,
        // and the wait frees the mutex, so other requests go on. When it ends the caller gets an
        // error and graphql is not run, so nothing was created.
        if (d->holds.erase(field)) {
            ++d->counts.held;
            const int round = d->dropRound;
            d->stallCv.wait(lock, [&] { return d->stopping || d->dropRound != round; });
            --d->counts.held;
            return sendJson(
                res, {{"data", nullptr},
                      {"errors", json::array({gqlError("ServiceUnavailable", "the call was dropped")})}});
        }
        sendJson(res, graphql(field, vars, query));
    });

    // Signs the method, id and expiry of the request again and compares the result with the
    // signature sent. Changing any of the three breaks the match, so an upload address cannot be
    // used to download.
    auto checkPresigned = [this](const httplib::Request& req, const std::string& method) -> std::string {
        const std::string id = req.matches[1];
        const std::string expires = req.get_param_value("X-Expires");
        if (req.get_param_value("X-Method") != method || expires.empty())
            return "signature does not match";
        const std::string msg = method + "|" + id + "|" + expires;
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        HMAC(EVP_sha256(), d->hmacSecret.data(), int(d->hmacSecret.size()),
             reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, &n);
        if (hex(std::string(reinterpret_cast<char*>(mac), n)) != req.get_param_value("X-Signature"))
            return "signature does not match";
        // The expiry is read as a number only after the signature matched, so it is text that
        // presign wrote. An address still works in the very second it expires.
        if (std::stoll(expires) < nowSeconds())
            return "request has expired";
        return {};
    };

    // The body is streamed to disk as it arrives (uploads may be many gigabytes), outside the lock, so
    // that parallel uploads and API calls go on meanwhile.
    s.Put(R"(/files/([^/]+))", [this, checkPresigned](const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& reader) {
        const std::string id = req.matches[1];
        std::string problem;
        {
            std::lock_guard lock(d->mutex);
            problem = checkPresigned(req, "PUT");
            if (problem.empty() && !d->files.count(id))
                problem = "no such file";
        }
        if (!problem.empty()) {
            res.status = 403;
            res.set_content("<Error><Code>AccessDenied</Code><Message>" + problem + "</Message></Error>",
                            "application/xml");
            return;
        }
        const bool keep = m_options.keepUploads;
        const std::string path = keep ? d->uploadDir + "/" + id : std::string();
        // The content grows under a separate name and gets its final one when complete, so a
        // broken upload leaves an earlier file with the same id untouched.
        const std::string part = path + ".part";
        std::ofstream out;
        if (keep)
            out.open(part, std::ios::binary | std::ios::trunc);
        long long size = 0;
        const int pause = m_options.uploadPauseMs;
        // The reader is not started if the file could not be opened. The pause applies to each
        // chunk, so its total grows with the size of the upload, and returning false after a
        // failed write stops the transfer.
        const bool ok = (!keep || out.is_open()) && reader([&](const char* data, size_t n) {
                            if (pause > 0)
                                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                            size += static_cast<long long>(n);
                            if (keep)
                                out.write(data, static_cast<std::streamsize>(n));
                            return !keep || bool(out);
                        });
        if (keep)
            out.close();
        // The stream is closed before it is tested, because buffered data may fail to reach the
        // disk only then.
        if (!ok || (keep && !out)) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            res.status = 400;
            return;
        }
        if (keep)
            std::filesystem::rename(part, path);
        // The entry is updated after the rename, so a download never sees it marked as uploaded
        // while its file is missing. A repeated upload replaces path and size.
        std::lock_guard lock(d->mutex);
        auto& f = d->files[id];
        f.path = path;
        f.size = size;
        f.data.clear();
        f.uploaded = true;
        ++d->counts.uploads;
        res.status = 200;
    });

    s.Get(R"(/files/([^/]+))", [this, checkPresigned](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(d->mutex);
        const std::string problem = checkPresigned(req, "GET");
        auto it = d->files.find(req.matches[1]);
        // A file that is unknown or not yet uploaded gets the same 403 as a bad signature, only
        // with an empty message.
        if (!problem.empty() || it == d->files.end() || !it->second.uploaded) {
            res.status = 403;
            res.set_content("<Error><Code>AccessDenied</Code><Message>" + problem + "</Message></Error>",
                            "application/xml");
            return;
        }
        ++d->counts.downloads;
        // Without a path the content comes from memory: an output made by the server, or nothing
        // for an upload that was not kept.
        if (it->second.path.empty()) {
            res.set_content(it->second.data, "application/octet-stream");
        } else {
            std::ifstream in(it->second.path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            res.set_content(all.str(), "application/octet-stream");
        }
    });
}

} // namespace fakecloud
