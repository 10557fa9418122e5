/*
 * Breaks the old picture into a grid of blocks and fades each one out over the new picture on its
 * own schedule. Prepare sizes the grid from the old picture and staggers block start times along
 * the chosen direction. It also draws each block's random timing, drift and spin. Update and Draw
 * work on the block list that Prepare builds: Update turns the elapsed time into every block's
 * offset, corners and alpha, and Draw paints the new picture, then the old picture's visible
 * blocks on top.
 */
#include "engine/fader/sf_block_fade.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "engine/base/random.h"
#include "engine/fader/ease.h"

SfBlockFade::SfBlockFade(int size, int move, int floatDistance, float timeRatio, bool rotate, const char* dir)
    : blockWidth_(std::max(size, 1)),
      blockHeight_(std::max(size, 1)),
      move_(move),
      floatDistance_(floatDistance),
      timeRatio_(std::clamp(timeRatio, 0.0f, 1.0f)),
      rotate_(rotate),
      dir_(DirectionOf(dir)) {}

// Matching ignores case and returns the name's position plus one, which lines up with kUp to
// kRight; null or an unknown name gives kNone.
int SfBlockFade::DirectionOf(const char* name) {
    if (!name) return kNone;
    static const char* const kNames[] = {"up", "down", "left", "right"};
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(name, kNames[i]) == 0) return i + 1;
    return kNone;
}

void SfBlockFade::Prepare(int ms, IGBg* from, IGBg* /*to*/) {
    blocks_.clear();
    columns_ = rows_ = 0;
    // Each block runs for this share of ms, and the start delays are spread over what is left
    // (span). With 1000 ms and a ratio of 0.4, that is 400 ms per block and 600 ms of span.
    blockTime_ = int(float(ms) * timeRatio_);
    if (!from) return;
    const SIZE size = *from->GetSize();
    // Rounded-up division covers the whole picture: 800 x 600 with side 64 gives 13 columns and 10
    // rows, the last ones reaching past the picture.
    columns_ = (size.cx + blockWidth_ - 1) / blockWidth_;
    rows_ = (size.cy + blockHeight_ - 1) / blockHeight_;
    const int span = ms - blockTime_;
    // Under 20 ms of block time there is nothing to jitter by.
    const int jitter = blockTime_ / 20;
    blocks_.reserve(size_t(columns_) * size_t(rows_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            BlockPiece b;
            b.x = c * blockWidth_;
            b.y = r * blockHeight_;
            b.source[0] = POINT{b.x, b.y};
            b.source[1] = POINT{b.x + blockWidth_, b.y};
            b.source[2] = POINT{b.x, b.y + blockHeight_};
            b.source[3] = POINT{b.x + blockWidth_, b.y + blockHeight_};
            int base = 0;
            switch (dir_) {
                // Blocks start one row or column after another toward the direction: kDown with 10
                // rows and a 600 ms span starts row r at 60 r ms. With no direction every base is
                // 0.
                case kUp: base = span / rows_ * (rows_ - r - 1); break;
                case kDown: base = span / rows_ * r; break;
                case kLeft: base = span / columns_ * (columns_ - c - 1); break;
                case kRight: base = span / columns_ * c; break;
                default: break;
            }
            const int j = GearRand();
            // Jitter pulls a start up to jitter - 1 ms earlier, so a first-row delay can be
            // negative and that block is already under way at elapsed 0.
            b.delay = jitter > 0 ? base - j % jitter : base;
            b.duration = blockTime_ * 100 / (GearRand() % 20 + 100);
            b.angle = float(double(GearRand() % 1000) / 1000.0 * 6.283184);
            b.floatDistance = floatDistance_ * 100 / (GearRand() % 20 + 100);
            b.spin = float(double(GearRand() % 100) / 100.0 * kFaderPi * 2.0);
            b.drawnTopLeft = b.source[0];
            for (int i = 0; i < 4; ++i) b.drawn[i] = b.source[i];
            blocks_.push_back(b);
        }
}

void SfBlockFade::Update(int /*ms*/, int elapsed, IGBg* /*screen*/) {
    const int hw = blockWidth_ / 2, hh = blockHeight_ / 2;
    const int px[4] = {-hw, hw, -hw, hw};
    const int py[4] = {-hh, -hh, hh, hh};
    const int moveX = dir_ == kLeft ? -move_ : dir_ == kRight ? move_ : 0;
    const int moveY = dir_ == kUp ? -move_ : dir_ == kDown ? move_ : 0;
    for (BlockPiece& b : blocks_) {
        const int t = elapsed - b.delay;
        const int d = b.duration;
        const bool before = t < 0, after = t >= d;
        double e = 0;
        if (!before && !after) {
            // Quadratic ease-out, e = 1 - (t - d)^2 / d^2: with d = 400 and t = 200, e is 0.75.
            const double u = double(t - d);
            e = 1.0 - u * u / (double(d) * double(d));
        }
        double f = 0;
        if (b.floatDistance != 0 && !before) f = after ? double(b.floatDistance) : e * b.floatDistance;
        int ox = int(std::sin(double(b.angle)) * f);
        int oy = int(std::cos(double(b.angle)) * f);
        if (moveX != 0 && !before) ox += after ? moveX : int(e * moveX);
        if (moveY != 0 && !before) oy += after ? moveY : int(e * moveY);
        if (rotate_) {
            double s = 0;
            // Spin grows linearly with t, unlike the eased drift; the corners turn about the block
            // centre and are then shifted by the offset.
            if (b.spin != 0 && !before) s = after ? double(b.spin) : double(b.spin) * t / d;
            const double cs = std::cos(s), sn = std::sin(s);
            const int cx = b.x + blockWidth_ / 2, cy = b.y + blockHeight_ / 2;
            for (int i = 0; i < 4; ++i)
                b.drawn[i] = POINT{int(px[i] * cs - py[i] * sn + cx + ox), int(px[i] * sn + py[i] * cs + cy + oy)};
        } else {
            b.drawnTopLeft = POINT{b.x + ox, b.y + oy};
        }
        if (after)
            b.alpha = 0;
        else if (before)
            b.alpha = 255;
        else
            b.alpha = uint8_t(int(255.0 * std::cos(kFaderPi / 2.0 * t / d)));
    }
}

void SfBlockFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    if (picture) target->Blt(picture, 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
    IGBg* old = From();
    if (!old) return;
    const RECT bounds = *old->GetRect();
    for (const BlockPiece& b : blocks_) {
        if (b.alpha == 0) continue;
        if (rotate_) {
            POINT source[4];
            for (int i = 0; i < 4; ++i) source[i] = POINT{b.source[i].x, b.source[i].y - 1};
            target->QuadBlt(old, source, b.drawn, b.alpha, nullptr, false, GEAR_BLT_NORMAL);
        } else {
            const RECT block{b.x, b.y, b.x + blockWidth_, b.y + blockHeight_};
            RECT cut{};
            // Unrotated blocks are cut to the old picture's rectangle, so edge blocks that reach
            // past it copy only the part that exists.
            if (!GearRectIntersect(&cut, &block, &bounds)) continue;
            target->Blt(old, b.drawnTopLeft.x, b.drawnTopLeft.y, b.alpha, &cut, nullptr, clip, GEAR_BLT_NORMAL);
        }
    }
}
