#pragma once
// Our client of the cloud GraphQL API. Every call sends a fixed document and its values as variables,
// so no value ever becomes part of the query text. The key may be replaced at any time from another
// thread; a call reads it once, whole.

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vorn::cloud {

// The API answered with errors: `errors` is the answer's list of maps (errorType, message, errorInfo).
class VornUgcQueryError : public std::runtime_error {
public:
    explicit VornUgcQueryError(nlohmann::json errors);
    const nlohmann::json& errors() const { return m_errors; }

private:
    nlohmann::json m_errors;
};

// The API could not be reached or answered outside the protocol (no JSON, HTTP error without errors).
class VornUgcTransportError : public std::runtime_error {
public:
    VornUgcTransportError(const std::string& what, int status)
        : std::runtime_error(what)
        , m_status(status) {}
    int status() const { return m_status; } // 0 without an answer
private:
    int m_status;
};

class VornUgc {
public:
    // The key that stands for "no key": twelve blanks.
    static const std::string& noKey();

    VornUgc(std::string apiKey, std::string endpointUrl);

    void setApiKey(std::string key);
    std::string apiKey() const;
    const std::string& endpointUrl() const { return m_endpoint; }
    void setTimeouts(int connectSeconds, int readSeconds);

    // Runs one document with its variables and returns the answer's `data` map.
    nlohmann::json execute(const std::string& document,
                           const nlohmann::json& variables = nlohmann::json::object()) const;

    nlohmann::json client_retrieve() const;
    nlohmann::json files_create(const std::string& fileType, const std::string& name) const;
    nlohmann::json takes_create_multicam(const nlohmann::json& sources, const std::string& name,
                                         const nlohmann::json& metadata, const std::string& volumeId,
                                         const nlohmann::json& syncMethod) const;
    nlohmann::json jobs_create_multicam(const std::string& takeId, int numberOfActors,
                                        const std::string& name, const nlohmann::json& options,
                                        const nlohmann::json& rig, const nlohmann::json& metadata,
                                        const nlohmann::json& clipWindow,
                                        const nlohmann::json& outputs) const;
    nlohmann::json jobs_retrieve(const std::string& id,
                                 const nlohmann::json& expand = nlohmann::json::array()) const;
    nlohmann::json volumes_create_human_volume(const nlohmann::json& metadata, const nlohmann::json& sources,
                                               const std::string& name, double humanHeight,
                                               const std::string& areaType, const nlohmann::json& syncMethod,
                                               const nlohmann::json& clipWindow) const;
    nlohmann::json
    volumes_retrieve_human_volume(const std::string& id,
                                  const nlohmann::json& expand = nlohmann::json::array()) const;
    nlohmann::json rigs_list() const;

private:
    nlohmann::json field(const std::string& document, const std::string& name,
                         const nlohmann::json& variables) const;

    mutable std::mutex m_keyMutex;
    std::shared_ptr<const std::string> m_key;
    std::string m_endpoint;
    int m_connectSeconds = 10;
    int m_readSeconds = 60;
};

} // namespace vorn::cloud
