/*
 * Fills the three text settings of VornErrorSettings from the process environment and a ".env"
 * file. Each source is first turned into a map from lower-cased name to value; loadFrom then
 * takes, for each key in kKeys, the first usable value and otherwise leaves the struct's default.
 * Bad input does not stop the reading: it adds a sentence to problems and the next source or line
 * is tried. The load functions read afresh on each call, while get() keeps one result for the
 * process.
 */
#include "VornErrorSettings.h"

#include "Utf8.h"

#include "FileIo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

extern char** environ;

namespace vorn::errors {

namespace {

// Ties a setting's outside name to the struct member it fills, so that loadFrom can assign through
// the member pointer without a branch for each setting.
struct Key {
    const char* name;
    std::string VornErrorSettings::*field;
};

// Names must be in lower case, because both maps are keyed by lower-cased names. A new row is
// enough for both sources to supply the setting, but the array size has to grow with it.
const std::array<Key, 3> kKeys{{
    {"service", &VornErrorSettings::service},
    {"support_email", &VornErrorSettings::support_email},
    {"api_schema_url", &VornErrorSettings::api_schema_url},
}};

// Changes ASCII letters only, whatever the locale: 'S' (83) becomes 's' (115), and the bytes of
// multi-byte UTF-8 characters stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The result is a view into the caller's text and must not outlive it. For "  a b\r", first is 2
// and last is 4, which gives the three characters "a b".
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Environment variables of our keys, by lower-cased name. An exact lower-case name wins over other
// spellings, so that "service" beats "SERVICE" when both are set.
std::map<std::string, std::string> environmentValues() {
    std::map<std::string, std::string> exact, other;
    for (char** env = environ; env && *env; ++env) {
        std::string_view entry(*env);
        // The first '=' ends the name, so "service=a=b" yields the value "a=b".
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        const auto name = entry.substr(0, eq);
        const auto key = lower(name);
        for (const auto& k : kKeys) {
            // emplace keeps the value already there, so of "Service" and "SERVICE" the one earlier
            // in the environment counts.
            if (key == k.name)
                (name == k.name ? exact : other).emplace(key, std::string(entry.substr(eq + 1)));
        }
    }
    for (auto& [key, value] : other)
        exact.emplace(key, value); // does not replace an exact match
    return exact;
}

// KEY=VALUE lines as dotenv files have them: blank lines and '#' comments skipped, an optional
// "export " prefix, values optionally in single or double quotes, an unquoted value ending at " #".
std::map<std::string, std::string> dotEnvValues(const std::filesystem::path& file,
                                                std::vector<std::string>& problems) {
    std::map<std::string, std::string> values;
    std::error_code ec;
    // With the error_code overload a failed lookup returns false instead of throwing, so such a
    // file is treated as missing and, like a missing one, is not reported.
    if (!std::filesystem::exists(file, ec))
        return values;
    const std::string shown = file.string();
    if (!std::filesystem::is_regular_file(file, ec)) {
        problems.push_back("'" + shown + "' is not a regular file and was ignored");
        return values;
    }
    std::string text;
    try {
        text = vorn::formats::readWholeFile(shown, vorn::formats::FileKind::EnvFile);
    } catch (const vorn::formats::FileError& e) {
        problems.push_back("'" + shown + "' could not be read and was ignored (" + e.what() + ")");
        return values;
    }
    // A UTF-8 byte order mark would otherwise become part of the first key, which would then match
    // no setting.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);

    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // This also removes the '\r' that getline leaves on lines ending in "\r\n".
        std::string_view l = trim(line);
        if (l.empty() || l.front() == '#')
            continue;
        if (l.rfind("export ", 0) == 0)
            l = trim(l.substr(7));
        const auto eq = l.find('=');
        if (eq == std::string_view::npos || trim(l.substr(0, eq)).empty()) {
            problems.push_back("'" + shown + "' line " + std::to_string(lineNo) +
                               " is not KEY=VALUE and was ignored");
            continue;
        }
        const auto key = lower(trim(l.substr(0, eq)));
        std::string_view value = trim(l.substr(eq + 1));
        // The value ends at the next quote of the same kind and the rest of the line is dropped,
        // so "a # b" in quotes keeps its '#'. Backslash escapes are not interpreted.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const auto close = value.find(value.front(), 1);
            if (close == std::string_view::npos) {
                problems.push_back("'" + shown + "' line " + std::to_string(lineNo) +
                                   " has an unclosed quote and was ignored");
                continue;
            }
            value = value.substr(1, close - 1);
        } else if (const auto hash = value.find(" #"); hash != std::string_view::npos) {
            value = trim(value.substr(0, hash));
        }
        values.insert_or_assign(key, std::string(value)); // a later line wins, as in dotenv
    }
    return values;
}

// `folder` is null when the working folder is unknown: then only the environment counts.
VornErrorSettings loadFrom(const std::filesystem::path* folder) {
    VornErrorSettings s;
    const auto env = environmentValues();
    const auto file =
        folder ? dotEnvValues(*folder / ".env", s.problems) : std::map<std::string, std::string>{};
    for (const auto& k : kKeys) {
        // The environment comes first, and the break below keeps the file from overriding it. An
        // empty or non-UTF-8 value only moves on to the next source, so the file can still supply
        // the setting.
        for (const auto* source : {&env, &file}) {
            const auto it = source->find(k.name);
            if (it == source->end() || it->second.empty())
                continue;
            if (!utf8::isValid(it->second)) {
                s.problems.push_back(std::string("the value of '") + k.name + "' from " +
                                     (source == &env ? "the environment" : "'.env'") +
                                     " is not UTF-8 and was ignored");
                continue;
            }
            s.*(k.field) = it->second;
            break;
        }
    }
    return s;
}

} // namespace

VornErrorSettings VornErrorSettings::load(const std::filesystem::path& folder) {
    return loadFrom(&folder);
}

VornErrorSettings VornErrorSettings::load() {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) {
        // The working folder may have been removed under us; the environment still counts.
        VornErrorSettings s = loadFrom(nullptr);
        s.problems.push_back("the working folder could not be determined, so no '.env' was read");
        return s;
    }
    return loadFrom(&cwd);
}

const VornErrorSettings& VornErrorSettings::get() {
    // Later changes to the environment or the ".env" file are not seen through get(). If load()
    // throws, the static stays uninitialized and the next call tries again.
    static const VornErrorSettings settings = load();
    return settings;
}

} // namespace vorn::errors
