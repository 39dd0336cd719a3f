#include "PyRepr.h"

#include "Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vorn::errors {

namespace {

// Python escapes the characters that str.isprintable() rejects. Without the full Unicode tables we
// cover the ones that matter in practice: controls, format characters, separators other than the
// blank, and private use. Unassigned code points are printed as they are.
bool isPrintableNonAscii(char32_t c) {
    if (c <= 0xA0 || c == 0xAD || c == 0x061C || c == 0x1680 || c == 0x180E)
        return false;
    if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x2064) ||
        (c >= 0x2066 && c <= 0x206F) || c == 0x3000)
        return false;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE ||
        c == 0xFFFF)
        return false;
    if (c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F) || c >= 0xF0000)
        return false;
    return true;
}

void appendHexEscape(std::string& out, char32_t c) {
    char buf[16];
    if (c <= 0xFF)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
    else if (c <= 0xFFFF)
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
    else
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
    out += buf;
}

std::string pyReprFloat(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, then laid out by Python's rule: positional unless the decimal
    // exponent is below -4 or at least 16.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const auto ePos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, ePos))
        if (ch != '.')
            digits += ch;
    int exp10 = 0;
    const auto expText = sci.substr(ePos + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(),
                    exp10);
    const int decpt = exp10 + 1; // digits before the decimal point
    const int n = static_cast<int>(digits.size());

    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        const int e = decpt - 1;
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
        out += ebuf;
    } else if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-decpt), '0');
        out += digits;
    } else if (decpt < n) {
        out += digits.substr(0, static_cast<size_t>(decpt));
        out += '.';
        out += digits.substr(static_cast<size_t>(decpt));
    } else {
        out += digits;
        out.append(static_cast<size_t>(decpt - n), '0');
        out += ".0";
    }
    return out;
}

void appendRepr(std::string& out, const Info& value) {
    switch (value.type()) {
    case Info::value_t::null:
    case Info::value_t::discarded:
        out += "None";
        break;
    case Info::value_t::boolean:
        out += value.get<bool>() ? "True" : "False";
        break;
    case Info::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Info::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Info::value_t::number_float:
        out += pyReprFloat(value.get<double>());
        break;
    case Info::value_t::string:
        out += pyReprText(value.get_ref<const std::string&>());
        break;
    case Info::value_t::binary: {
        out += "b'";
        for (auto b : value.get_binary()) {
            if (b == '\\' || b == '\'') {
                out += '\\';
                out += static_cast<char>(b);
            } else if (b >= 0x20 && b < 0x7F) {
                out += static_cast<char>(b);
            } else {
                appendHexEscape(out, b);
            }
        }
        out += '\'';
        break;
    }
    case Info::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ", ";
            first = false;
            appendRepr(out, item);
        }
        out += ']';
        break;
    }
    case Info::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += pyReprText(key);
            out += ": ";
            appendRepr(out, item);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::string pyReprText(std::string_view text) {
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool hasDouble = text.find('"') != std::string_view::npos;
    const char quote = hasSingle && !hasDouble ? '"' : '\'';

    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const auto cp = utf8::decode(text, i);
        if (!cp) {
            // Not UTF-8: show the byte rather than pass on a broken text.
            appendHexEscape(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        const char32_t c = *cp;
        if (c == static_cast<char32_t>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            appendHexEscape(out, c);
        } else if (c < 0x7F || isPrintableNonAscii(c)) {
            out.append(text.substr(start, i - start));
        } else {
            appendHexEscape(out, c);
        }
    }
    out += quote;
    return out;
}

std::string pyRepr(const Info& value) {
    std::string out;
    appendRepr(out, value);
    return out;
}

} // namespace vorn::errors
