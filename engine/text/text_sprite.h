// GearTextSprite: a piece of Shift-JIS text shown inside a sprite of fixed or growing
// size. Markup and plain text become one run per character, each pointing at the
// attribute (fonts, colours, timing) that was current when it was added; the layout
// places the runs into lines with the Japanese line-breaking rules and ruby above its
// base; each run's container shows its glyph, and the sprite's step reveals the
// characters one after another on the frame clock. The sprite paints nothing itself.
#pragma once
#include <deque>
#include <map>
#include <memory>

#include "engine/font/font_maker.h"
#include "engine/registry/counter.h"
#include "engine/text/text_run.h"
#include "engine/widget/ui_sprite.h"

struct IGBg;

class GearTextSprite : public GearUISprite {
public:
    GearTextSprite();
    ~GearTextSprite() override;

    // No window shows this many runs (characters, ruby and line breaks): text added
    // beyond them is dropped, and the cut written to the debug trace once.
    static constexpr size_t kMaxRuns = 8192;

    // Text. E_FAIL on an unclosed tag or a backslash at the very end (text added before
    // it stays).
    virtual HRESULT AddMarkup(const char* markup);
    virtual HRESULT AddMarkupF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // With ruby, the text is the base of one ruby group.
    virtual void AddText(const char* text, const char* ruby);
    virtual void AddNewLine();
    virtual void Clear();
    virtual void StoreDefaultAttrib() { default_ = current_; }

    // The current attribute: text added afterwards uses it.
    virtual void SetFont(const GearTextFontSet& set) { current_.front = set; }
    virtual void SetBackFont(const GearTextFontSet& set) {
        current_.back = set;
        current_.hasBack = true;
    }
    virtual void SetCharInterval(int ms) { current_.charInterval = ms; }
    virtual int GetCharInterval() { return current_.charInterval; }
    virtual void SetCharEffector(GearTextSpriteEffector* effector, int fadeMs);
    // 0xRRGGBBAA for ordinary and ruby characters alike.
    virtual void SetColor(uint32_t rgba);
    // The built-in tags: colour "<#RRGGBB>" and ruby "<base=ruby>". False on a ruby tag
    // without a separator.
    virtual bool ApplyTag(GearTextSprite* sprite, const char* tag);

    // Layout. E_FAIL when there is no width to lay out into.
    virtual HRESULT Layout();
    virtual void SetMargin(int left, int top, int right, int bottom);
    virtual void SetAutoSize(bool width, bool height) {
        autoWidth_ = width;
        autoHeight_ = height;
    }
    // Wrapped lines spread to the width.
    virtual void SetJustify(bool justify) { justify_ = justify; }
    virtual bool IsOverflowed() { return overflow_; }
    // Text was dropped at kMaxRuns since the last Clear.
    bool IsCut() const { return cut_; }
    // Where a mark after the text goes: after its last character, or at the start of the
    // next line when that one ends a full line or the text ends with a line break.
    virtual const int* GetEndPos() { return endPos_; }
    using GearSprite::SetSize;
    void SetSize(int width, int height) override;
    void OnAttach() override { needsLayout_ = true; }

    // Glyphs and the timed display.
    virtual HRESULT RealizeFrontBg(GearTextRun* run, IGBg** image, RECT* glyphRect, GearGlyphMetrics* metrics);
    // E_FAIL when the run's attribute has no back font set.
    virtual HRESULT RealizeBg(GearTextRun* run, IGBg** image, RECT* glyphRect, GearGlyphMetrics* metrics);
    void Step() override;
    // Still laying out or showing its characters one by one: every frame.
    GearFrameDue FrameDue() override;
    virtual void FinishTyping();
    virtual bool IsTypingDone();
    // The whole text, every character opaque, into a new picture of the sprite's size.
    virtual HRESULT RenderToBg(IGBg** out);

    // Line-break classes: a later list replaces an earlier one for the same code.
    void SetLineBreakClasses(const char* noStart, const char* noEnd, const char* both);
    int32_t LineBreakClass(int code) const;

    // For inspection by tests and tools.
    const std::deque<GearTextRun>& Runs() const { return runs_; }
    const std::deque<GearTextLine>& Lines() const { return lines_; }
    bool NeedsLayout() const { return needsLayout_; }
    const GearTextAttrib& CurrentAttrib() const { return current_; }

private:
    friend class GearTextSpriteContainer;
    // Something the step reads changed: the next step looks at every run again.
    void Unshown() { shownWhole_ = false; }
    HRESULT RealizeLayer(GearTextRun* run, bool back, IGBg** image, RECT* glyphRect, GearGlyphMetrics* metrics);
    void AddRun(int32_t flags, int code, bool fixedPitch);
    // False, and the text marked as cut, once the runs are full.
    bool HasRoom(size_t runs);
    // One pass of the layout; false when it must be redone without the rules.
    enum class PassResult { Done, Retry, NoWidth };
    PassResult LayoutPass(bool stepBack, int& width);
    void CloseWrapped(GearTextLine& line, int width);
    void PlaceRuns();
    // Stacks the lines; answers the height they need when it must grow.
    bool StackLines(int& height);
    void SetEndPos(int width);
    uint32_t Now();

    ref_ptr<IGFontMaker> fontMaker_;
    GearTimeCounter clock_;
    uint32_t displayStart_ = 0;  // 0: not started
    // The last step found every laid-out character shown whole and left each container so,
    // and nothing changed since: a waiting page's steps then read none of its runs (a frame
    // after a rest pays for every line of memory it reads).
    bool shownWhole_ = false;
    GearTextAttrib default_, current_, applied_;
    ref_ptr<GearTextAttrib> shared_;
    std::deque<GearTextRun> runs_;
    // Shared: every sprite starts from the same standard table and few set their own.
    std::shared_ptr<const std::map<int, int32_t>> classes_;

    bool needsLayout_ = false;
    int endPos_[2] = {0, 0};
    int margin_[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool justify_ = true;
    std::deque<GearTextLine> lines_;
    std::map<size_t, GearTextRubyGroup> groups_;  // by first base run
    std::deque<bool> placed_;  // runs the last layout placed (a stray ruby run is not)
    bool autoWidth_ = false, autoHeight_ = false;
    bool overflow_ = false;
    bool cut_ = false;
};

// Builds a decoration from font-style tags ("<edge size=2><font color=FF0000FF>") and
// registers font and decoration under the style with the font maker. E_FAIL without a tag.
HRESULT RegisterFontStyle(const GUID* style, IGFont* font, const char* tags);
