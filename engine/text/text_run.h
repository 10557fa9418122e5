// The text model of the markup text sprite: the attribute a run of characters was added
// under (fonts, colours, timing), one run per character, and the lines and ruby groups
// the layout builds over them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/base/counted_ptr.h"
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/base/win_types.h"
#include "engine/font/font.h"
#include "engine/image/gear_color.h"
#include "engine/widget/sc_window.h"

class GearTextSpriteContainer;

// What a character effector would do to each character is left open: the attribute only
// keeps the reference it was given (callers give none).
class GearTextSpriteEffector : public GearUnknownImpl<IUnknown> {};

// Colour overrides of an attribute.
enum GEAR_TEXT_ATTR_FLAG : uint32_t {
    GEAR_TEXT_ATTR_BASE_COLOR = 0x1,  // the base colours replace the style's for ordinary characters
    GEAR_TEXT_ATTR_RUBY_COLOR = 0x2,  // the ruby colours replace the style's for ruby characters
};

// The look of the characters added while it is current.
class GearTextAttrib : public GearObject {
public:
    uint32_t flags = 0;
    GearTextFontSet front;
    bool hasBack = false;
    // When present every character is drawn a second time with it, beneath all front glyphs.
    GearTextFontSet back;
    ref_ptr<GearTextSpriteEffector> effector;
    int charInterval = 0;  // ms of display delay per 20 pixels of advance
    int fadeTime = 0;      // ms
    GearColor baseColor, baseColor2;
    GearColor rubyColor, rubyColor2;

    // The back font set and the face names take no part: changing only those does not
    // start a new shared attribute.
    friend bool operator==(const GearTextAttrib& a, const GearTextAttrib& b);
};

enum GEAR_TEXT_RUN_FLAG : int32_t {
    GEAR_TEXT_RUN_NEWLINE = 0x1,
    GEAR_TEXT_RUN_RUBY = 0x10,
    GEAR_TEXT_RUN_RUBY_FIRST = 0x20,
    GEAR_TEXT_RUN_RUBY_LAST = 0x40,
    GEAR_TEXT_RUN_BASE_BEGIN = 0x100,
    GEAR_TEXT_RUN_BASE = 0x200,
    GEAR_TEXT_RUN_BASE_END = 0x400,
    GEAR_TEXT_RUN_NO_LINE_START = 0x1000,
    GEAR_TEXT_RUN_NO_LINE_END = 0x2000,
};

// One character of the text. A text holds thousands: the members are packed.
struct GearTextRun {
    int32_t flags = 0;
    int code = 0;  // 16-bit Shift-JIS code
    ref_ptr<GearTextAttrib> attrib;
    GearGlyphMetrics metrics;
    // Written by the layout for the timed display.
    bool laidOut = false;
    bool done = false;  // fully shown
    int xShift = 0;  // how far the glyph sits left inside its cell (fixed pitch)
    int fadeTime = 50;
    int interval = 150;
    RECT rect{0, 0, 0, 0};
    int xInLine = 0;
    uint32_t delay = 0;  // ms after the display started
    GearCountedPtr<GearTextSpriteContainer> container;  // none for line breaks
};

struct GearTextLine {
    int width = 0;   // sum of the advances
    int height = 0;  // ascent plus the deepest descent
    int ascent = 0;
    int charCount = 0;  // runs other than ruby and line breaks
    int lineGap = 0;    // largest font-set size among its characters
    // The runs that belong to it, ruby runs included: [firstRun, endRun). A line started
    // by a line break begins with that line-break run.
    size_t firstRun = 0;
    size_t endRun = 0;
    int top = 0;  // where the stacking put it, below the top margin
};

struct GearTextRubyGroup {
    int16_t baseWidth = 0;
    int16_t rubyWidth = 0;
    int16_t rubyHeight = 0;
    int16_t rubyAscent = 0;
    size_t firstBase = 0, lastBase = 0;
    size_t firstRuby = 0, lastRuby = 0;
    bool hasLastBase = false, hasRuby = false, closed = false;
};
