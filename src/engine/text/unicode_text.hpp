// Characters of text layers: UTF-8 decoding into Unicode scalar values, and the character
// classes the text paths decide by (whitespace, letters, right-to-left scripts).
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The text's Unicode scalar values in order; every malformed UTF-8 sequence gives one U+FFFD.
std::u32string decode_utf8(std::string_view text);
// Appends the UTF-8 form of one scalar value (surrogates and values past U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t c);

// The White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_text_whitespace(char32_t c);
// An ASCII letter, or a character from U+00AA up with the Alphabetic property.
bool is_text_letter(char32_t c);
// Hebrew, Arabic and the other right-to-left blocks up to U+08FF, and the Hebrew and Arabic
// presentation forms.
bool is_rtl_char(char32_t c);

enum class TextDirection : unsigned char { LeftToRight = 0, RightToLeft = 1, Neutral = 2 };

// The direction of a run of characters: the first right-to-left character or letter decides;
// Neutral when there is neither.
TextDirection strong_direction(std::u32string_view chars);

}  // namespace vx
