/*
 * Turns an exception from an API call into text for the user. A VornUgcQueryError carries the
 * server's errors as JSON; the first entry is laid out as type, suggestions and message, and later
 * entries are not read. Any other exception, or an error list without a typed first entry, yields
 * the plain what() text.
 */
#include "CloudErrorText.h"

#include "VornUgc.h"

#include <vector>

namespace vorn::cloud {
namespace {

using json = nlohmann::json;

std::string textOf(const json& v) {
    if (v.is_null())
        return {};
    // A string is taken without the quotes dump() would add. Other values become JSON text, so the
    // searches for limit messages below also work when the server sends an object.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

} // namespace

std::string cloudErrorText(const std::exception& error) {
    const auto* query = dynamic_cast<const VornUgcQueryError*>(&error);
    if (!query)
        return error.what();
    try {
        const json& errors = query->errors();
        // The emptiness test must come before errors[0], since indexing a const array past its end
        // is undefined.
        if (!errors.is_array() || errors.empty() || !errors[0].is_object() ||
            !errors[0].contains("errorType"))
            return error.what();
        const json& first = errors[0];
        const std::string type = textOf(first["errorType"]);
        const std::string message = first.contains("message") ? textOf(first["message"]) : std::string();
        const json info = first.contains("errorInfo") && first["errorInfo"].is_object() ? first["errorInfo"]
                                                                                        : json::object();
        std::vector<std::string> suggestions;
        if (info.contains("suggestions") && info["suggestions"].is_array())
            for (const json& s : info["suggestions"])
                suggestions.push_back(textOf(s));
        const json data = info.contains("data") && info["data"].is_object() ? info["data"] : json::object();
        const std::string actors = data.contains("numberOfActors") ? textOf(data["numberOfActors"]) : "";
        if (actors.find("Number of actors cannot exceed") != std::string::npos)
            suggestions.insert(suggestions.begin(), "Invalid number of actors: " + actors);
        const std::string sources = data.contains("sources") ? textOf(data["sources"]) : "";
        // Inserted at the front after the actor line, so when both limits are hit the order is
        // cameras, actors, then the server's own suggestions.
        if (sources.find("The number of sources must be less than or equal") != std::string::npos)
            suggestions.insert(suggestions.begin(), "Invalid number of cameras: " + sources);
        std::string text = "\n" + type + "\nSuggestions:\n";
        for (const std::string& s : suggestions)
            text += s + "\n";
        return text + "Message: \n" + message;
    } catch (const std::exception& e) {
        // JSON access and dump() can throw, for example on invalid UTF-8; the caller still gets a
        // text.
        return std::string("Failed to parse error message: ") + e.what();
    }
}

} // namespace vorn::cloud
