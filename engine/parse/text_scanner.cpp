/*
 * Keeps start, cursor and end pointers into one Shift-JIS buffer and can own a shared copy of that
 * buffer. Next, Match, ReadTo and ReadInt all move cursor_ by CharLength steps or by single-byte
 * tests. Match moves the cursor only on a full match, which lets ReadTo probe for the delimiter
 * and step back.
 */
#include "engine/parse/text_scanner.h"

#include <cstring>

#include "platform/text_encoding.h"

GearTextScanner::GearTextScanner(const char* text, bool copy) { SetText(text, copy); }

HRESULT GearTextScanner::SetText(const char* text, bool copy) {
    owned_.reset();
    if (text && copy) {
        owned_ = std::make_shared<const std::string>(text);
        text = owned_->c_str();
    }
    begin_ = cursor_ = text;
    // Null text leaves all three pointers null, so IsEnd is true at once.
    end_ = text ? text + std::strlen(text) : nullptr;
    return S_OK;
}

size_t GearTextScanner::CharLength(const char* p) const {
    if (p >= end_) return 0;
    // A lead byte in the last position counts as one byte, so a cut-off pair never reads past
    // end_.
    return plat::IsSjisLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end_ ? 2 : 1;
}

int GearTextScanner::PeekChar() const {
    size_t len = CharLength(cursor_);
    if (len == 0) return 0;
    int c = static_cast<unsigned char>(cursor_[0]);
    // For example, bytes 0x82 0xA0 give 0x82 × 256 + 0xA0 = 33440.
    return len == 2 ? c * 256 + static_cast<unsigned char>(cursor_[1]) : c;
}

std::string GearTextScanner::PeekCharString() const { return std::string(cursor_, CharLength(cursor_)); }

bool GearTextScanner::Next() {
    size_t len = CharLength(cursor_);
    cursor_ += len;
    return len == 2;
}

GearTextScanner GearTextScanner::operator++(int) {
    GearTextScanner old(*this);
    Next();
    return old;
}

HRESULT GearTextScanner::SkipSpace() {
    while (cursor_ < end_) {
        char c = *cursor_;
        bool blank = c == ' ' || c == '\t' || (!lineMode_ && (c == '\r' || c == '\n'));
        if (!blank) return S_OK;
        ++cursor_;
    }
    return E_FAIL;
}

bool GearTextScanner::SkipNewlines() {
    if (IsEnd()) return false;
    const char* start = cursor_;
    while (cursor_ < end_ && (*cursor_ == '\r' || *cursor_ == '\n')) ++cursor_;
    return cursor_ != start;
}

namespace {
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
}  // namespace

bool GearTextScanner::Match(const char* literal, bool exact) {
    if (!literal) return false;
    const char* p = cursor_;
    const char* lit = literal;
    const char* litEnd = literal + std::strlen(literal);
    while (lit < litEnd) {
        size_t litLen = plat::IsSjisLeadByte(static_cast<unsigned char>(*lit)) && lit + 1 < litEnd ? 2 : 1;
        size_t len = CharLength(p);
        // The lengths must agree, so a one-byte letter never matches the lead byte of a pair.
        if (len != litLen) return false;
        if (len == 2) {
            if (p[0] != lit[0] || p[1] != lit[1]) return false;
        } else if (exact ? *p != *lit : Upper(*p) != Upper(*lit)) {
            return false;
        }
        p += len;
        lit += litLen;
    }
    // An empty literal matches here without moving.
    cursor_ = p;
    return true;
}

HRESULT GearTextScanner::ReadTo(const char* delimiter, std::string* out, bool exact) {
    if (out) out->clear();
    const char* start = cursor_;
    for (;;) {
        const char* here = cursor_;
        if (Match(delimiter, exact)) {
            // Match moved past the delimiter, and stepping back leaves the delimiter unread.
            cursor_ = here;
            if (out) out->assign(start, here);
            return S_OK;
        }
        // This test comes after Match, so an empty delimiter still matches at the end.
        if (IsEnd()) break;
        Next();
    }
    cursor_ = start;
    return E_FAIL;
}

std::string GearTextScanner::ReadToString(const char* delimiter, bool exact) {
    std::string out;
    ReadTo(delimiter, &out, exact);
    return out;
}

HRESULT GearTextScanner::ReadInt(int* out) {
    if (!out || FAILED(SkipSpace())) return E_FAIL;
    *out = 0;
    bool negative = false;
    // The sign must touch the digits, because no blanks are skipped after it.
    if (*cursor_ == '+' || *cursor_ == '-') {
        negative = *cursor_ == '-';
        ++cursor_;
    }
    uint32_t value = 0;
    bool digits = false;
    while (cursor_ < end_ && *cursor_ >= '0' && *cursor_ <= '9') {
        // The value wraps modulo 2^32, so "4294967297" reads as 1.
        value = value * 10 + static_cast<uint32_t>(*cursor_ - '0');
        digits = true;
        ++cursor_;
    }
    // Negating in unsigned keeps "-2147483648" exact: 0x80000000 becomes INT_MIN.
    if (negative) value = 0u - value;
    *out = static_cast<int>(value);
    return digits ? S_OK : E_FAIL;
}
