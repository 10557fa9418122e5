/*
 * Three faders, each with Update reducing the elapsed time to state that Draw reads. SfPanelFade
 * copies the old picture onto a canvas cut into at most 8 x 6 square panels. Its Begin gives each
 * panel a start time from a rank pattern, and its Update turns, grows and fades each panel.
 * SfRotateFade and SfZoomFade keep only a progress value, which Draw turns into angles, scales,
 * positions and opacity.
 */
#include "engine/fader/sf_panel_fade.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

#include "engine/fader/ease.h"

namespace {

constexpr float kPanelTurn = 0.5235987f;  // 30 degrees

constexpr uint8_t kPatterns[8][6][8] = {
    {{1, 2, 3, 4, 5, 6, 7, 8},
     {9, 10, 11, 12, 13, 14, 15, 16},
     {17, 18, 19, 20, 21, 22, 23, 24},
     {25, 26, 27, 28, 29, 30, 31, 32},
     {33, 34, 35, 36, 37, 38, 39, 40},
     {41, 42, 43, 44, 45, 46, 47, 48}},
    {{7, 1, 7, 13, 18, 22, 25, 27},
     {13, 8, 2, 8, 14, 19, 23, 26},
     {18, 14, 9, 3, 9, 15, 20, 24},
     {22, 19, 15, 10, 4, 10, 16, 21},
     {25, 23, 20, 16, 11, 5, 11, 17},
     {27, 26, 24, 21, 17, 12, 6, 12}},
    {{47, 46, 45, 44, 43, 42, 41, 40},
     {24, 23, 22, 21, 20, 19, 18, 39},
     {25, 8, 7, 6, 5, 4, 17, 38},
     {26, 9, 0, 1, 2, 3, 16, 37},
     {27, 10, 11, 12, 13, 14, 15, 36},
     {28, 29, 30, 31, 32, 33, 34, 35}},
    {{0, 1, 2, 3, 4, 5, 6, 7},
     {23, 24, 25, 26, 27, 28, 29, 8},
     {22, 39, 40, 41, 42, 43, 30, 9},
     {21, 38, 47, 46, 45, 44, 31, 10},
     {20, 37, 36, 35, 34, 33, 32, 11},
     {19, 18, 17, 16, 15, 14, 13, 12}},
    {{1, 7, 13, 19, 25, 31, 37, 43},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {6, 12, 18, 24, 30, 36, 42, 48}},
    {{6, 12, 18, 24, 30, 36, 42, 48},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {1, 7, 13, 19, 25, 31, 37, 43}},
    {{48, 47, 46, 45, 44, 43, 42, 41},
     {40, 39, 38, 37, 20, 19, 34, 33},
     {32, 31, 30, 29, 28, 27, 26, 25},
     {24, 23, 22, 21, 20, 19, 18, 17},
     {16, 15, 14, 13, 13, 14, 10, 9},
     {8, 7, 6, 5, 4, 3, 2, 1}},
    {{16, 22, 16, 11, 7, 4, 2, 1},
     {11, 17, 23, 17, 12, 8, 5, 3},
     {7, 12, 18, 24, 18, 13, 9, 6},
     {4, 8, 13, 19, 25, 19, 14, 10},
     {2, 5, 9, 14, 20, 26, 20, 15},
     {1, 3, 6, 10, 15, 21, 27, 21}},
};

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

// r and c must lie inside the pattern, 0 to 5 and 0 to 7; only type is checked.
int SfPanelFade::Rank(int type, int r, int c) {
    if (type < 0 || type > 7) type = 0;
    return kPatterns[type][r][c];
}

void SfPanelFade::Begin(int ms, IGBg* from) {
    // The canvas is all it keeps of the old picture.
    panels_.clear();
    // Half the time animates one panel, and the other half spreads the start times.
    animTime_ = int(float(ms) * 0.5f);
    spread_ = ms - animTime_;
    if (!from) return;
    const int w = from->GetSize()->cx, h = from->GetSize()->cy;
    // The side is the smallest that fits the picture in 8 columns and 6 rows. For 1024 x 600 it is
    // max(100, 128) = 128, which gives 8 columns, 5 rows, a 1024 x 640 canvas and the picture
    // placed 20 pixels down.
    const int a = std::max({CeilDiv(h, kPatternRows), CeilDiv(w, kPatternColumns), 1});
    side_ = a;
    const int cols = std::min(CeilDiv(w, a), kPatternColumns), rows = std::min(CeilDiv(h, a), kPatternRows);
    canvas_ = FaderMakeBg(cols * a, rows * a, false);
    if (!canvas_.Get()) return;
    // The canvas is cleared first, so the margin around the centred picture stays at 0.
    canvas_->Fill(0, nullptr);
    const int offX = (cols * a - w) / 2, offY = (rows * a - h) / 2;
    canvas_->Blt(from, offX, offY, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    int maxRank = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) maxRank = std::max(maxRank, Rank(type_, r, c));
    const int d = maxRank + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            SfPanel p;
            p.cx = c * a + a / 2 - offX;
            p.cy = r * a + a / 2 - offY;
            // With 48 the highest rank, d = 49, so a 500 ms spread starts rank 48 at 489 ms; the
            // 64-bit product keeps long times from overflowing.
            p.start = int(int64_t{Rank(type_, r, c)} * spread_ / d);  // within 0..spread
            p.source[0] = POINT{c * a, r * a};
            p.source[1] = POINT{(c + 1) * a, r * a};
            p.source[2] = POINT{c * a, (r + 1) * a};
            p.source[3] = POINT{(c + 1) * a, (r + 1) * a};
            panels_.push_back(p);
        }
    // The panel that starts first is drawn last, on top.
    std::stable_sort(panels_.begin(), panels_.end(),
                     [](const SfPanel& x, const SfPanel& y) { return x.start > y.start; });
    // Running Update at elapsed 0 sets every panel's corners and alpha 255 before the first Draw.
    // If animTime is 0, every panel is already at its end with alpha 0.
    Update(ms, 0, nullptr);
}

void SfPanelFade::Update(int, int elapsed, IGBg*) {
    const int t = animTime_;
    const int h = side_ / 2;
    // Exactly these: the lower corners sit one pixel further out.
    const int corners[4][2] = {{-h, -h}, {h, -h}, {1 - h, h}, {h, h + 1}};
    for (SfPanel& p : panels_) {
        // Any elapsed time, however far before or after, gives a frame between 0 and t.
        const int f = int(std::clamp<int64_t>(int64_t{elapsed} - p.start, 0, t));
        float angle, scale;
        if (f == t) {
            angle = kPanelTurn;
            scale = 1.2f;
            p.alpha = 0;
        } else {
            const float tf = float(t);
            // q is a quadratic ease-out from 0 to 1. At f = t / 2 it is 0.75, which gives a 22.5
            // degree turn, a scale of about 1.14 and alpha 63.
            const float q = 1.0f - float(f - t) * float(f - t) / (tf * tf);
            angle = q * kPanelTurn;
            scale = 1.0f + 0.2f * std::sin(float(f) / tf * kFaderPiF / 2.0f);
            p.alpha = uint8_t((1.0f - q) * 255.0f);
        }
        const float cs = std::cos(angle), sn = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float dx = float(corners[k][0]), dy = float(corners[k][1]);
            p.dest[k] = POINT{int((dx * cs - dy * sn) * scale + float(p.cx)),
                              int((dx * sn + dy * cs) * scale + float(p.cy))};
        }
    }
}

void SfPanelFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    if (picture) target->Blt(picture, 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
    if (!canvas_.Get()) return;
    for (const SfPanel& p : panels_)
        if (p.alpha > 0) target->QuadBlt(canvas_.Get(), p.source, p.dest, p.alpha, clip, false, GEAR_BLT_NORMAL);
}

void SfRotateFade::Update(int ms, int elapsed, IGBg*) {
    if (elapsed >= ms)
        progress_ = 1.0f;
    else if (elapsed < 0)
        progress_ = 0.0f;
    else {
        const float d = float(elapsed - ms);
        // Quadratic ease-out: at elapsed = ms / 2, progress is 0.75. Times outside 0 to ms pin it
        // to 0 or 1.
        progress_ = 1.0f - d * d / (float(ms) * float(ms));
    }
}

void SfRotateFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    const int w = target->GetSize()->cx, h = target->GetSize()->cy;
    const int hw = w / 2, hh = h / 2;
    const float base[4][2] = {{float(-hw), float(-hh)}, {float(hw), float(-hh)}, {float(-hw), float(hh)},
                              {float(hw), float(hh)}};
    const POINT source[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    const float e = turns_ * kFaderPiF * 2.0f;
    // k is progress in thousandths, clamped to 0 to 1000, and l applies the same quadratic
    // ease-out to k.
    const int g = int(progress_ * 1000.0f);
    const int k = std::clamp(g, 0, 1000);
    const float l = 1.0f - float(k - 1000) * float(k - 1000) * 0.000001f;
    // The old picture's angle grows with 1 - cos(k / 1200 * pi / 2), reaching about 0.74 of the
    // full angle at k = 1000. The new picture's angle, e (1 - l), falls from the full angle to 0.
    float oldAngle = e == 0.0f ? 0.0f : e * (1.0f - std::cos(float(k) / 1200.0f * kFaderPiF / 2.0f));
    float newAngle = (e == 0.0f || g >= 1000) ? 0.0f : e * (1.0f - l);
    if (flags_ & SF_ROTATE_REVERSE) {
        oldAngle = -oldAngle;
        newAngle = -newAngle;
    }
    // The old picture scales from 1 to 2 and the new one from 2 to 1; at the end both are pinned
    // to those values.
    const float m = g >= 1000 ? 2.0f : 1.0f + (1.0f - std::cos(float(k) / 1000.0f * kFaderPiF / 2.0f));
    const float n = g >= 1000 ? 1.0f : 2.0f - l;
    auto turned = [&](float a, float s, POINT out[4]) {
        const float cs = std::cos(a), sn = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            const float dx = base[i][0], dy = base[i][1];
            // Corners are turned about the screen centre, scaled, and have 0.5 added before
            // conversion to int.
            out[i] = POINT{int((cs * dx - sn * dy) * s + 0.5f + float(hw)), int((sn * dx + cs * dy) * s + 0.5f + float(hh))};
        }
    };
    auto draw = [&](IGBg* source_, int opacity, bool turns, bool zooms, float angle, float scale) {
        if (!source_) return;
        // Turning takes precedence over zooming, and a zoom alone keeps the picture centred on the
        // target.
        if (turns) {
            POINT corners[4];
            turned(angle, scale, corners);
            target->QuadBlt(source_, source, corners, opacity, clip, false, GEAR_BLT_NORMAL);
        } else if (zooms) {
            const SIZE size{int(float(w) * scale), int(float(h) * scale)};
            target->Blt(source_, hw - size.cx / 2, hh - size.cy / 2, opacity, nullptr, &size, clip, GEAR_BLT_NORMAL);
        } else {
            target->Blt(source_, 0, 0, opacity, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
        }
    };
    // The old picture is drawn opaque first, and the new one goes over it with opacity progress
    // times 255.
    draw(From(), 255, flags_ & SF_ROTATE_OLD, flags_ & SF_ROTATE_ZOOM_OLD, oldAngle, m);
    draw(picture, int(progress_ * 255.0f), flags_ & SF_ROTATE_NEW, flags_ & SF_ROTATE_ZOOM_NEW, newAngle, n);
}

void SfZoomFade::Update(int ms, int elapsed, IGBg*) {
    if (elapsed >= ms)
        progress_ = 1.0f;
    else if (elapsed < 0)
        progress_ = 0.0f;
    else
        progress_ = (std::cos(kFaderPiF - float(elapsed) / float(ms) * kFaderPiF) + 1.0f) * 0.5f;
}

void SfZoomFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    // Only the clip: the whole target would wipe what other rectangles of this frame drew.
    target->Fill(0, clip);
    if (!picture) return;
    // Progress is quantised to ten-thousandths. mix interpolates linearly between the two views
    // and returns the value unchanged when both views agree.
    const int t = int(progress_ * 10000.0f);
    const float u = float(t) / 10000.0f;
    auto mix = [&](float a, float b) { return (a == b || t < 0) ? a : t >= 10000 ? b : (1.0f - u) * a + u * b; };
    const float zoomX = mix(old_.zoomX, new_.zoomX), zoomY = mix(old_.zoomY, new_.zoomY);
    const int x = int(mix(float(old_.x), float(new_.x))), y = int(mix(float(old_.y), float(new_.y)));
    // The drawn size comes from the picture passed to Draw, scaled by the interpolated zoom, and
    // both view images are drawn at that size and place.
    const SIZE size{int(float(picture->GetSize()->cx) * zoomX), int(float(picture->GetSize()->cy) * zoomY)};
    const int px = 400 - size.cx / 2 + x, py = 300 - size.cy / 2 + y;
    IGBg* oldImage = old_.image.Get();
    IGBg* newImage = new_.image.Get();
    if (oldImage) target->Blt(oldImage, px, py, 255, nullptr, &size, clip, GEAR_BLT_SMOOTH);
    // Without a new picture the old view is all there is to show.
    if (!newImage) return;
    // With no old image the new one is drawn opaque; otherwise it fades in with progress.
    const int opacity = !oldImage ? 255 : t >= 10000 ? 255 : t < 0 ? 0 : int(u * 255.0f);
    if (opacity > 0) target->Blt(newImage, px, py, opacity, nullptr, &size, clip, GEAR_BLT_SMOOTH);
}
