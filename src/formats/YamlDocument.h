#pragma once
// A YAML document that is read, edited by key path and written back in its own form: keys keep their
// order, untouched scalars keep their quoting, comments above keys and after values are kept. Used for
// the engine settings files and the camera-model catalogue.
//
// Values go in and out as nlohmann::ordered_json. Reading resolves plain scalars the way the engine's
// Python YAML reader does (null, booleans including yes/no/on/off, integers, floats); quoted scalars are
// always texts. New values are written so that they read back as the same JSON value: texts that would
// read as something else are double-quoted, the empty text is "", sequences of scalars are written on
// one line ([10, 13]), other collections in block form.

#include "FileLimits.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct fy_document;
struct fy_node;

namespace vorn::formats {

class YamlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key path: mapping keys, and decimal indices where the node is a sequence. Built from a dotted
// text ("ops_cfg.OpsSyncMultiviewVideos.search_win") or, for keys that contain dots, from a list.
class YamlPath {
public:
    YamlPath(const char* dotted)
        : YamlPath(std::string_view(dotted)) {}
    YamlPath(const std::string& dotted)
        : YamlPath(std::string_view(dotted)) {}
    YamlPath(std::string_view dotted);
    YamlPath(std::initializer_list<std::string> segments)
        : m_segments(segments) {}
    explicit YamlPath(std::vector<std::string> segments)
        : m_segments(std::move(segments)) {}

    const std::vector<std::string>& segments() const { return m_segments; }
    YamlPath operator/(const std::string& segment) const;
    std::string str() const; // the segments joined by dots

private:
    std::vector<std::string> m_segments;
};

class YamlDocument {
public:
    // Both throw YamlError naming the file (or name) with line and column of the first fault.
    static YamlDocument load(const std::string& path, FileKind kind);
    static YamlDocument parse(std::string_view text, const std::string& name = "<text>");

    YamlDocument(YamlDocument&&) noexcept;
    YamlDocument& operator=(YamlDocument&&) noexcept;
    ~YamlDocument();

    const std::string& name() const { return m_name; }

    // The whole text; save writes it atomically (the old file stays whole on any error).
    std::string toString() const;
    void save(const std::string& path) const;

    bool has(const YamlPath& path) const;
    // Reading a missing key path throws YamlError naming the path and the key that is missing.
    nlohmann::ordered_json get(const YamlPath& path) const;
    std::string getText(const YamlPath& path) const;
    bool getBool(const YamlPath& path) const;
    std::int64_t getInt(const YamlPath& path) const;
    double getDouble(const YamlPath& path) const; // integers too
    bool isNull(const YamlPath& path) const;
    // The keys of a mapping in document order.
    std::vector<std::string> keys(const YamlPath& path) const;

    // Sets the value at path, replacing what is there (a scalar, a whole sequence or mapping). The path's
    // parent must exist; a missing last key is added at the end of its mapping, and in a sequence the
    // index may be one past the end to append. A text replacing a quoted text keeps its quotes.
    void set(const YamlPath& path, const nlohmann::ordered_json& value);
    void setNull(const YamlPath& path) { set(path, nullptr); }
    // Removes a key or sequence item; false when it was not there.
    bool remove(const YamlPath& path);

private:
    YamlDocument() = default;
    struct Deleter {
        void operator()(fy_document* d) const;
    };
    struct Lookup;
    Lookup lookup(const YamlPath& path, bool wantParent) const;
    fy_node* node(const YamlPath& path) const;
    [[noreturn]] void fail(const YamlPath& path, const std::string& what) const;
    fy_node* build(const nlohmann::ordered_json& v, fy_node* replaced) const;

    std::unique_ptr<fy_document, Deleter> m_doc;
    std::string m_name;
};

} // namespace vorn::formats
