#include "platform/glyph_source.h"

#include <array>
#include <atomic>

#include "platform/text_encoding.h"

namespace plat {

namespace {
GlyphSource* g_installed = nullptr;
}  // namespace

GlyphSource& CurrentGlyphSource() {
    if (g_installed) return *g_installed;
    // Made on first use: fontconfig's scan of the installed fonts takes a moment.
    static std::unique_ptr<GlyphSource> system = MakeSystemGlyphSource();
    return *system;
}

GlyphSource* SetCurrentGlyphSource(GlyphSource* source) {
    GlyphSource* previous = g_installed;
    g_installed = source;
    return previous;
}

bool SjisCodeToUnicodePlain(uint16_t code, char32_t* out) {
    std::string bytes;
    if (code > 0xFF) {
        if (!IsSjisLeadByte(static_cast<unsigned char>(code >> 8))) return false;
        bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    } else {
        // Control codes and the bytes code page 932 leaves unassigned.
        if (code < 0x20 || code == 0x7F || code == 0x80 || code == 0xA0 || code >= 0xFD || IsSjisLeadByte(code))
            return false;
        bytes = {static_cast<char>(code)};
    }
    const std::string utf8 = Cp932ToUtf8(bytes);
    // The converter writes '?' for what it cannot map.
    if (utf8.empty() || (utf8 == "?" && bytes != "?")) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t length = s[0] < 0x80 ? 1 : s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : 2;
    if (length != utf8.size()) return false;
    char32_t c = length == 1 ? s[0] : length == 2 ? (s[0] & 0x1F) : length == 3 ? (s[0] & 0x0F) : (s[0] & 0x07);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (s[i] & 0x3F);
    *out = c;
    return true;
}

bool SjisCodeToUnicode(uint16_t code, char32_t* out) {
    // A conversion opens an iconv descriptor, which costs more than rendering a small
    // glyph: each code is converted once and remembered. 0 is "not asked yet" (no code
    // maps to it), kNone "no character".
    constexpr char32_t kNone = 0xFFFFFFFF;
    static std::array<std::atomic<char32_t>, 0x10000> known{};
    std::atomic<char32_t>& slot = known[code];
    char32_t c = slot.load(std::memory_order_relaxed);
    if (c == 0) {
        if (!SjisCodeToUnicodePlain(code, &c)) c = kNone;
        slot.store(c, std::memory_order_relaxed);
    }
    if (c == kNone) return false;
    *out = c;
    return true;
}

}  // namespace plat
