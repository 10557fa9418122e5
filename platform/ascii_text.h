// Byte-wise text comparison that folds only the ASCII letters, as the C runtime's
// case-blind compare does in the "C" locale. It knows nothing of double-byte
// characters: for Shift-JIS names use SjisCompareNoCase (sjis_text.h).
#pragma once
#include <string_view>

namespace plat {

// <0, 0, >0 as the texts compare with 'A'-'Z' taken as 'a'-'z'; every other byte
// counts as itself (unsigned), and a text that ends first is the smaller.
int AsciiCompareNoCase(std::string_view a, std::string_view b);

}  // namespace plat
