/*
 * Compares bytes after folding ASCII capitals; the first difference decides, else the shorter text
 * is smaller.
 */
#include "platform/ascii_text.h"

namespace plat {

namespace {

unsigned Lower(char c) {
    // Going through unsigned char makes bytes above 127 sort after ASCII, not as negatives.
    unsigned u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

}  // namespace

int AsciiCompareNoCase(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        unsigned x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace plat
