// UTF-8 text that comes from outside the program (paths, settings files, document names):
// checking it, showing it with its malformed sequences replaced, and keeping the characters a
// rule accepts. Characters are read as ICU's U8_NEXT reads them, so a malformed sequence
// counts as one bad character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Every byte belongs to a well-formed character.
bool valid_utf8(std::string_view text);
// The text with each malformed sequence shown as U+FFFD.
std::string replace_malformed_utf8(std::string_view text);
// The characters c of the text for which keep(c) holds, in order; malformed sequences dropped.
std::string keep_characters(std::string_view text, bool (*keep)(std::int32_t c));
// A letter (the Alphabetic property) or a number (decimal digit, letter or other number).
bool is_alphanumeric(std::int32_t c);

}  // namespace vx
