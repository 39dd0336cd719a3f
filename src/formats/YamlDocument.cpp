// libfyaml parses and holds the document; the text is written by our own emitter over its nodes, since
// libfyaml's emitter (0.7) drops comments and spreads every flow sequence over several lines.

#include "YamlDocument.h"

#include "FileIo.h"

#include <libfyaml.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

namespace vorn::formats {

using nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------- YamlPath

YamlPath::YamlPath(std::string_view dotted) {
    // Empty text gives a path without segments, which stands for the document's root. Without this
    // test the loop would add one empty segment and look for a key named "".
    if (dotted.empty())
        return;
    std::size_t start = 0;
    // Each dot ends a segment, so "a.b" gives a and b, while "a..b" gives a, an empty segment and
    // b. A key that itself holds a dot cannot be named this way; operator/ takes such a key whole.
    while (true) {
        const std::size_t dot = dotted.find('.', start);
        m_segments.emplace_back(dotted.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
}

// Adds one segment without splitting it at dots, and leaves this path unchanged.
YamlPath YamlPath::operator/(const std::string& segment) const {
    YamlPath p = *this;
    p.m_segments.push_back(segment);
    return p;
}

// Joins the segments for messages. A segment that holds a dot looks like two here, so the result
// need not parse back to the same path.
std::string YamlPath::str() const {
    std::string s;
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        s += (i ? "." : "") + m_segments[i];
    return s;
}

namespace {

// ------------------------------------------------------------------------------------ scalar resolution

bool isDigits(std::string_view s, bool allowUnderscore = false) {
    // Empty text counts as no digits, so lookup never hands an empty index to std::stoi.
    if (s.empty())
        return false;
    for (char c : s)
        if (!(c >= '0' && c <= '9') && !(allowUnderscore && c == '_'))
            return false;
    return true;
}

// The number patterns let underscores group digits, as in 1_000, but std::from_chars stops at
// them, so they are taken out before conversion.
std::string stripUnderscores(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_')
            out.push_back(c);
    return out;
}

// An empty plain scalar is a null as well, so "key:" and "key: ~" read alike.
bool isNullWord(std::string_view s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// Gives nullopt for other words, so that resolvePlain can go on to the numbers. Only these three
// spellings of each word count: "yES" stays text.
std::optional<bool> boolWord(std::string_view s) {
    // The YAML 1.1 words as well, since the engine's reader takes yes/no/on/off as booleans.
    for (const char* w : {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})
        if (s == w)
            return true;
    for (const char* w : {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})
        if (s == w)
            return false;
    return std::nullopt;
}

// Integers and floats as Python's YAML reader (YAML 1.1) resolves them, without the base-60 forms.
const std::regex IntPattern("[-+]?(0b[0-1_]+|0[0-7_]+|0|[1-9][0-9_]*|0x[0-9a-fA-F_]+)");
// A float needs a dot, and an exponent needs its sign: 1.5e+3 is a float, while 1e5 and 1.5e3 stay
// text.
const std::regex
    FloatPattern("[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+][0-9]+)?|\\.[0-9][0-9_]*([eE][-+][0-9]+)?");

// Checks the form with IntPattern, takes off the sign and the base prefix, then converts the bare
// digits: 0x1F gives 31, 017 gives 15 and 0b101 gives 5. The length limit comes first so that the
// regex never runs over a long text.
std::optional<std::int64_t> intWord(std::string_view s) {
    if (s.size() > 100 || !std::regex_match(s.begin(), s.end(), IntPattern))
        return std::nullopt;
    std::string body = stripUnderscores(s);
    bool neg = false;
    // The sign is handled apart because std::from_chars takes no sign for an unsigned value. The
    // pattern has matched, so body holds at least one character here.
    if (body[0] == '+' || body[0] == '-') {
        neg = body[0] == '-';
        body.erase(0, 1);
    }
    int base = 10;
    // A lone "0" stays decimal. Otherwise a leading zero means a prefix: two characters go for 0x
    // and 0b, one for octal, since std::from_chars knows none of them.
    if (body.size() > 1 && body[0] == '0') {
        base = body[1] == 'x' ? 16 : body[1] == 'b' ? 2 : 8;
        body.erase(0, base == 8 ? 1 : 2);
    }
    // "0x_" matches the pattern but has no digit left once the underscore and prefix are gone, so
    // it is no number.
    if (body.empty())
        return base == 8 ? std::optional<std::int64_t>(0) : std::nullopt;
    // The magnitude is read unsigned because that of the smallest int64, 9223372036854775808, does
    // not fit a signed 64-bit value.
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), u, base);
    if (ec != std::errc() || p != body.data() + body.size())
        return std::nullopt;
    // The negative range reaches one further than the positive: -9223372036854775808 is accepted,
    // +9223372036854775808 is not.
    if (neg ? u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
            : u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    // Negating while still unsigned wraps around instead of overflowing, so a magnitude of 2^63
    // becomes the smallest int64.
    return neg ? std::int64_t(0 - u) : std::int64_t(u);
}

// Infinity may carry a sign, and so is compared without it. Other values must match FloatPattern
// before they are converted.
std::optional<double> floatWord(std::string_view s) {
    std::string_view body = s;
    const bool neg = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '+' || body[0] == '-'))
        body.remove_prefix(1);
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Compared with the sign still in place, so "-.nan" is not taken as a number.
    if (s == ".nan" || s == ".NaN" || s == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();
    if (s.size() > 100 || !std::regex_match(s.begin(), s.end(), FloatPattern))
        return std::nullopt;
    // Built from the text without its sign, since std::from_chars rejects a leading plus; the
    // minus is put back at the end. For example "+1_0.5" is converted as "10.5".
    const std::string t = stripUnderscores(body);
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (p != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    return neg ? -d : d;
}

// Gives an unquoted scalar its type by trying null, boolean, integer and float in turn; what none
// of them takes is text. So 1 is an integer, 1.0 a float and 1.0.0 a string. Both toJson and
// plainSafe depend on this one set of rules, which is what makes written text read back with the
// same type.
ordered_json resolvePlain(std::string_view s) {
    if (isNullWord(s))
        return nullptr;
    if (auto b = boolWord(s))
        return *b;
    if (auto i = intWord(s))
        return *i;
    if (auto d = floatWord(s))
        return *d;
    return std::string(s);
}

// A text may go unquoted only when it reads back as that same text, in block and in flow context.
bool plainSafe(std::string_view s) {
    // Empty text would read back as null. Text over 200 bytes is quoted whatever it holds.
    if (s.empty() || s.size() > 200)
        return false;
    // Catches words such as "yes", "~" or ".inf", which would come back as a boolean, a null or a
    // number instead of text.
    if (resolvePlain(s) != ordered_json(std::string(s)))
        return false;
    // These first characters either start other YAML syntax, such as an anchor, a tag, a quote or
    // a list item, or might begin a number.
    const char first = s.front();
    // Leading digits and signs too: YAML 1.2 readers and Python's differ on what is a number.
    if (std::strchr("-?:,[]{}#&*!|>'\"%@`~=<+. \t0123456789", first))
        return false;
    // A reader strips a trailing space, and a trailing colon would make the text look like a key.
    if (s.back() == ' ' || s.back() == ':')
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A comma or bracket would end the item inside a flow sequence, where build may place this
        // text. Control characters can only be written as escapes.
        if (c < 0x20 || c == 0x7f || std::strchr(",[]{}", c))
            return false;
        // Only a colon followed by a space separates key and value, so "a:b" may stay plain while
        // "a: b" may not.
        if (c == ':' && i + 1 < s.size() && s[i + 1] == ' ')
            return false;
        // A hash begins a comment only after a space: "a#b" may stay plain, "a #b" may not.
        if (c == '#' && i > 0 && s[i - 1] == ' ')
            return false;
    }
    return true;
}

// Can hold any text on one line, since line breaks and control characters become escapes. That is
// why the other styles fall back to it.
std::string doubleQuoted(std::string_view s) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 sequences, are not negative and do not
    // pass for control characters; they are copied as they are.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // The two hex digits are the high and the low half of the byte: 0x1b has halves 1 and
            // 11 and becomes \x1b.
            if (c < 0x20 || c == 0x7f) {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(char(c));
            }
        }
    }
    return out + "\"";
}

// The one escape in this style is the doubled quote, so "it's" becomes 'it''s'. A line break
// cannot be escaped here, and callers send text with one to doubleQuoted.
std::string singleQuoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Floats in the form Python's YAML writer uses, which every YAML reader takes as a float.
std::string floatText(double d) {
    // std::to_chars would write "nan" and "inf", which resolvePlain reads as text; YAML's own
    // spellings start with a dot.
    if (std::isnan(d))
        return ".nan";
    if (std::isinf(d))
        return d > 0 ? ".inf" : "-.inf";
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // double, which fits this buffer easily.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, p);
    // 3 is written as "3.0", since a bare "3" would read back as an integer.
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    else if (s.find('.') == std::string::npos) {
        // 1e+20 becomes "1.0e+20", because FloatPattern requires a dot ahead of the exponent.
        const auto e = s.find('e');
        s.insert(e, ".0");
    }
    return s;
}

// ------------------------------------------------------------------------------------------- emitter

std::string scalarValue(fy_node* n) {
    // The length comes from libfyaml, so the text is not cut at a zero byte. A scalar without text
    // gives an empty string.
    std::size_t len = 0;
    const char* t = fy_node_get_scalar(n, &len);
    return t ? std::string(t, len) : std::string();
}

std::string tokenComment(fy_token* t, fy_comment_placement where) {
    if (!t)
        return {};
    char buf[4096];
    const char* c = fy_token_get_comment(t, buf, sizeof buf, where);
    return c ? std::string(c) : std::string();
}

// Tells whether a node is written over several lines. Empty collections are not, whatever their
// style, because block form has no way to show them; inlineText writes them as [] or {}.
bool isBlockCollection(fy_node* n) {
    if (!n || fy_node_is_alias(n) || fy_node_get_style(n) == FYNS_FLOW)
        return false;
    if (fy_node_is_mapping(n))
        return fy_node_mapping_item_count(n) > 0;
    if (fy_node_is_sequence(n))
        return fy_node_sequence_item_count(n) > 0;
    return false;
}

// Empty text is left out because blockScalarHeader looks at the first and last character of the
// value.
bool isBlockScalar(fy_node* n) {
    if (!n || !fy_node_is_scalar(n) || fy_node_is_alias(n))
        return false;
    const auto st = fy_node_get_style(n);
    return (st == FYNS_LITERAL || st == FYNS_FOLDED) && !scalarValue(n).empty();
}

// Writes a node tree as YAML text. mapping and sequence build the start of each entry's line and
// pass it to valueAfter, which completes the line or calls them again for a nested block. The
// static helpers only return text, while the others append to out, so calls must follow the order
// of the document. An Emitter serves for one run, as out is never cleared.
class Emitter {
public:
    std::string run(fy_node* root) {
        if (!root)
            return out;
        const std::string props = properties(root);
        if (isBlockCollection(root)) {
            // The root's anchor and tag go on a "---" line of their own; written before the first
            // key they would belong to that key.
            if (!props.empty())
                out += "--- " + props + "\n";
            if (fy_node_is_mapping(root))
                mapping(root, 0, "");
            else
                sequence(root, 0, "");
        } else if (isBlockScalar(root)) {
            out += (props.empty() ? "" : props + " ") + blockScalarHeader(root) + "\n";
            blockScalarBody(root, 2);
        } else {
            out += (props.empty() ? "" : props + " ") + inlineText(root) + rightComment(root) + "\n";
        }
        return out;
    }

private:
    // Gives the anchor and then the tag, as in "&a !!map", or empty text when the node has
    // neither. Callers add the space that follows.
    static std::string properties(fy_node* n) {
        std::string p;
        if (fy_anchor* a = fy_node_get_anchor(n)) {
            std::size_t len = 0;
            const char* t = fy_anchor_get_text(a, &len);
            if (t)
                p += "&" + std::string(t, len);
        }
        std::size_t len = 0;
        if (const char* tag = fy_node_get_tag(n, &len); tag && len) {
            std::string t(tag, len);
            // Tags are held in their full form and are shortened again: tag:yaml.org,2002:int
            // becomes !!int, a local tag such as !x stays, and another full name is written as
            // !<name>.
            const std::string core = "tag:yaml.org,2002:";
            if (t.rfind(core, 0) == 0)
                t = "!!" + t.substr(core.size());
            else if (t[0] != '!')
                t = "!<" + t + ">";
            p += (p.empty() ? "" : " ") + t;
        }
        return p;
    }

    // Keeps the quoting style of the source where the value allows it on one line.
    static std::string scalarText(fy_node* n) {
        const std::string v = scalarValue(n);
        switch (fy_node_get_style(n)) {
        case FYNS_SINGLE_QUOTED:
            if (v.find('\n') == std::string::npos)
                return singleQuoted(v);
            // A line break inside single quotes would be folded into a space on reading, so such
            // text moves to double quotes.
            return doubleQuoted(v);
        case FYNS_DOUBLE_QUOTED:
        case FYNS_LITERAL:
        case FYNS_FOLDED:
            // Literal and folded text comes here when it must stay on one line, for example as a
            // key or when it is empty.
            return doubleQuoted(v);
        default:
            // Plain: written as it was read. A plain scalar that spans blank lines holds a line break
            // and must be quoted to stay one value.
            if (v.find('\n') != std::string::npos)
                return doubleQuoted(v);
            return v;
        }
    }

    // Writes a node and all below it on one line, calling itself for items, keys and values. Block
    // collections inside a flow collection or a key also come out as [ ] and { }.
    static std::string inlineText(fy_node* n) {
        if (!n)
            return "";
        // An alias is written by name and not expanded, which keeps the link to its anchor. For an
        // alias the scalar text is that name.
        if (fy_node_is_alias(n))
            return "*" + scalarValue(n);
        std::string p = properties(n);
        if (!p.empty())
            p += " ";
        if (fy_node_is_scalar(n))
            return p + scalarText(n);
        std::string s;
        if (fy_node_is_sequence(n)) {
            s = "[";
            void* it = nullptr;
            bool first = true;
            while (fy_node* item = fy_node_sequence_iterate(n, &it)) {
                s += (first ? "" : ", ") + inlineText(item);
                first = false;
            }
            return p + s + "]";
        }
        s = "{";
        void* it = nullptr;
        bool first = true;
        while (fy_node_pair* pair = fy_node_mapping_iterate(n, &it)) {
            fy_node* v = fy_node_pair_value(pair);
            s += (first ? "" : ", ") + inlineText(fy_node_pair_key(pair)) + ":" +
                 (v ? " " + inlineText(v) : "");
            first = false;
        }
        return p + s + "}";
    }

    // Comes with its leading " # ", so callers can append it to a finished line without testing
    // for an empty comment.
    static std::string rightComment(fy_node* n) {
        if (!n || !fy_node_is_scalar(n))
            return {};
        const std::string c = tokenComment(fy_node_get_scalar_token(n), fycp_right);
        return c.empty() ? "" : " # " + c;
    }

    // Writes the comment lines that stand above an entry, at the entry's own indentation. It must
    // run before the entry's line is begun.
    void topComment(fy_node* n, int indent) {
        if (!n || !fy_node_is_scalar(n))
            return;
        const std::string c = tokenComment(fy_node_get_scalar_token(n), fycp_top);
        if (c.empty())
            return;
        // A comment of several lines gets a hash on each: "a", an empty line and "b" give "# a",
        // "#" and "# b". The empty one gets no trailing space.
        std::size_t start = 0;
        while (start <= c.size()) {
            const std::size_t nl = c.find('\n', start);
            const std::string line =
                c.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            out += std::string(std::size_t(indent), ' ') + (line.empty() ? "#" : "# " + line) + "\n";
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    }

    // Folded text is written with | too, since its value has already been folded and | keeps it
    // exactly. The value must not be empty, which isBlockScalar ensures.
    static std::string blockScalarHeader(fy_node* n) {
        const std::string v = scalarValue(n);
        std::string h = "|";
        // A reader takes the indentation from the first line with text, so a value that starts
        // with a space or an empty line must state it. The 2 matches the extra indentation given
        // to blockScalarBody.
        if (v.front() == ' ' || v.front() == '\n')
            h += "2";
        // The sign tells what happens to line breaks at the end: "a" gets |-, "a\n" gets | and
        // "a\n\n" gets |+.
        if (v.back() != '\n')
            h += "-";
        else if (v.size() >= 2 && v[v.size() - 2] == '\n')
            h += "+";
        return h;
    }

    void blockScalarBody(fy_node* n, int indent) {
        std::string v = scalarValue(n);
        // The loop ends each line with a line break, so the value's last one is taken off first.
        // "a\n\n" becomes "a\n", which gives the line "a" and one empty line.
        if (!v.empty() && v.back() == '\n')
            v.pop_back();
        std::size_t start = 0;
        while (true) {
            const std::size_t nl = v.find('\n', start);
            const std::string line =
                v.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // Empty lines are not indented, which avoids trailing spaces and does not change the
            // value.
            out += (line.empty() ? "" : std::string(std::size_t(indent), ' ') + line) + "\n";
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    }

    // The value after "key:" or "-": on the same line when inline, else on the following lines.
    void valueAfter(std::string line, fy_node* v, fy_node* key, int indent, bool inSequence) {
        // A missing value leaves a bare "key:" or "-". The comment can then only hang on the key,
        // which is null for a sequence item; rightComment accepts that.
        if (!v) {
            out += line + rightComment(key) + "\n";
            return;
        }
        const std::string props = properties(v);
        if (isBlockCollection(v) && !fy_node_is_alias(v)) {
            const bool map = fy_node_is_mapping(v);
            // The short form needs a node without anchor and tag: in "- &a key: value" the anchor
            // would belong to the key. With one, the dash and the anchor get their own line and
            // the collection starts below.
            if (inSequence && props.empty()) {
                // "- key: value" and "- - item" start on the dash's line.
                if (map)
                    mapping(v, indent + 2, line + " ");
                else
                    sequence(v, indent + 2, line + " ");
                return;
            }
            // The value starts on a later line, so a comment to the right of the key belongs here.
            out += line + (props.empty() ? "" : " " + props) + rightComment(key) + "\n";
            // A sequence under a key stays at the key's indentation, where its dashes still set it
            // apart. Inside another sequence it must go two deeper, or its items would join the
            // outer one.
            if (map)
                mapping(v, indent + 2, "");
            else
                sequence(v, inSequence ? indent + 2 : indent, "");
            return;
        }
        if (isBlockScalar(v)) {
            out += line + " " + (props.empty() ? "" : props + " ") + blockScalarHeader(v) + "\n";
            blockScalarBody(v, indent + 2);
            return;
        }
        const std::string text = inlineText(v);
        // An empty plain value adds no space after the colon or dash.
        out += line + (text.empty() ? "" : " " + text) + rightComment(v) + "\n";
    }

    // firstPrefix, when not empty, is a line already begun by a dash. The first entry continues it
    // without indentation or a comment line above; later entries stand at indent, which lines them
    // up with the first.
    void mapping(fy_node* m, int indent, const std::string& firstPrefix) {
        void* it = nullptr;
        bool first = true;
        while (fy_node_pair* pair = fy_node_mapping_iterate(m, &it)) {
            fy_node* key = fy_node_pair_key(pair);
            std::string prefix;
            if (first && !firstPrefix.empty()) {
                prefix = firstPrefix;
            } else {
                topComment(key, indent);
                prefix = std::string(std::size_t(indent), ' ');
            }
            first = false;
            std::string keyText = key ? inlineText(key) : "";
            // A collection as key takes the explicit form: "? [a, b]" on one line and ": value" on
            // the next, at the same indentation.
            if (key && !fy_node_is_scalar(key))
                keyText = "? " + keyText + "\n" + std::string(std::size_t(indent), ' ');
            valueAfter(prefix + keyText + ":", fy_node_pair_value(pair), key, indent, false);
        }
    }

    // Works like mapping, including firstPrefix, but passes no key, since a comment beside an item
    // hangs on the item itself.
    void sequence(fy_node* s, int indent, const std::string& firstPrefix) {
        void* it = nullptr;
        bool first = true;
        while (fy_node* item = fy_node_sequence_iterate(s, &it)) {
            std::string prefix;
            if (first && !firstPrefix.empty()) {
                prefix = firstPrefix;
            } else {
                topComment(item, indent);
                prefix = std::string(std::size_t(indent), ' ');
            }
            first = false;
            valueAfter(prefix + "-", item, nullptr, indent, true);
        }
    }

    std::string out;
};

// ---------------------------------------------------------------------------------------- node -> json

ordered_json toJson(fy_node* n, std::size_t& budget) {
    // Aliases are followed; the budget stops documents that expand without bound through them.
    if (budget-- == 0)
        throw YamlError("the value is too large (aliases expand it without bound)");
    // A key without a value has no node at all, and reads as null.
    if (!n)
        return nullptr;
    if (fy_node_is_alias(n)) {
        // The same budget counts through the alias, so each use of an anchor costs its full size
        // again, and a chain of aliases that leads back to itself also ends in the error.
        fy_node* target = fy_node_resolve_alias(n);
        if (!target)
            throw YamlError("alias *" + scalarValue(n) + " has no anchor");
        return toJson(target, budget);
    }
    if (fy_node_is_scalar(n)) {
        const std::string v = scalarValue(n);
        std::size_t len = 0;
        const char* tag = fy_node_get_tag(n, &len);
        // The tag !!str keeps a plain scalar as text: !!str 12 gives "12". Other tags have no
        // influence on the type.
        if (tag && std::string_view(tag, len) == "tag:yaml.org,2002:str")
            return v;
        // Only unquoted scalars are given a type. Quoted and block text stays text, so "12" in
        // quotes is a string.
        const auto st = fy_node_get_style(n);
        if (st == FYNS_PLAIN || st == FYNS_ANY)
            return resolvePlain(v);
        return v;
    }
    if (fy_node_is_sequence(n)) {
        ordered_json a = ordered_json::array();
        void* it = nullptr;
        while (fy_node* item = fy_node_sequence_iterate(n, &it))
            a.push_back(toJson(item, budget));
        return a;
    }
    // What is neither alias, scalar nor sequence is read as a mapping.
    ordered_json o = ordered_json::object();
    void* it = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(n, &it)) {
        fy_node* key = fy_node_pair_key(pair);
        // JSON keys are text, so a scalar key keeps its written form (1 becomes "1", yes stays
        // "yes") and a collection becomes its JSON text, such as [1,2]. If two keys give the same
        // text, the later value wins.
        std::string k;
        if (key && fy_node_is_scalar(key) && !fy_node_is_alias(key))
            k = scalarValue(key);
        else if (key)
            k = toJson(key, budget).dump();
        o[k] = toJson(fy_node_pair_value(pair), budget);
    }
    return o;
}

// ------------------------------------------------------------------------------------------ parsing

// libfyaml reports parse errors only as formatted text ("<source>:line:col: error: message"); collect
// it and restate the first error with the document's name.
struct DiagHolder {
    fy_diag* diag = nullptr;
    std::string text;
    ~DiagHolder() {
        if (diag)
            fy_diag_unref(diag);
    }
    static void collect(fy_diag*, void* user, const char* buf, std::size_t len) {
        auto* self = static_cast<DiagHolder*>(user);
        // Stops collecting once 64 KiB are held; firstError needs only the beginning.
        if (self->text.size() < 65536)
            self->text.append(buf, len);
    }
    // Turns "<source>:3:7: error: bad" into "name:3:7: bad". Lines without the marker are passed
    // over, and if none has it a general message is returned.
    std::string firstError(const std::string& name) const {
        std::size_t lineStart = 0;
        while (lineStart < text.size()) {
            std::size_t end = text.find('\n', lineStart);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(lineStart, end - lineStart);
            lineStart = end + 1;
            const std::size_t at = line.find(": error: ");
            if (at == std::string::npos)
                continue;
            // "<source>:L:C" precedes the marker; the source name itself may hold colons.
            const std::size_t c2 = line.rfind(':', at - 1);
            // The two numbers are found from the right, so colons in the source name do no harm.
            // With fewer than two colons the position is left out.
            const std::size_t c1 =
                c2 == std::string::npos || c2 == 0 ? std::string::npos : line.rfind(':', c2 - 1);
            std::string where;
            if (c1 != std::string::npos)
                where = ":" + line.substr(c1 + 1, c2 - c1 - 1) + ":" + line.substr(c2 + 1, at - c2 - 1);
            // 9 is the length of the marker ": error: ".
            return name + where + ": " + line.substr(at + 9);
        }
        return name + ": invalid YAML";
    }
};

} // namespace

// ------------------------------------------------------------------------------------------ document

struct YamlDocument::Lookup {
    fy_node* node = nullptr;      // the node at path (nullptr when missing or a null value)
    bool found = false;           // the path exists
    fy_node* parent = nullptr;    // the mapping or sequence that holds it
    fy_node_pair* pair = nullptr; // in a mapping, its pair
    int index = -1;               // in a sequence, its index
};

// Destroys the nodes along with the document, so node pointers taken from it must not be used
// afterwards.
void YamlDocument::Deleter::operator()(fy_document* d) const {
    fy_document_destroy(d);
}

YamlDocument::YamlDocument(YamlDocument&&) noexcept = default;
YamlDocument& YamlDocument::operator=(YamlDocument&&) noexcept = default;
YamlDocument::~YamlDocument() = default;

// File errors are turned into YamlError, so callers have one type to catch. The path also becomes
// the name shown in later messages.
YamlDocument YamlDocument::load(const std::string& path, FileKind kind) {
    std::string text;
    try {
        text = readWholeFile(path, kind);
    } catch (const FileError& e) {
        throw YamlError(e.what());
    }
    return parse(text, path);
}

YamlDocument YamlDocument::parse(std::string_view text, const std::string& name) {
    // libfyaml writes to this object through the pointer in dcfg.user, so it must stay in place
    // while the text is parsed.
    DiagHolder dh;
    fy_diag_cfg dcfg;
    fy_diag_cfg_default(&dcfg);
    // With no stream set, messages go to collect instead of the console. Colour is off because its
    // control codes would get between the parts that firstError searches for.
    dcfg.fp = nullptr;
    dcfg.output_fn = &DiagHolder::collect;
    dcfg.user = &dh;
    dcfg.colorize = false;
    dh.diag = fy_diag_create(&dcfg);
    if (!dh.diag)
        throw YamlError(name + ": cannot set up the YAML parser");
    fy_parse_cfg cfg{};
    // Without this flag the tokens carry no comments, and saving would drop them from the file.
    cfg.flags = fy_parse_cfg_flags(FYPCF_PARSE_COMMENTS);
    cfg.diag = dh.diag;
    YamlDocument doc;
    doc.m_name = name;
    // fy_document_build_from_string keeps a pointer to the text; give it a copy the document owns.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // Allocated with malloc because libfyaml releases it with free.
    if (!copy)
        throw YamlError(name + ": out of memory");
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    // libfyaml owns the copy from here on, also when parsing fails.
    fy_document* d = fy_document_build_from_malloc_string(&cfg, copy, text.size());
    if (!d)
        throw YamlError(dh.firstError(name));
    // The document is handed to doc before the error check, so the throw below frees it as well.
    doc.m_doc.reset(d);
    if (fy_diag_got_error(dh.diag))
        throw YamlError(dh.firstError(name));
    return doc;
}

// Lays the text out anew from the nodes. Comments, quoting and flow style are taken from them, but
// blank lines between entries and the source's indentation are not kept.
std::string YamlDocument::toString() const {
    return Emitter().run(fy_document_root(m_doc.get()));
}

// The whole text is built before writing starts, so a failure in toString leaves the file
// untouched.
void YamlDocument::save(const std::string& path) const {
    try {
        writeFileAtomically(path, toString());
    } catch (const FileError& e) {
        throw YamlError(e.what());
    }
}

// Always throws. Callers rely on that: keys, for example, goes on to use its node without another
// check.
void YamlDocument::fail(const YamlPath& path, const std::string& what) const {
    throw YamlError(m_name + ": key path '" + path.str() + "' " + what);
}

// Walks from the root, one segment at a time, and throws when a segment cannot be followed. With
// wantParent, a missing last segment is no error: the result then has found false and parent set,
// which is what set needs to append. The node at the end may still be an alias.
YamlDocument::Lookup YamlDocument::lookup(const YamlPath& path, bool wantParent) const {
    Lookup r;
    fy_node* cur = fy_document_root(m_doc.get());
    const auto& seg = path.segments();
    // For an empty path the loop does not run and the result is the root, without a parent.
    r.node = cur;
    r.found = true;
    std::string walked;
    for (std::size_t i = 0; i < seg.size(); ++i) {
        // Aliases are followed only on the way down. parent is then the anchored collection
        // itself, so a change made through an alias shows wherever that anchor is used.
        if (cur && fy_node_is_alias(cur))
            cur = fy_node_resolve_alias(cur);
        const std::string& s = seg[i];
        const bool last = i + 1 == seg.size();
        // Each step starts afresh, so pair, index and parent always belong to the segment at hand
        // and found stays false until its node is reached.
        r = Lookup{};
        r.parent = cur;
        if (cur && fy_node_is_mapping(cur)) {
            r.pair = fy_node_mapping_lookup_pair_by_string(cur, s.data(), s.size());
            if (!r.pair) {
                if (last && wantParent)
                    return r;
                fail(path, "not found: no key '" + s + "' in " +
                               (walked.empty() ? "the document" : "'" + walked + "'"));
            }
            r.node = fy_node_pair_value(r.pair);
        } else if (cur && fy_node_is_sequence(cur)) {
            const int count = fy_node_sequence_item_count(cur);
            // At most nine digits, so that std::stoi cannot overflow: 999999999 still fits an int.
            if (!isDigits(s) || s.size() > 9)
                fail(path, "not found: '" + walked + "' is a sequence and '" + s + "' is no index");
            r.index = std::stoi(s);
            if (r.index >= count) {
                // The index just past the end means "append": with 3 items, 3 is accepted for set
                // and 4 fails.
                if (last && wantParent && r.index == count)
                    return r;
                fail(path, "not found: '" + walked + "' has " + std::to_string(count) + " items");
            }
            r.node = fy_node_sequence_get_by_index(cur, r.index);
        } else {
            fail(path, "not found: " + (walked.empty() ? std::string("the document") : "'" + walked + "'") +
                           " is not a mapping or sequence");
        }
        r.found = true;
        cur = r.node;
        // Holds the part of the path that was followed, so that messages can name the place where
        // it broke off.
        walked += (walked.empty() ? "" : ".") + s;
    }
    return r;
}

// Resolves the alias that lookup may leave at the end. A null result means that the value is
// empty; a missing path throws instead.
fy_node* YamlDocument::node(const YamlPath& path) const {
    Lookup r = lookup(path, false);
    fy_node* n = r.node;
    if (n && fy_node_is_alias(n))
        n = fy_node_resolve_alias(n);
    return n;
}

// True also for a key whose value is null, since only the path has to exist.
bool YamlDocument::has(const YamlPath& path) const {
    try {
        lookup(path, false);
        return true;
    } catch (const YamlError&) {
        return false;
    }
}

ordered_json YamlDocument::get(const YamlPath& path) const {
    fy_node* n = node(path);
    // Counts every node that toJson visits, keys included, and is fresh for each call.
    std::size_t budget = 10'000'000;
    try {
        return toJson(n, budget);
    } catch (const YamlError& e) {
        // toJson knows no path, so its errors are raised again with the document's name and the
        // key path.
        fail(path, e.what());
    }
}

// The type follows resolvePlain: a plain 12 or yes is refused here, while the same in quotes is
// accepted.
std::string YamlDocument::getText(const YamlPath& path) const {
    const ordered_json v = get(path);
    if (!v.is_string())
        fail(path, "is not a text: " + v.dump());
    return v.get<std::string>();
}

// Accepts yes, no, on and off as well when they are unquoted; "true" in quotes is a text and
// fails.
bool YamlDocument::getBool(const YamlPath& path) const {
    const ordered_json v = get(path);
    if (!v.is_boolean())
        fail(path, "is not a boolean: " + v.dump());
    return v.get<bool>();
}

// A float is refused even when it is whole, such as 1.0.
std::int64_t YamlDocument::getInt(const YamlPath& path) const {
    const ordered_json v = get(path);
    if (!v.is_number_integer())
        fail(path, "is not an integer: " + v.dump());
    return v.get<std::int64_t>();
}

// Integers are accepted too and converted, so 3 gives 3.0.
double YamlDocument::getDouble(const YamlPath& path) const {
    const ordered_json v = get(path);
    if (!v.is_number())
        fail(path, "is not a number: " + v.dump());
    return v.get<double>();
}

// A missing path throws rather than counting as null; call has first where the key may be absent.
bool YamlDocument::isNull(const YamlPath& path) const {
    return get(path).is_null();
}

// Lists the keys in document order and as written. A key that is not a scalar gives an empty
// string, so that there is one entry for each pair.
std::vector<std::string> YamlDocument::keys(const YamlPath& path) const {
    fy_node* n = node(path);
    if (!n || !fy_node_is_mapping(n))
        fail(path, "is not a mapping");
    std::vector<std::string> out;
    void* it = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(n, &it)) {
        fy_node* key = fy_node_pair_key(pair);
        out.push_back(key && fy_node_is_scalar(key) ? scalarValue(key) : std::string());
    }
    return out;
}

// New nodes are parsed from YAML text we write, so that they carry the styles our emitter shows.
fy_node* YamlDocument::build(const ordered_json& v, fy_node* replaced) const {
    fy_document* d = m_doc.get();
    // The node keeps pointing into its source text, so the document must own that text.
    auto fromText = [&](const std::string& text) {
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy)
            throw YamlError(m_name + ": out of memory");
        std::memcpy(copy, text.c_str(), text.size() + 1);
        fy_node* n = fy_node_build_from_malloc_string(d, copy, text.size()); // owns copy from here on
        if (!n)
            throw YamlError(m_name + ": cannot build a YAML node from " + text.substr(0, 80));
        return n;
    };
    // Gives the YAML text of one scalar. keep is the style of the value being replaced and matters
    // only for text: a new text in place of a quoted one keeps those quotes if it can.
    auto scalarSource = [&](const ordered_json& s, fy_node_style keep) -> std::string {
        switch (s.type()) {
        case ordered_json::value_t::null:
            return "null";
        case ordered_json::value_t::boolean:
            return s.get<bool>() ? "true" : "false";
        case ordered_json::value_t::number_integer:
            return std::to_string(s.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned:
            return std::to_string(s.get<std::uint64_t>());
        case ordered_json::value_t::number_float:
            return floatText(s.get<double>());
        default: {
            const std::string t = s.get<std::string>();
            if (keep == FYNS_SINGLE_QUOTED && t.find('\n') == std::string::npos)
                return singleQuoted(t);
            // Text that would not read back as itself is quoted, so the string "12" is written as
            // "12" with its quotes and not as a number.
            if (keep == FYNS_DOUBLE_QUOTED || !plainSafe(t))
                return doubleQuoted(t);
            return t;
        }
        }
    };
    auto isScalar = [](const ordered_json& j) { return !j.is_array() && !j.is_object(); };

    // The old style is taken only from a real scalar; in an alias's place the new value gets the
    // default treatment.
    if (isScalar(v)) {
        fy_node_style keep = FYNS_ANY;
        if (replaced && fy_node_is_scalar(replaced) && !fy_node_is_alias(replaced))
            keep = fy_node_get_style(replaced);
        return fromText(scalarSource(v, keep));
    }
    if (v.is_array()) {
        // A list of scalars only becomes a flow sequence such as [1, 2, a]; one that holds a list
        // or object becomes a block sequence, built item by item.
        if (!v.empty() && std::all_of(v.begin(), v.end(), isScalar)) {
            std::string text = "[";
            for (std::size_t i = 0; i < v.size(); ++i)
                text += (i ? ", " : "") + scalarSource(v[i], FYNS_ANY);
            return fromText(text + "]");
        }
        fy_node* seq = fy_node_create_sequence(d);
        for (const auto& item : v)
            if (!seq || fy_node_sequence_append(seq, build(item, nullptr)) != 0)
                throw YamlError(m_name + ": cannot build a YAML sequence");
        return seq;
    }
    // An empty mapping or sequence is a block node too (shown as {} or [] while empty), so that keys or
    // items set into it later come out in block form.
    fy_node* map = fy_node_create_mapping(d);
    // Keys go through scalarSource as strings, so a key such as "yes" or "12" is quoted and stays
    // text.
    for (const auto& [k, item] : v.items()) {
        fy_node* key = fromText(scalarSource(ordered_json(k), FYNS_ANY));
        if (!map || fy_node_mapping_append(map, key, build(item, nullptr)) != 0)
            throw YamlError(m_name + ": cannot build a YAML mapping");
    }
    return map;
}

// Replaces the value at path, or adds it when only the last segment is missing: a new key, or the
// index just past a sequence's end. Missing parents are not created; lookup throws for them.
void YamlDocument::set(const YamlPath& path, const ordered_json& value) {
    if (path.segments().empty()) {
        fy_document_set_root(m_doc.get(), build(value, fy_document_root(m_doc.get())));
        return;
    }
    Lookup r = lookup(path, true);
    // Built before the tree is touched, so an error while building leaves the document's content
    // as it was. The old node is passed along for its quoting style.
    fy_node* n = build(value, r.found ? r.node : nullptr);
    int rc = 0;
    if (r.parent && fy_node_is_mapping(r.parent)) {
        // Only the value changes. The key's node stays, and with it the comment lines above the
        // entry.
        if (r.pair) {
            rc = fy_node_pair_set_value(r.pair, n);
        } else {
            const std::string& k = path.segments().back();
            // Built as a JSON string, so that a key which looks like a number or boolean gets
            // quotes.
            fy_node* key = build(ordered_json(k), nullptr);
            rc = fy_node_mapping_append(r.parent, key, n);
        }
    } else if (r.parent && fy_node_is_sequence(r.parent)) {
        if (!r.found) {
            rc = fy_node_sequence_append(r.parent, n);
        } else {
            // The new item goes in before the old one is taken out, because the old one marks the
            // place. Removing only unlinks the node and returns it, so it is freed here.
            rc = fy_node_sequence_insert_before(r.parent, r.node, n);
            if (rc == 0)
                fy_node_free(fy_node_sequence_remove(r.parent, r.node));
        }
    } else {
        rc = -1;
    }
    if (rc != 0)
        fail(path, "could not be set");
}

// Returns false for a missing path instead of throwing, and also for the root, which has no parent
// to be taken from.
bool YamlDocument::remove(const YamlPath& path) {
    if (path.segments().empty() || !has(path))
        return false;
    Lookup r = lookup(path, false);
    if (r.pair) {
        // fy_node_mapping_remove only unlinks the pair; removing by the pair's own key node also frees
        // the pair and its key, and hands back the value for us to free.
        fy_node* value = fy_node_mapping_remove_by_key(r.parent, fy_node_pair_key(r.pair));
        fy_node_free(value);
        return true;
    }
    // Later items move down by one, so indexes that a caller holds for this sequence no longer fit
    // after the removal.
    if (r.index >= 0) {
        fy_node_free(fy_node_sequence_remove(r.parent, r.node));
        return true;
    }
    return false;
}

} // namespace vorn::formats
