/*
 * Talks to the cloud's GraphQL API. Each API method supplies a fixed document and its variables to
 * field(), which has execute() post them and then picks the one named field out of the answer's
 * data. Errors listed by the API become VornUgcQueryError; other failed exchanges become
 * VornUgcTransportError, with status 0 if no answer arrived. The key can be replaced while
 * requests run on other threads, because it is read and swapped under a mutex.
 */
#include "VornUgc.h"

#include "CloudHttp.h"

namespace vorn::cloud {
namespace {

using json = nlohmann::json;

const char* kOutputFields = "outputs { key format file { name type presigned_url } }";

// The operation and field names are pasted into the text, so they must be valid GraphQL names; the
// id and expand values travel separately as variables.
std::string retrieveDocument(const char* op, const char* fieldName) {
    return std::string("query ") + op + "($id: ID!, $expand: [String!]) {\n  " + fieldName +
           "(id: $id, expand: $expand) { id state created " + kOutputFields + " }\n}";
}

// Only the first error is used. An errorType of "Denied" with the message "No access" gives
// "Denied: No access"; without a type the message stands alone.
std::string firstMessage(const json& errors) {
    if (errors.is_array() && !errors.empty() && errors[0].is_object()) {
        const json& e = errors[0];
        const std::string type = e.contains("errorType") && e["errorType"].is_string() ? e["errorType"] : "";
        const std::string msg = e.contains("message") && e["message"].is_string() ? e["message"] : "";
        return type.empty() ? msg : type + ": " + msg;
    }
    return "the API answered with errors";
}

} // namespace

// The base class is initialised first, so the message is taken from the errors before they are
// moved into the member.
VornUgcQueryError::VornUgcQueryError(json errors)
    : std::runtime_error(firstMessage(errors))
    , m_errors(std::move(errors)) {}

// A marker for having no key: execute() compares against it and then leaves out the Authorization
// header. Being static, it can be returned by reference.
const std::string& VornUgc::noKey() {
    static const std::string k(12, ' ');
    return k;
}

VornUgc::VornUgc(std::string apiKey, std::string endpointUrl)
    : m_key(std::make_shared<const std::string>(std::move(apiKey)))
    , m_endpoint(std::move(endpointUrl)) {}

// The new string is built before locking, so the lock covers little more than the pointer swap. A
// request that has already copied the old key goes on with it.
void VornUgc::setApiKey(std::string key) {
    auto next = std::make_shared<const std::string>(std::move(key));
    std::lock_guard lock(m_keyMutex);
    m_key = std::move(next);
}

std::string VornUgc::apiKey() const {
    std::lock_guard lock(m_keyMutex);
    return *m_key;
}

// Takes effect from the next request, since execute() builds its client from these values each
// time.
void VornUgc::setTimeouts(int connectSeconds, int readSeconds) {
    m_connectSeconds = connectSeconds;
    m_readSeconds = readSeconds;
}

json VornUgc::execute(const std::string& document, const json& variables) const {
    const HttpTarget target = parseHttpUrl(m_endpoint);
    // A client of its own for each call means that simultaneous calls share no connection state.
    auto client = makeHttpClient(target, {m_connectSeconds, m_readSeconds, m_readSeconds});
    httplib::Headers headers{{"Accept", "application/json"}};
    const std::string key = apiKey();
    if (key != noKey())
        headers.emplace("Authorization", key);
    // Null variables are sent as an empty object, which is what rigs_list() relies on. dump()
    // throws if a string is not valid UTF-8.
    const json body = {{"query", document}, {"variables", variables.is_null() ? json::object() : variables}};
    const httplib::Result res = client->Post(target.path, headers, body.dump(), "application/json");
    if (!res)
        throw VornUgcTransportError(describeHttpFailure(*client, res.error(), target), 0);
    // With exceptions turned off, a body that is not JSON gives a discarded value. It fails the
    // is_object() tests, so an HTML page with status 502 ends as a transport error with 502.
    const json answer = json::parse(res->body, nullptr, false);
    // Tested before the status so that the API's own explanation wins: a 400 answer that lists
    // errors raises the query error, not a bare HTTP failure.
    if (answer.is_object() && answer.contains("errors") && answer["errors"].is_array() &&
        !answer["errors"].empty())
        throw VornUgcQueryError(answer["errors"]);
    if (res->status < 200 || res->status >= 300)
        throw VornUgcTransportError(
            "The API at " + target.host + " answered HTTP " + std::to_string(res->status), res->status);
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object())
        throw VornUgcTransportError("The API at " + target.host + " gave an answer without data",
                                    res->status);
    return answer["data"];
}

// A field that is present but null is treated like a missing one. The error carries 200 because
// the exchange itself succeeded, and a status of 0 would make the upload worker report a
// connection failure.
json VornUgc::field(const std::string& document, const std::string& name, const json& variables) const {
    const json data = execute(document, variables);
    if (!data.contains(name) || data[name].is_null())
        throw VornUgcTransportError("The API answer lacks " + name, 200);
    return data[name];
}

json VornUgc::client_retrieve() const {
    return field("query ClientRetrieve {\n  client { id }\n}", "client", json::object());
}

// The result holds the id and presigned_url that the uploader reads. As in the other methods, the
// variable keys must match the $ names in the document.
json VornUgc::files_create(const std::string& fileType, const std::string& name) const {
    return field("mutation FilesCreate($file_type: String!, $name: String!) {\n"
                 "  filesCreate(file_type: $file_type, name: $name) { id presigned_url }\n}",
                 "filesCreate", {{"file_type", fileType}, {"name", name}});
}

// The types without an exclamation mark, here metadata and sync_method, accept null, so a caller
// may pass null JSON for them.
json VornUgc::takes_create_multicam(const json& sources, const std::string& name, const json& metadata,
                                    const std::string& volumeId, const json& syncMethod) const {
    return field("mutation TakesCreateMulticam($sources: [SourceIn!]!, $name: String!, $metadata: JSON,"
                 " $volume_id: ID!, $sync_method: SyncMethodInput) {\n"
                 "  takesCreateMulticam(sources: $sources, name: $name, metadata: $metadata,"
                 " volume_id: $volume_id, sync_method: $sync_method) { id }\n}",
                 "takesCreateMulticam",
                 {{"sources", sources},
                  {"name", name},
                  {"metadata", metadata},
                  {"volume_id", volumeId},
                  {"sync_method", syncMethod}});
}

// Only the take, the number of actors and the name are required. The rig is a JSON parameter,
// although its type is String, so that it can also be null.
json VornUgc::jobs_create_multicam(const std::string& takeId, int numberOfActors, const std::string& name,
                                   const json& options, const json& rig, const json& metadata,
                                   const json& clipWindow, const json& outputs) const {
    return field("mutation JobsCreateMulticam($take_id: ID!, $number_of_actors: Int!, $name: String!,"
                 " $options: JobOptions, $rig: String, $metadata: JSON, $clip_window: ClipWindow,"
                 " $outputs: [String!]) {\n"
                 "  jobsCreateMulticam(take_id: $take_id, number_of_actors: $number_of_actors, name: $name,"
                 " options: $options, rig: $rig, metadata: $metadata, clip_window: $clip_window,"
                 " outputs: $outputs) { id created }\n}",
                 "jobsCreateMulticam",
                 {{"take_id", takeId},
                  {"number_of_actors", numberOfActors},
                  {"name", name},
                  {"options", options},
                  {"rig", rig},
                  {"metadata", metadata},
                  {"clip_window", clipWindow},
                  {"outputs", outputs}});
}

// Gives the job's state together with its outputs, in the same shape that
// volumes_retrieve_human_volume() returns.
json VornUgc::jobs_retrieve(const std::string& id, const json& expand) const {
    return field(retrieveDocument("JobsRetrieve", "jobsRetrieve"), "jobsRetrieve",
                 {{"id", id}, {"expand", expand}});
}

// The area type is a GraphQL enum but travels as a plain string, since JSON variables have no enum
// type; the server refuses a name it does not know.
json VornUgc::volumes_create_human_volume(const json& metadata, const json& sources, const std::string& name,
                                          double humanHeight, const std::string& areaType,
                                          const json& syncMethod, const json& clipWindow) const {
    return field("mutation VolumesCreateHumanVolume($metadata: JSON, $sources: [SourceIn!]!, $name: String!,"
                 " $human_height: Float!, $area_type: AreaType!, $sync_method: SyncMethodInput,"
                 " $clip_window: ClipWindow) {\n"
                 "  volumesCreateHumanVolume(metadata: $metadata, sources: $sources, name: $name,"
                 " human_height: $human_height, area_type: $area_type, sync_method: $sync_method,"
                 " clip_window: $clip_window) { id created }\n}",
                 "volumesCreateHumanVolume",
                 {{"metadata", metadata},
                  {"sources", sources},
                  {"name", name},
                  {"human_height", humanHeight},
                  {"area_type", areaType},
                  {"sync_method", syncMethod},
                  {"clip_window", clipWindow}});
}

json VornUgc::volumes_retrieve_human_volume(const std::string& id, const json& expand) const {
    return field(retrieveDocument("VolumesRetrieveHumanVolume", "volumesRetrieveHumanVolume"),
                 "volumesRetrieveHumanVolume", {{"id", id}, {"expand", expand}});
}

// Returns the object that holds "items", not the list itself.
json VornUgc::rigs_list() const {
    return field("query RigsList {\n  rigsList { items { name } }\n}", "rigsList", {});
}

} // namespace vorn::cloud
