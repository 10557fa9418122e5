// SfBlockFade: the old picture broken into square blocks that, one after another in a
// direction, drift away, optionally spin and slide, and fade out over the new picture.
// The blocks and their random drifts are drawn in Prepare from the engine's generator.
#pragma once
#include <vector>

#include "engine/fader/fader_pictures.h"

struct BlockPiece {
    int x = 0, y = 0;     // top-left corner in the old picture
    int duration = 0;     // ms
    int delay = 0;        // ms; may be negative
    POINT source[4]{};    // top-left, top-right, bottom-left, bottom-right
    float angle = 0;      // drift direction, radians
    int floatDistance = 0;
    float spin = 0;       // total turn, radians
    POINT drawn[4]{};     // with rotate: the corners on the screen
    POINT drawnTopLeft{};  // without rotate
    uint8_t alpha = 255;
};

class SfBlockFade final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    enum Direction : int { kNone = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

    // size: the block side (below 1 taken as 1); timeRatio: the share of the time one
    // block takes, held to 0..1; dir by name in any case, anything else for none.
    SfBlockFade(int size, int move, int floatDistance, float timeRatio, bool rotate, const char* dir);

    void Prepare(int ms, IGBg* from, IGBg* to) override;
    void Update(int ms, int elapsed, IGBg* screen) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    static int DirectionOf(const char* name);
    int Direction() const { return dir_; }
    int BlockSize() const { return blockWidth_; }
    int Move() const { return move_; }
    int FloatDistance() const { return floatDistance_; }
    bool Rotates() const { return rotate_; }
    float TimeRatio() const { return timeRatio_; }
    int BlockTime() const { return blockTime_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<BlockPiece>& Blocks() const { return blocks_; }

private:
    int blockWidth_;
    int blockHeight_;
    int move_;
    int floatDistance_;
    float timeRatio_;
    int blockTime_ = 0;
    bool rotate_;
    int dir_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<BlockPiece> blocks_;
};
