/*
 * Converts UTF-8 bytes to code points and back, and classifies code points for whitespace, letters
 * and direction. Both conversions put U+FFFD in place of anything that is not a scalar value, so
 * neither reports failure. The whitespace and letter tests settle ASCII by plain comparison and
 * ask ICU only about higher characters; strong_direction builds on the letter and right-to-left
 * tests.
 */
#include "engine/text/unicode_text.hpp"

#include <unicode/uchar.h>

namespace vx {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Sequence length and the smallest value it may encode (overlong forms are malformed).
        std::size_t len = 0;
        char32_t c = 0, min = 0;
        if (b >= 0xC2 && b <= 0xDF) len = 2, c = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, c = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, c = b & 0x07, min = 0x10000;
        std::size_t taken = 1;
        bool good = len != 0;
        for (; good && taken < len; ++taken) {
            // The byte that breaks a sequence is not counted in taken, so it is decoded afresh: E2
            // 82 41 gives U+FFFD, then 'A'.
            if (i + taken >= n || (p[i + taken] & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (p[i + taken] & 0x3F);
        }
        // Here all len bytes were read, so an overlong form or surrogate is skipped whole: ED A0
        // 80 gives one U+FFFD.
        if (good && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) good = false;
        out.push_back(good ? c : U'\uFFFD');
        i += good ? len : taken;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC.
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool is_text_whitespace(char32_t c) {
    if (c == U' ' || (c >= 0x09 && c <= 0x0D)) return true;
    // Nothing from U+0021 to U+0084 is whitespace, so the ICU lookup is skipped.
    if (c < 0x85) return false;
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

bool is_text_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    return c >= 0xAA && u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

bool is_rtl_char(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

TextDirection strong_direction(std::u32string_view chars) {
    for (char32_t c : chars) {
        // Must come before the letter test, since Hebrew and Arabic letters are alphabetic too and
        // would read as left-to-right.
        if (is_rtl_char(c)) return TextDirection::RightToLeft;
        if (is_text_letter(c)) return TextDirection::LeftToRight;
    }
    return TextDirection::Neutral;
}

}  // namespace vx
