#pragma once
// INI files with the semantics our settings files are written for: section names keep their case, keys
// are lower-cased, entries of the section DEFAULT appear in every section, values may refer to other
// entries of their section as %(name)s ("%%" is a literal "%"), and indented lines continue a value.

#include "FileLimits.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::formats {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    static constexpr const char* DefaultSection = "DEFAULT";

    // Both throw IniError naming the line (and the file) of the first fault.
    static IniFile parse(std::string_view text);
    static IniFile load(const std::string& path, FileKind kind);

    // Sections in file order, without DEFAULT.
    std::vector<std::string> sections() const;
    bool hasSection(const std::string& section) const;
    // The section's own keys in file order, then the DEFAULT keys it does not override.
    std::vector<std::string> keys(const std::string& section) const;
    // The value as written (continuation lines joined by "\n"); nullopt when absent.
    std::optional<std::string> raw(const std::string& section, const std::string& key) const;
    // The value with its references resolved; throws IniError for a missing, malformed or circular one.
    std::string get(const std::string& section, const std::string& key) const;

private:
    struct Section {
        std::vector<std::string> order;
        std::map<std::string, std::string> values;
    };
    std::string interpolate(const std::string& section, const std::string& key, const std::string& value,
                            int depth) const;
    const Section* find(const std::string& section) const;

    std::vector<std::string> m_order;
    std::map<std::string, Section> m_sections;
    Section m_defaults;
};

} // namespace vorn::formats
