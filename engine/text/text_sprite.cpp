/*
 * Turns markup and plain Shift-JIS text into the sprite's runs, one per character, and resets them
 * again. AddMarkup walks the markup, collecting plain characters in a pending buffer, and flushes
 * them through AddText before each tag; ApplyTag turns a tag into a colour change or a ruby group.
 * AddText reuses one shared attribute object for as long as the current attribute compares equal
 * to the last one applied, and gives each run line-break or ruby-position flags. AddRun measures
 * the glyph and attaches a container child. HasRoom caps the runs at kMaxRuns and sets cut_, which
 * stops all adding until Clear.
 */
#include "engine/text/text_sprite.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/text/text_sprite_container.h"

namespace {

// Precondition: at < s.size(). A lead byte in a double-byte range takes two bytes, except as the
// string's last byte, where it counts alone so nothing reads past the end.
size_t SjisLength(const std::string& s, size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const bool dbcs = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    return dbcs && at + 1 < s.size() ? 2 : 1;
}

// A two-byte character is lead * 256 + trail: bytes 0x81 0x40 give 0x8140.
int CodeAt(const std::string& s, size_t at) {
    if (SjisLength(s, at) == 2) return static_cast<unsigned char>(s[at]) * 256 + static_cast<unsigned char>(s[at + 1]);
    return static_cast<unsigned char>(s[at]);
}

// The characters of a text, double-byte aware.
std::vector<int> Codes(const char* text) {
    std::vector<int> codes;
    const std::string s(text ? text : "");
    for (size_t at = 0; at < s.size(); at += SjisLength(s, at)) codes.push_back(CodeAt(s, at));
    return codes;
}

// The lists are applied in the order both, noEnd, noStart, so a later one overwrites an earlier
// one. A code listed in both and in noStart ends with GEAR_TEXT_RUN_NO_LINE_START alone.
std::shared_ptr<const std::map<int, int32_t>> LineBreakClasses(const char* noStart, const char* noEnd,
                                                               const char* both) {
    auto classes = std::make_shared<std::map<int, int32_t>>();
    for (int code : Codes(both)) (*classes)[code] = GEAR_TEXT_RUN_NO_LINE_START | GEAR_TEXT_RUN_NO_LINE_END;
    for (int code : Codes(noEnd)) (*classes)[code] = GEAR_TEXT_RUN_NO_LINE_END;
    for (int code : Codes(noStart)) (*classes)[code] = GEAR_TEXT_RUN_NO_LINE_START;
    return classes;
}

// Where what (one character) first appears from from on, double-byte aware; npos if nowhere.
size_t FindChar(const std::string& s, const std::string& what, size_t from = 0) {
    // Steps one whole character at a time, so a match never starts on the trail byte of a
    // double-byte character.
    for (size_t at = from; at < s.size(); at += SjisLength(s, at))
        if (s.compare(at, what.size(), what) == 0) return at;
    return std::string::npos;
}

bool IsControl(int code) { return code < 0x20 || code == 0x7F; }

// The full-width tag delimiters, converted once on first use through the function-local static in
// Wide().
struct FullWidth {
    std::string open = GearSjis("＜"), close = GearSjis("＞"), equals = GearSjis("＝"), hash = GearSjis("＃");
};
const FullWidth& Wide() {
    static const FullWidth wide;
    return wide;
}

}  // namespace

// The colour checks run only once the flags are known to be equal. Colours under a cleared flag
// are ignored, so stale values there do not split attributes.
bool operator==(const GearTextAttrib& a, const GearTextAttrib& b) {
    if (a.flags != b.flags || a.front.fixedWidth != b.front.fixedWidth || a.front.size != b.front.size ||
        a.front.mainStyle != b.front.mainStyle || a.front.secondStyle != b.front.secondStyle ||
        a.effector.Peek() != b.effector.Peek() || a.charInterval != b.charInterval || a.fadeTime != b.fadeTime)
        return false;
    if ((a.flags & GEAR_TEXT_ATTR_BASE_COLOR) && (a.baseColor != b.baseColor || a.baseColor2 != b.baseColor2))
        return false;
    if ((a.flags & GEAR_TEXT_ATTR_RUBY_COLOR) && (a.rubyColor != b.rubyColor || a.rubyColor2 != b.rubyColor2))
        return false;
    return true;
}

GearTextSprite::GearTextSprite() {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    // Without a font maker no glyph can be measured, so construction stops with a fatal error.
    if (!mng || FAILED(mng->GetInstance(IID_IGFontMaker, fontMaker_.ReceiveUnknown())) || !fontMaker_.Get())
        g_gearFatalError.Raise("%s", GearSjis("IGFontMakerの取得に失敗しました。").c_str());
    // The display clock never reads 0, which stands for "not started".
    clock_.Set(1, 0);
    // Worked out once: every text sprite starts from the standard classes.
    static const std::shared_ptr<const std::map<int, int32_t>> standard = LineBreakClasses(
        GearSjis("━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!%),.:;?]}｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ")
            .c_str(),
        (GearSjis("‘“（〔［｛〈《「『【￥＄") + "$([\\{\xA2\"").c_str(), "");
    classes_ = standard;
    needsLayout_ = false;
    Clear();
    SetEnabled(false);
    overflow_ = false;
    SetFlags(GEAR_JOB_DRAW);
}

// Unlinks each container from its run before the deque of runs is freed, so no container keeps
// pointing at a destroyed run.
GearTextSprite::~GearTextSprite() {
    for (GearTextRun& run : runs_)
        if (run.container.Get()) run.container->SetRun(nullptr);
}

void GearTextSprite::SetLineBreakClasses(const char* noStart, const char* noEnd, const char* both) {
    classes_ = LineBreakClasses(noStart, noEnd, both);
}

// Codes in no list get class 0: they may start and end a line.
int32_t GearTextSprite::LineBreakClass(int code) const {
    auto it = classes_->find(code);
    return it == classes_->end() ? 0 : it->second;
}

void GearTextSprite::SetCharEffector(GearTextSpriteEffector* effector, int fadeMs) {
    current_.effector = ref_ptr<GearTextSpriteEffector>(effector);
    current_.fadeTime = fadeMs;
}

// One colour for base and ruby, first and second colour alike. Setting both flags also turns fixed
// pitch off for text added afterwards (see AddText).
void GearTextSprite::SetColor(uint32_t rgba) {
    const GearColor colour = GearColor::FromRgba(rgba);
    current_.baseColor = current_.baseColor2 = current_.rubyColor = current_.rubyColor2 = colour;
    current_.flags |= GEAR_TEXT_ATTR_BASE_COLOR | GEAR_TEXT_ATTR_RUBY_COLOR;
}

// The first vsnprintf only measures and consumes args, so the copy feeds the second one. The
// buffer holds needed + 1 bytes for the terminator, which the resize then drops.
HRESULT GearTextSprite::AddMarkupF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return E_FAIL;
    }
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(needed));
    return AddMarkup(text.c_str());
}

// A backslash adds the next character (both bytes of a double-byte one) literally. A tag opened by
// '<' must close with '>', and one opened by the full-width bracket with the full-width close. The
// whole tag, delimiters included, goes to ApplyTag.
HRESULT GearTextSprite::AddMarkup(const char* markup) {
    if (!markup) return S_OK;
    const std::string s(markup);
    const FullWidth& wide = Wide();
    std::string pending;
    auto flush = [&] {
        if (!pending.empty()) AddText(pending.c_str(), nullptr);
        pending.clear();
    };
    auto unclosed = [] {
        g_gearErrorMessage.Show("%s", GearSjis("タグの閉じ忘れです").c_str());
        return E_FAIL;
    };
    size_t at = 0;
    while (at < s.size() && !cut_) {
        // More than 2 * kMaxRuns bytes hold at least kMaxRuns characters, enough to fill the runs,
        // so flushing here sets cut_ and the walk stops instead of reading the rest of a huge
        // input.
        if (pending.size() > 2 * kMaxRuns) flush();  // in pieces, so a cut ends the walk
        const size_t length = SjisLength(s, at);
        if (s[at] == '\\') {
            if (at + 1 >= s.size()) return unclosed();  // the pending text goes with it
            const size_t escaped = SjisLength(s, at + 1);
            pending.append(s, at + 1, escaped);
            at += 1 + escaped;
            continue;
        }
        const bool ascii = s[at] == '<';
        if (ascii || s.compare(at, wide.open.size(), wide.open) == 0) {
            const std::string& close = ascii ? std::string(">") : wide.close;
            const size_t body = at + length;
            const size_t end = FindChar(s, close, body);
            if (end == std::string::npos) {
                flush();
                return unclosed();
            }
            flush();
            // The result is ignored: a ruby tag without a separator shows its message and the walk
            // goes on.
            ApplyTag(this, s.substr(at, end + close.size() - at).c_str());
            at = end + close.size();
            continue;
        }
        pending.append(s, at, length);
        at += length;
    }
    flush();
    return S_OK;
}

bool GearTextSprite::ApplyTag(GearTextSprite*, const char* tagText) {
    const std::string tag(tagText ? tagText : "");
    const FullWidth& wide = Wide();
    std::string open, close, hash, first, second;
    // An ASCII tag looks for '=' first and then the full-width one as the ruby separator; a
    // full-width tag does the opposite.
    if (tag.compare(0, 1, "<") == 0) {
        open = "<", close = ">", hash = "#", first = "=", second = wide.equals;
    } else if (tag.compare(0, wide.open.size(), wide.open) == 0) {
        open = wide.open, close = wide.close, hash = wide.hash, first = wide.equals, second = "=";
    } else {
        return true;
    }
    // A tag missing its closing delimiter keeps everything after the opener as its body.
    const size_t closeAt = tag.size() >= close.size() && tag.compare(tag.size() - close.size(), close.size(), close) == 0
                               ? tag.size() - close.size()
                               : tag.size();
    const std::string body = tag.substr(open.size(), closeAt - open.size());
    if (body.compare(0, hash.size(), hash) == 0) {
        const std::string digits = body.substr(hash.size());
        unsigned value = 0;
        // Up to six hex digits mean RGB and get alpha 0xFF: "<#FF0000>" gives 0xFF0000FF. Exactly
        // eight mean RGBA. Seven or more than eight change nothing. Digits that do not parse give
        // opaque white.
        if (digits.size() <= 6) {
            if (std::sscanf(digits.c_str(), "%06x", &value) != 1) value = 0xFFFFFF;
            SetColor(value * 256u + 0xFFu);
        } else if (digits.size() == 8) {
            if (std::sscanf(digits.c_str(), "%08x", &value) != 1) value = 0xFFFFFFFFu;
            SetColor(value);
        }
        return true;
    }
    size_t separator = FindChar(body, first);
    std::string used = first;
    if (separator == std::string::npos) separator = FindChar(body, second), used = second;
    if (separator == std::string::npos) {
        g_gearErrorMessage.Show("%s", GearSjis("ルビ指定が異常です").c_str());
        return false;
    }
    // "<abc=xyz>" becomes AddText("abc", "xyz"): base before the separator, ruby after it.
    AddText(body.substr(0, separator).c_str(), body.substr(separator + used.size()).c_str());
    return true;
}

// The container keeps &run. The runs live in a deque, and emplace_back on a deque leaves
// references to earlier elements valid.
void GearTextSprite::AddRun(int32_t flags, int code, bool fixedPitch) {
    Unshown();
    GearTextRun& run = runs_.emplace_back();
    run.flags = flags;
    run.code = code;
    run.attrib = shared_;
    // A code the font cannot measure is replaced by 0x8140 and measured again from zeroed metrics.
    if (FAILED(RealizeFrontBg(&run, nullptr, nullptr, &run.metrics))) {
        run.code = 0x8140;  // the full-width space stands in for what the font cannot measure
        run.metrics = {};
        RealizeFrontBg(&run, nullptr, nullptr, &run.metrics);
    }
    GearCountedPtr<GearTextSpriteContainer> container(new GearTextSpriteContainer(this));
    container->SetRun(&run);
    run.container = container;
    AddChild(container.Get(), 0);
    // Double-byte codes take the whole cell and single-byte codes half of it, with the glyph
    // centred. With a 24-pixel cell and a single-byte glyph of advance 8, the advance becomes 12
    // and the shift is (8 - 12) / 2 = -2, also added to the left bearing.
    if (fixedPitch) {
        const int cell = current_.front.fixedWidth;
        const int advance = run.code >= 0x100 ? cell : cell / 2;
        const int shift = (run.metrics.advance - advance) / 2;
        run.metrics.advance = static_cast<int16_t>(advance);
        run.xShift = shift;
        run.metrics.leftBearing = static_cast<int16_t>(run.metrics.leftBearing + shift);
    }
}

bool GearTextSprite::HasRoom(size_t runs) {
    if (runs_.size() + runs <= kMaxRuns) return true;
    // The trace is written only when the text first becomes cut.
    if (!cut_) g_gearDebugTrace.Print("GearTextSprite: text cut after %zu characters", runs_.size());
    cut_ = true;
    return false;
}

void GearTextSprite::AddText(const char* text, const char* ruby) {
    if (!text || cut_) return;
    // A new shared attribute is made only when the current one differs from the last one applied.
    // Runs added under an unchanged attribute share one object.
    if (!(current_ == applied_) || !shared_.Get()) shared_ = ref_ptr<GearTextAttrib>(new GearTextAttrib(current_));
    const bool fixedPitch =
        (current_.flags & (GEAR_TEXT_ATTR_BASE_COLOR | GEAR_TEXT_ATTR_RUBY_COLOR)) == 0 && current_.front.fixedWidth != 0;
    const bool withRuby = ruby != nullptr;
    const std::vector<int> codes = Codes(text);
    // The base group's characters, to tell the first, middle and last apart.
    size_t shown = 0;
    // Counts only printable characters, so line breaks and control codes do not change which base
    // character counts as first or last.
    for (int code : codes)
        if (!IsControl(code)) ++shown;
    size_t index = 0;
    for (int code : codes) {
        if (!HasRoom(1)) break;
        // A line break is a bare run with no attribute or container, and it is not measured.
        if (code == 0x0A) {
            runs_.emplace_back().flags = GEAR_TEXT_RUN_NEWLINE;
            continue;
        }
        if (IsControl(code)) continue;
        int32_t flags;
        if (withRuby) {
            // A lone base character is BASE_BEGIN|BASE|BASE_END. With three, the first gets
            // NO_LINE_END, the middle one both NO_LINE flags and the last NO_LINE_START, so a line
            // never breaks inside the group.
            if (shown == 1)
                flags = 0x0700;
            else if (index == 0)
                flags = 0x2300;
            else if (index + 1 == shown)
                flags = 0x1600;
            else
                flags = 0x3200;
        } else {
            flags = LineBreakClass(code);
        }
        ++index;
        AddRun(flags, code, fixedPitch);
    }
    // Ruby is added only after a non-empty base and when the ruby has characters. Its control
    // codes are removed before the room check.
    if (!codes.empty() && ruby && *ruby && !cut_) {
        std::vector<int> rubyCodes;
        for (int code : Codes(ruby))
            if (!IsControl(code)) rubyCodes.push_back(code);
        // A ruby group is whole or left out: a part of one would read as another word.
        if (!HasRoom(rubyCodes.size())) rubyCodes.clear();
        for (size_t i = 0; i < rubyCodes.size(); ++i) {
            int32_t flags = GEAR_TEXT_RUN_RUBY;
            if (i == 0) flags |= GEAR_TEXT_RUN_RUBY_FIRST;
            if (i + 1 == rubyCodes.size()) flags |= GEAR_TEXT_RUN_RUBY_LAST;
            AddRun(flags, rubyCodes[i], false);
        }
    }
    needsLayout_ = true;
    // Remembered so the next AddText can tell whether shared_ still fits.
    applied_ = current_;
}

// A line break added here carries the shared attribute but no container.
void GearTextSprite::AddNewLine() {
    if (!HasRoom(1)) return;
    GearTextRun& run = runs_.emplace_back();
    run.flags = GEAR_TEXT_RUN_NEWLINE;
    run.attrib = shared_;
}

// Each container is unrealized, unlinked from its run and detached before the runs are freed. The
// attribute returns to the stored default, the end position to the top-left margin, and cut_ is
// cleared so text can be added again.
void GearTextSprite::Clear() {
    Unshown();
    lines_.clear();
    for (GearTextRun& run : runs_) {
        if (!run.container.Get()) continue;
        run.container->Unrealize();
        run.container->SetRun(nullptr);
        run.container->Detach();
    }
    runs_.clear();
    groups_.clear();
    placed_.clear();
    displayStart_ = 0;
    current_ = default_;
    applied_ = current_;
    shared_ = ref_ptr<GearTextAttrib>(new GearTextAttrib(default_));
    endPos_[0] = margin_[0];
    endPos_[1] = margin_[1];
    overflow_ = false;
    cut_ = false;
    needsLayout_ = true;
}
