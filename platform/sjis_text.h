// Shift-JIS (code page 932) helpers that count whole characters: a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character, so a second byte
// 0x5C is never a backslash and a second byte in 'a'..'z' is never a letter.
// A lead byte with nothing after it counts as a one-byte character.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Bytes of the character that starts at text[pos] (1 or 2); 0 when pos is past the end.
size_t SjisCharLength(std::string_view text, size_t pos);

// Offset of the last whole character, npos for an empty text.
size_t SjisLastCharStart(std::string_view text);

// Offset of the last single-byte character c (as _mbsrchr does), npos when none.
size_t SjisFindLast(std::string_view text, char c);

// Upper-casing of code page 932: ASCII a-z and the full-width Latin small letters
// (0x8281-0x829A) become capitals; everything else is kept byte for byte.
std::string SjisToUpper(std::string_view text);

// Compares as SjisToUpper of both would, without copying: <0, 0, >0.
int SjisCompareNoCase(std::string_view a, std::string_view b);

}  // namespace plat
