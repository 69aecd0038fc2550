/*
 * Walks UTF-8 text one character at a time with ICU and lets a callback decide what happens to
 * each one. The callback receives the original bytes beside the code point, so accepted characters
 * are copied rather than encoded again, and its result says whether the walk goes on.
 */
#include "app/shell/utf8_text.hpp"

#include <algorithm>
#include <climits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vx {

namespace {

// Calls fn(c, bytes) for each character in order, c its code point (negative when malformed)
// and bytes its encoding in the text, until fn returns false.
template <class F>
void for_each_character(std::string_view text, F&& fn) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU's index is a signed 32-bit integer, so the walk covers at most INT32_MAX bytes.
    const auto n = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        if (!fn(c, text.substr(std::size_t(start), std::size_t(i - start)))) return;
    }
}

}  // namespace

bool valid_utf8(std::string_view text) {
    // Refused up front, because the walk would leave the tail unchecked.
    if (text.size() > std::size_t(INT32_MAX)) return false;
    bool ok = true;
    for_each_character(text, [&](UChar32 c, std::string_view) {
        ok = c >= 0;
        return ok;
    });
    return ok;
}

std::string replace_malformed_utf8(std::string_view text) {
    std::string out;
    for_each_character(text, [&](UChar32 c, std::string_view bytes) {
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(bytes);
        return true;
    });
    return out;
}

std::string keep_characters(std::string_view text, bool (*keep)(std::int32_t c)) {
    std::string out;
    for_each_character(text, [&](UChar32 c, std::string_view bytes) {
        // The sign is tested first, so keep never receives a negative code point.
        if (c >= 0 && keep(c)) out.append(bytes);
        return true;
    });
    return out;
}

bool is_alphanumeric(std::int32_t c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const std::int8_t t = u_charType(c);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace vx
