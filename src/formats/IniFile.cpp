/*
 * Turns INI text into a map of values and a list of keys for each section in one pass over the
 * lines, then answers lookups on the result. The parser carries the open section, the open key and
 * its indentation from line to line, which is how it tells a continuation from a new entry. Values
 * are stored as written; references are resolved only on a lookup through get, which takes the raw
 * value and expands it recursively. Lookups in a known section fall back to the DEFAULT entries,
 * which are kept apart from the other sections.
 */
#include "IniFile.h"

#include "FileIo.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vorn::formats {

namespace {

// The value asked for counts as level 1, so a chain of nine references still resolves and a tenth
// throws. This limit is also what ends a circular reference such as a = %(a)s.
constexpr int MaxInterpolationDepth = 10;

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A tab counts as one column, the same as a blank.
size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return n;
}

[[noreturn]] void fail(size_t lineNo, const std::string& what) {
    throw IniError("line " + std::to_string(lineNo) + ": " + what);
}

} // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    // Points into m_sections or m_defaults. Adding a section to a std::map does not move the
    // others, so the pointer stays good while parsing goes on.
    Section* current = nullptr;
    // Empty means that no value is open, so an indented line cannot be a continuation.
    std::string currentKey;
    size_t keyIndent = 0;
    size_t lineNo = 0;
    std::vector<std::string> pendingBlank; // blank lines inside a value are kept only if it continues

    size_t pos = 0;
    // A UTF-8 byte order mark would otherwise stick to the first line and hide its '['.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    // The last line may lack a newline: pos is then set to size + 1, which ends the loop. An empty
    // text makes one pass with an empty line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string stripped = trim(line);
        if (stripped.empty()) {
            if (!currentKey.empty())
                pendingBlank.emplace_back();
            continue;
        }
        // Tested before continuation lines, so an indented comment inside a value is dropped
        // without ending that value. A '#' or ';' later in a line stays part of the text.
        if (stripped[0] == '#' || stripped[0] == ';')
            continue;

        const size_t indent = indentOf(line);
        // Must come before the header and entry checks: below "k = a", an indented "[x]" or "b =
        // c" is more text for k. With one blank line between "k = a" and "  b" the value becomes
        // "a\n\nb".
        if (current && !currentKey.empty() && indent > keyIndent) {
            std::string& value = current->values[currentKey];
            for (size_t i = 0; i < pendingBlank.size(); ++i)
                value += "\n";
            pendingBlank.clear();
            value += "\n" + stripped;
            continue;
        }
        // The open value has ended, so blank lines that followed it are dropped.
        pendingBlank.clear();
        currentKey.clear();

        if (stripped.front() == '[') {
            // Three characters is the shortest header, "[a]"; "[]" is refused. Blanks inside the
            // brackets stay part of the name.
            if (stripped.back() != ']' || stripped.size() < 3)
                fail(lineNo, "malformed section header: " + stripped);
            const std::string name = stripped.substr(1, stripped.size() - 2);
            // DEFAULT may be opened several times and collects the keys of them all; another name
            // may appear once only.
            if (name == DefaultSection) {
                current = &ini.m_defaults;
            } else {
                if (ini.m_sections.count(name))
                    fail(lineNo, "section '" + name + "' appears twice");
                ini.m_order.push_back(name);
                current = &ini.m_sections[name];
            }
            continue;
        }
        if (!current)
            fail(lineNo, "entry before any section header: " + stripped);

        // The first separator of either kind splits the line: "a:b=c" gives key "a" and value
        // "b=c".
        const size_t eq = stripped.find_first_of("=:");
        if (eq == std::string::npos)
            fail(lineNo, "not a key = value entry: " + stripped);
        const std::string key = lower(trim(std::string_view(stripped).substr(0, eq)));
        if (key.empty())
            fail(lineNo, "entry without a key: " + stripped);
        // Looks in the open section only, so a section may override a DEFAULT key. Keys are
        // already lower-cased, so "Path" and "path" clash.
        if (current->values.count(key))
            fail(lineNo, "key '" + key + "' appears twice in its section");
        current->order.push_back(key);
        current->values[key] = trim(std::string_view(stripped).substr(eq + 1));
        currentKey = key;
        keyIndent = indent;
    }
    return ini;
}

IniFile IniFile::load(const std::string& path, FileKind kind) {
    std::string text;
    try {
        text = readWholeFile(path, kind);
    } catch (const FileError& e) {
        // The path is not added here because a FileError already names the file; errors from parse
        // know only the line.
        throw IniError(e.what());
    }
    try {
        return parse(text);
    } catch (const IniError& e) {
        throw IniError(path + ": " + e.what());
    }
}

std::vector<std::string> IniFile::sections() const {
    return m_order;
}

// False for DEFAULT, although find, keys and raw accept that name.
bool IniFile::hasSection(const std::string& section) const {
    return m_sections.count(section) > 0;
}

const IniFile::Section* IniFile::find(const std::string& section) const {
    if (section == DefaultSection)
        return &m_defaults;
    auto it = m_sections.find(section);
    return it == m_sections.end() ? nullptr : &it->second;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    const Section* s = find(section);
    if (!s)
        return {};
    std::vector<std::string> out = s->order;
    if (s != &m_defaults) {
        for (const auto& k : m_defaults.order)
            if (!s->values.count(k))
                out.push_back(k);
    }
    return out;
}

// An unknown section gives nullopt even when DEFAULT has the key.
std::optional<std::string> IniFile::raw(const std::string& section, const std::string& key) const {
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const std::string k = lower(key);
    if (auto it = s->values.find(k); it != s->values.end())
        return it->second;
    if (auto it = m_defaults.values.find(k); it != m_defaults.values.end())
        return it->second;
    return std::nullopt;
}

std::string IniFile::get(const std::string& section, const std::string& key) const {
    auto value = raw(section, key);
    if (!value)
        throw IniError("no entry '" + key + "' in section '" + section + "'");
    return interpolate(section, lower(key), *value, 1);
}

// References are looked up in the section first asked for, even inside a value that came from
// DEFAULT. With dir = /a and file = %(dir)s/x in DEFAULT, a section that sets dir = /b gets "/b/x"
// for file. Expanded text is appended without being scanned again, so a '%' produced by "%%" stays
// literal.
std::string IniFile::interpolate(const std::string& section, const std::string& key, const std::string& value,
                                 int depth) const {
    if (depth > MaxInterpolationDepth)
        throw IniError("[" + section + "] " + key + ": references nest deeper than " +
                       std::to_string(MaxInterpolationDepth) + " levels (circular?)");
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '(') {
            const size_t close = value.find(")s", i + 2);
            if (close == std::string::npos)
                throw IniError("[" + section + "] " + key + ": malformed reference in '" + value + "'");
            const std::string ref = lower(value.substr(i + 2, close - i - 2));
            auto refValue = raw(section, ref);
            if (!refValue)
                throw IniError("[" + section + "] " + key + ": reference to missing entry '" + ref + "'");
            out += interpolate(section, ref, *refValue, depth + 1);
            // Stops on the 's', and the loop's own step moves past it: in "%(dir)s/x" close is 5,
            // i becomes 6 and scanning resumes at the '/'.
            i = close + 1;
            continue;
        }
        // A lone '%' is an error, not literal text: "50%" throws, "50%%" gives "50%".
        throw IniError("[" + section + "] " + key + ": '%' must be followed by '%' or '(' in '" + value +
                       "'");
    }
    return out;
}

} // namespace vorn::formats
