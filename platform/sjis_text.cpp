/*
 * Walks Shift-JIS text one whole character at a time, stepping from each character start to the
 * next with SjisCharLength, so that searching, upper-casing and comparing never treat a trail byte
 * as a character of its own. UpperCode gives each character one number under one case rule, which
 * SjisToUpper writes back and SjisCompareNoCase compares, so the two always agree.
 */
#include "platform/sjis_text.h"

#include "platform/text_encoding.h"

namespace plat {

namespace {

// One character as a number: the byte, or lead × 256 + trail, upper-cased.
unsigned UpperCode(std::string_view text, size_t pos, size_t len) {
    unsigned c = static_cast<unsigned char>(text[pos]);
    if (len == 2) {
        c = c * 256 + static_cast<unsigned char>(text[pos + 1]);
        // A pair in the full-width small range moves down by 0x21 to its capital, e.g. 0x8281
        // becomes 0x8260; any other pair passes unchanged.
        if (c >= 0x8281 && c <= 0x829A) c -= 0x21;
        return c;
    }
    // Only a lone byte is upper-cased as ASCII, so a trail byte in 'a'..'z' never reaches this
    // line.
    if (c >= 'a' && c <= 'z') c -= 0x20;
    return c;
}

}  // namespace

size_t SjisCharLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    return IsSjisLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

size_t SjisLastCharStart(std::string_view text) {
    size_t last = std::string_view::npos;
    // Each step lands only on a character start, so last ends on the start of the final character;
    // a trailing lone lead byte counts as one.
    for (size_t pos = 0; pos < text.size(); pos += SjisCharLength(text, pos)) last = pos;
    return last;
}

size_t SjisFindLast(std::string_view text, char c) {
    size_t found = std::string_view::npos;
    for (size_t pos = 0, len; pos < text.size(); pos += len) {
        len = SjisCharLength(text, pos);
        // Only one-byte characters are tested, so a trail byte equal to c is never found.
        if (len == 1 && text[pos] == c) found = pos;
    }
    return found;
}

std::string SjisToUpper(std::string_view text) {
    // Upper-casing never changes a character's byte count, so each result can be written at the
    // same offsets of a same-sized copy.
    std::string out(text);
    for (size_t pos = 0, len; pos < text.size(); pos += len) {
        len = SjisCharLength(text, pos);
        unsigned code = UpperCode(text, pos, len);
        if (len == 2) {
            out[pos] = static_cast<char>(code >> 8);
            out[pos + 1] = static_cast<char>(code & 0xFF);
        } else {
            out[pos] = static_cast<char>(code);
        }
    }
    return out;
}

int SjisCompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = SjisCharLength(a, i), lb = SjisCharLength(b, j);
        unsigned ca = UpperCode(a, i, la), cb = UpperCode(b, j, lb);
        // Compare as bytes would: a one-byte character against the lead byte of a pair.
        if (la != lb) {
            // A one-byte character against a pair compares with the pair's lead byte; when those
            // are equal, the one-byte character sorts first.
            unsigned fa = la == 2 ? ca >> 8 : ca, fb = lb == 2 ? cb >> 8 : cb;
            if (fa != fb) return fa < fb ? -1 : 1;
            return la < lb ? -1 : 1;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        i += la;
        j += lb;
    }
    // All compared characters matched, so the text with bytes left over sorts after the other.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace plat
