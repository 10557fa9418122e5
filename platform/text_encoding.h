// Conversion between the engine's Shift-JIS (code page 932) text and UTF-8,
// used only where text leaves or enters the engine.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Characters that cannot be converted become '?'; the conversion never fails.
std::string Cp932ToUtf8(std::string_view sjis);
std::string Utf8ToCp932(std::string_view utf8);

// True for a byte that starts a two-byte Shift-JIS character.
constexpr bool IsSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace plat
