#include "JsonFile.h"

#include "FileIo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vorn::formats {

namespace {

using Json = nlohmann::ordered_json;

// Builds an ordered_json as nlohmann's own DOM parser does, but in linear time. ordered_json's map
// finds a key by walking its members, so its parser costs O(n^2) for an object of n members (a 3 MB
// file of 200,000 members took 44 s). Here members are appended to the map's vector directly, and the
// keys of each open object are kept in a hash map for the duplicate check. A repeated key behaves as
// in nlohmann's parser: the last value wins, at the place of the first.
class LinearDomBuilder {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) {
        m_stack.push_back({place(Json::value_t::object), {}});
        return true;
    }
    bool key(Json::string_t& k) {
        Open& top = m_stack.back();
        auto& members = static_cast<Members&>(*top.value->get_ptr<Json::object_t*>());
        const std::size_t found = top.index.find(members, k);
        if (found != KeyIndex::None) {
            m_member = &members[found].second;
            return true;
        }
        members.emplace_back(std::move(k), nullptr);
        top.index.added(members);
        m_member = &members.back().second;
        return true;
    }
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        m_stack.push_back({place(Json::value_t::array), {}});
        return true;
    }
    bool end_array() {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        m_error = e.what();
        return false;
    }

    Json& result() { return m_root; }
    const std::string& error() const { return m_error; }

private:
    using Members = Json::object_t::Container;

    // The members of one open object by key: linear search while they are few, then an open-addressing
    // table of member positions (the keys themselves stay in the members, nothing is copied).
    class KeyIndex {
    public:
        static constexpr std::size_t None = std::size_t(-1);
        std::size_t find(const Members& m, const std::string& key) const {
            if (m_slots.empty()) {
                for (std::size_t i = 0; i < m.size(); ++i)
                    if (m[i].first == key)
                        return i;
                return None;
            }
            for (std::size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
                const std::uint32_t v = m_slots[s];
                if (v == 0)
                    return None;
                if (m[v - 1].first == key)
                    return v - 1;
            }
        }
        // After a member was appended.
        void added(const Members& m) {
            if (m_slots.empty()) {
                if (m.size() <= LinearLimit)
                    return;
                rebuild(m, 64);
                return;
            }
            if (m.size() * 2 > m_slots.size())
                rebuild(m, m_slots.size() * 2);
            else
                put(m, m.size() - 1);
        }

    private:
        static constexpr std::size_t LinearLimit = 8;
        std::size_t slotOf(const std::string& key) const {
            return std::hash<std::string_view>{}(key) & (m_slots.size() - 1);
        }
        void put(const Members& m, std::size_t i) {
            std::size_t s = slotOf(m[i].first);
            while (m_slots[s] != 0)
                s = (s + 1) & (m_slots.size() - 1);
            m_slots[s] = std::uint32_t(i + 1);
        }
        void rebuild(const Members& m, std::size_t slots) {
            while (slots < m.size() * 2)
                slots *= 2;
            m_slots.assign(slots, 0);
            for (std::size_t i = 0; i < m.size(); ++i)
                put(m, i);
        }
        std::vector<std::uint32_t> m_slots; // member position + 1; 0 is a free slot
    };

    struct Open {
        Json* value;
        KeyIndex index; // only the open objects have one, so memory stays bounded by the nesting
    };

    template <class V> bool value(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    // Puts a new value where the parser is: the root, the next array element or the current member.
    // Pointers stay valid: a container only grows while it is the innermost open one.
    template <class V> Json* place(V&& v) {
        if (m_stack.empty()) {
            m_root = Json(std::forward<V>(v));
            return &m_root;
        }
        Json* top = m_stack.back().value;
        if (top->is_array()) {
            auto& items = *top->get_ptr<Json::array_t*>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *m_member = Json(std::forward<V>(v));
        return m_member;
    }

    Json m_root;
    std::vector<Open> m_stack;
    Json* m_member = nullptr;
    std::string m_error;
};

Json parseWith(const char* first, const char* last, const std::string& name) {
    LinearDomBuilder builder;
    const bool ok = Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
    if (!ok) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        const std::string& what = builder.error();
        const auto at = what.find("] ");
        throw JsonError((name.empty() ? std::string() : name + ": ") +
                        "invalid JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
    }
    return std::move(builder.result());
}

} // namespace

nlohmann::ordered_json parseJson(std::string_view text, const std::string& name) {
    return parseWith(text.data(), text.data() + text.size(), name);
}

nlohmann::ordered_json readJsonFile(const std::string& path, FileKind kind) {
    std::unique_ptr<FileBuffer> file;
    try {
        file = std::make_unique<FileBuffer>(path, kind);
    } catch (const FileError& e) {
        throw JsonError(e.what());
    }
    const char* data = reinterpret_cast<const char*>(file->data());
    return parseWith(data, data + file->size(), path);
}

void appendNewMember(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value) {
    if (object.is_null())
        object = Json::object();
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

std::string dumpJson(const nlohmann::ordered_json& value, int indent) {
    try {
        return value.dump(indent, ' ', true);
    } catch (const nlohmann::json::type_error& e) {
        throw JsonError(std::string("cannot write JSON: ") + e.what());
    }
}

void writeJsonFile(const std::string& path, const nlohmann::ordered_json& value, int indent) {
    std::string text;
    try {
        text = dumpJson(value, indent);
    } catch (const JsonError& e) {
        throw JsonError(path + ": " + e.what());
    }
    try {
        writeFileAtomically(path, text);
    } catch (const FileError& e) {
        throw JsonError(e.what());
    }
}

} // namespace vorn::formats
