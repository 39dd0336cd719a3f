#pragma once
// UTF-8 decoding shared by the text form and the settings reader (internal to the library).

#include <optional>
#include <string_view>

namespace vorn::errors::utf8 {

// Decodes one sequence at text[i] and advances i past it. Overlong forms, surrogates and truncated
// sequences give nullopt and leave i where it was.
inline std::optional<char32_t> decode(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + len > text.size())
        return std::nullopt;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minForLen[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    i += len;
    return cp;
}

inline bool isValid(std::string_view text) {
    size_t i = 0;
    while (i < text.size())
        if (!decode(text, i))
            return false;
    return true;
}

} // namespace vorn::errors::utf8
