// A cursor over zero-terminated Shift-JIS text with the matching and reading steps
// that the styled-text, scenario and preview readers build on. A lead byte and the
// byte after it move together everywhere. Codes: S_OK, or E_FAIL as each step says.
#pragma once
#include <memory>
#include <string>

#include "engine/base/object.h"

class GearTextScanner {
public:
    // Without copy the caller's text must outlive every scanner made from this one.
    explicit GearTextScanner(const char* text = nullptr, bool copy = false);
    virtual ~GearTextScanner() = default;
    // Copies share the text (an owned copy stays alive while any of them uses it).
    GearTextScanner(const GearTextScanner&) = default;
    GearTextScanner& operator=(const GearTextScanner&) = default;

    HRESULT SetText(const char* text, bool copy);

    bool IsEnd() const { return cursor_ == end_; }
    // lead × 256 + trail for a double-byte character, else the byte; 0 at the end.
    int PeekChar() const;
    // The character at the cursor (1 or 2 bytes), "" at the end.
    std::string PeekCharString() const;
    // Past one character, never beyond the end; true when it was a double-byte one.
    bool Next();
    // A copy at the old position, then Next().
    GearTextScanner operator++(int);

    // Skips space and tab (and CR, LF unless in line mode); E_FAIL when it reaches the end.
    HRESULT SkipSpace();
    // Skips CR and LF; false at the end, else whether any was skipped.
    bool SkipNewlines();
    // Moves past the literal when the text here matches it. Without exact, one-byte
    // letters match either case; double-byte characters always match exactly.
    bool Match(const char* literal, bool exact);
    // Reads up to (not past) the first place that matches the delimiter. Not found:
    // E_FAIL, out empty, cursor back where it was.
    HRESULT ReadTo(const char* delimiter, std::string* out, bool exact);
    std::string ReadToString(const char* delimiter, bool exact);
    // An optionally signed decimal number after blanks. E_FAIL at the end (out
    // untouched) or with no digit (out = 0, cursor after the sign). Digits beyond the
    // int range wrap rather than overflow.
    HRESULT ReadInt(int* out);

    // Offset of the cursor from the start of the text.
    size_t Position() const { return static_cast<size_t>(cursor_ - begin_); }

private:
    size_t CharLength(const char* p) const;

    const char* cursor_ = nullptr;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    bool lineMode_ = false;
    std::shared_ptr<const std::string> owned_;
};
