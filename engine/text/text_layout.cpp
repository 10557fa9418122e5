/*
 * Lays a text sprite's runs out into lines and positions, in a fixed order. LayoutPass breaks the
 * runs into lines and collects ruby groups. PlaceRuns gives each run a rectangle within its line
 * and a typing delay. StackLines stacks the lines downward and hands the rectangles to the
 * containers, and SetEndPos finds where further text would start. Layout runs these steps in turn,
 * retries the line breaking once without stepping back, and grows the sprite when auto size needs
 * more room.
 */
#include <algorithm>
#include <optional>

#include "engine/base/diagnostics.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"

void GearTextSprite::SetMargin(int left, int top, int right, int bottom) {
    // No relayout is flagged here; new margins take effect at the next Layout.
    margin_[0] = left, margin_[1] = top, margin_[2] = right, margin_[3] = bottom;
}

void GearTextSprite::SetSize(int width, int height) {
    const int* size = GetSize();
    // Layout grows the sprite through here, which flags another layout for the next Step.
    if (size[0] != width || size[1] != height) needsLayout_ = true;
    GearUISprite::SetSize(width, height);
}

// Only lines closed by wrapping are justified. Lines ended by a line-break run or by the end of
// the text are not.
void GearTextSprite::CloseWrapped(GearTextLine& line, int width) {
    const int n = line.charCount;
    if (justify_ && n > 0) {
        // The spare width e is spread over the gaps after each character, and the first m gaps get
        // one more. Example: e 7 and n 3 give q 2, m 1 and shifts 0, 3, 5; line.width itself stays
        // unchanged.
        const int e = width - line.width, q = e / n, m = e % n;
        int shift = 0, k = 0;
        for (size_t i = line.firstRun; i < line.endRun; ++i) {
            GearTextRun& run = runs_[i];
            if (run.flags & (GEAR_TEXT_RUN_RUBY | GEAR_TEXT_RUN_NEWLINE)) continue;
            run.xInLine += shift;
            shift += k < m ? q + 1 : q;
            ++k;
        }
    }
    lines_.push_back(line);
}

GearTextSprite::PassResult GearTextSprite::LayoutPass(bool stepBack, int& width) {
    for (GearTextRun& run : runs_) run.laidOut = false;
    lines_.clear();
    groups_.clear();
    placed_.assign(runs_.size(), false);

    bool retry = false;
    GearTextLine line, saved;
    int32_t previous = 0;
    size_t breakPoint = 0;
    std::optional<size_t> group, savedGroup;  // the open ruby group, by its first base run
    size_t i = 0;
    while (i < runs_.size()) {
        GearTextRun& run = runs_[i];
        // A line-break run closes the current line and opens a new one that holds only itself. It
        // adds no width and counts as no character.
        if (run.flags & GEAR_TEXT_RUN_NEWLINE) {
            lines_.push_back(line);
            line = GearTextLine{};
            line.firstRun = i, line.endRun = i + 1;
            breakPoint = i;
            previous = 0;
            ++i;
            continue;
        }
        if (run.flags & GEAR_TEXT_RUN_RUBY) {
            // Ruby runs only widen and heighten the open group, positioned from the group's ruby
            // start. Outside an open group they are skipped and never placed.
            if (group) {
                GearTextRubyGroup& g = groups_[*group];
                if (run.flags & GEAR_TEXT_RUN_RUBY_FIRST) g.firstRuby = i, g.hasRuby = true;
                const int ascent = std::max<int>(g.rubyAscent, run.metrics.ascent);
                run.xInLine = g.rubyWidth;
                g.rubyHeight = static_cast<int16_t>(
                    ascent + std::max(g.rubyHeight - ascent, run.metrics.height - run.metrics.ascent));
                g.rubyAscent = static_cast<int16_t>(ascent);
                g.rubyWidth = static_cast<int16_t>(g.rubyWidth + run.metrics.advance);
                if (run.flags & GEAR_TEXT_RUN_RUBY_LAST) {
                    g.lastRuby = i, g.closed = true;
                    group.reset();
                }
                line.endRun = i + 1;
            }
            ++i;
            continue;
        }
        const int advance = run.metrics.advance;
        const int right = line.width + advance;
        // A break may fall before this run unless the run forbids starting a line or the previous
        // run forbids ending one. The line and the open group are saved as they stood before the
        // run.
        if (!(run.flags & GEAR_TEXT_RUN_NO_LINE_START) && !(previous & GEAR_TEXT_RUN_NO_LINE_END)) {
            breakPoint = i;
            saved = line;
            savedGroup = group;
        }
        if (autoWidth_) {
            width = std::max(width, right);
        } else if (right >= width) {
            if (width <= 0) return PassResult::NoWidth;
            // Steps back to the last allowed break. Example: runs A B C, where C may not start a
            // line and C overflows; the line closes with A, and B starts the next line. breakPoint
            // must lie past the line's first run, or the same run would be reprocessed onto an
            // empty line forever.
            if (stepBack && breakPoint != i && breakPoint > line.firstRun) {
                CloseWrapped(saved, width);
                line = GearTextLine{};
                line.firstRun = line.endRun = breakPoint;
                group = savedGroup;
                previous = 0;
                i = breakPoint;
                continue;
            }
            // There is no allowed break inside this line, so the whole text is laid out again
            // without stepping back, breaking each line at the run that overflows.
            if (stepBack && breakPoint != i) retry = true;
            CloseWrapped(line, width);
            line = GearTextLine{};
            line.firstRun = line.endRun = i;
        }
        if (run.flags & GEAR_TEXT_RUN_BASE_BEGIN) {
            groups_[i] = GearTextRubyGroup{};
            groups_[i].firstBase = i;
            group = i;
        }
        if (group) {
            GearTextRubyGroup& g = groups_[*group];
            if (run.flags & GEAR_TEXT_RUN_BASE_END) g.lastBase = i, g.hasLastBase = true;
            if (run.flags & GEAR_TEXT_RUN_BASE) g.baseWidth = static_cast<int16_t>(g.baseWidth + advance);
        }
        run.xInLine = line.width;
        line.width += advance;
        const int ascent = std::max<int>(line.ascent, run.metrics.ascent);
        // Height is the largest ascent plus the largest descent. Example: ascent 20 with height
        // 24, and ascent 16 with height 22, give ascent 20 and height 20 + max(4, 6) = 26.
        line.height = ascent + std::max(line.height - ascent, run.metrics.height - run.metrics.ascent);
        line.ascent = ascent;
        line.lineGap = std::max(line.lineGap, run.attrib.Get() ? run.attrib->front.size : 0);
        previous = run.flags;
        ++line.charCount;
        line.endRun = i + 1;
        ++i;
    }
    // The last line is always kept, even when empty, so a finished pass never leaves lines_ empty.
    lines_.push_back(line);
    return retry ? PassResult::Retry : PassResult::Done;
}

void GearTextSprite::PlaceRuns() {
    const int fade = current_.fadeTime, interval = current_.charInterval;
    uint32_t accumulated = 0;
    auto timing = [&](GearTextRun& run, uint32_t delay) {
        run.fadeTime = fade;
        run.interval = interval;
        run.delay = delay;
        if (fade == 0 && interval == 0) run.done = true;
    };
    for (const GearTextLine& line : lines_) {
        for (size_t i = line.firstRun; i < line.endRun; ++i) {
            GearTextRun& run = runs_[i];
            if (run.flags & (GEAR_TEXT_RUN_RUBY | GEAR_TEXT_RUN_NEWLINE)) continue;
            // Rectangles are relative to the top margin here, and StackLines adds each line's top.
            // Runs share the line's baseline.
            run.rect.left = margin_[0] + run.xInLine - run.xShift;
            run.rect.right = run.rect.left + run.metrics.advance;
            run.rect.top = margin_[1] + line.ascent - run.metrics.ascent;
            run.rect.bottom = run.rect.top + run.metrics.height;
            timing(run, accumulated);
            // Example: advance 24 with interval 50 puts the next run 24 * 50 / 20 = 60 later. Runs
            // that are already done add nothing.
            if (!run.done) accumulated += uint32_t(run.metrics.advance * interval / 20);
            placed_[i] = true;
            if (!(run.flags & GEAR_TEXT_RUN_BASE_END)) continue;
            // The group this run ends: the nearest one opened at or before it.
            auto it = groups_.upper_bound(i);
            if (it == groups_.begin()) continue;
            const GearTextRubyGroup& g = (--it)->second;
            if (!g.hasRuby || !g.closed || !g.hasLastBase || g.lastBase != i) continue;
            const GearTextRun& first = runs_[g.firstBase];
            // The ruby is centred over the span from the first base's left to this run's right.
            // Example: left 100, right 148 and ruby width 20 give x0 = 124 - 10 = 114. Its delay
            // falls halfway between the two bases' delays.
            const int x0 = (first.rect.left + run.rect.right) / 2 - g.rubyWidth / 2;
            const uint32_t delay = first.delay + (run.delay - first.delay) / 2;
            for (size_t r = g.firstRuby; r <= g.lastRuby; ++r) {
                GearTextRun& ruby = runs_[r];
                ruby.rect.left = x0 + ruby.xInLine - ruby.xShift;
                ruby.rect.right = ruby.rect.left + ruby.metrics.advance;
                ruby.rect.top = margin_[1] - ruby.metrics.ascent;
                ruby.rect.bottom = ruby.rect.top + ruby.metrics.height;
                timing(ruby, delay);
                placed_[r] = true;
            }
        }
    }
}

bool GearTextSprite::StackLines(int& height) {
    bool grow = false;
    int y = 0;
    overflow_ = false;
    for (GearTextLine& line : lines_) {
        // A line that runs past the height sets overflow_; with auto height, the height grows to
        // take it in.
        if (y + line.height > height) {
            overflow_ = true;
            if (autoHeight_) height = y + line.height, grow = true;
        }
        line.top = y;
        for (size_t i = line.firstRun; i < line.endRun; ++i) {
            GearTextRun& run = runs_[i];
            if (!placed_[i]) continue;
            // Adds the line's top to the rectangle PlaceRuns just set, so this must follow
            // PlaceRuns exactly once per pass.
            run.rect.top += y;
            run.rect.bottom += y;
            run.laidOut = true;
            if (GearTextSpriteContainer* container = run.container.Get()) {
                const int rect[4] = {run.rect.left, run.rect.top, run.rect.right, run.rect.bottom};
                container->SetRect(rect);
                container->SetVisible(run.done);
            }
        }
        y += line.lineGap + line.height;
    }
    return grow;
}

void GearTextSprite::SetEndPos(int width) {
    endPos_[0] = margin_[0];
    endPos_[1] = margin_[1];
    if (lines_.empty()) return;
    const GearTextLine& line = lines_.back();
    // The pen follows the last character of the line itself; ruby sits above it.
    const GearTextRun* last = nullptr;
    for (size_t i = line.firstRun; i < line.endRun; ++i)
        if (placed_[i] && !(runs_[i].flags & GEAR_TEXT_RUN_RUBY)) last = &runs_[i];
    if (!last) {
        // Only a line break: the start of the line it opened.
        endPos_[1] = margin_[1] + line.top;
        return;
    }
    // Assumes the next character is as wide as the last. Example: width 200, line width 180 and a
    // 24-wide last character give 204, so the pen moves to the next line.
    if (line.width + (last->rect.right - last->rect.left) > width) {
        endPos_[1] = last->rect.bottom + line.lineGap;
    } else {
        endPos_[0] = margin_[0] + line.width;
        endPos_[1] = last->rect.top;
    }
}

HRESULT GearTextSprite::Layout() {
    Unshown();
    if (runs_.empty()) return S_OK;
    const int* size = GetSize();
    int width = size[0] - margin_[0] - margin_[2];
    int height = size[1] - margin_[1] - margin_[3];
    const int startWidth = width;
    // The typing clock restarts only when no earlier pass has left lines.
    if (lines_.empty()) displayStart_ = 0;
    PassResult result = LayoutPass(true, width);
    if (result == PassResult::Retry) result = LayoutPass(false, width);
    if (result == PassResult::NoWidth) {
        g_gearErrorMessage.Show("%s", GearSjis("テキストスプライトの幅が設定されていません").c_str());
        return E_FAIL;
    }
    PlaceRuns();
    // StackLines sits on the left so it always runs. A width changed by auto width also counts as
    // growth.
    const bool grow = StackLines(height) || width != startWidth;
    SetEndPos(width);
    if (grow) SetSize(width + margin_[0] + margin_[2], height + margin_[1] + margin_[3]);
    return S_OK;
}
