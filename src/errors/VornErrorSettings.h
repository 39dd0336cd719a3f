#pragma once
// The error library's settings: the service name that the generic message names and the two
// addresses that suggestions point users to.

#include <filesystem>
#include <string>
#include <vector>

namespace vorn::errors {

struct VornErrorSettings {
    std::string service = "Vornia";
    std::string support_email = "support@vornia.app";
    std::string api_schema_url = "https://docs.vornia.app/api/schema";

    // What was ignored while reading (an unreadable ".env", a line without '=', a value that is not
    // UTF-8), one sentence each; the library has no logger, so the caller logs these.
    std::vector<std::string> problems;

    // Reads the settings now: an environment variable of the setting's name (matched without regard
    // to case) wins over a KEY=VALUE line of the ".env" file in `folder`, which wins over the default.
    // An empty value counts as not set.
    static VornErrorSettings load(const std::filesystem::path& folder);
    static VornErrorSettings load(); // ".env" of the working folder

    // The settings of this process, read once on first use.
    static const VornErrorSettings& get();
};

} // namespace vorn::errors
