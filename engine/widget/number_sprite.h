// Numbers shown with one digit sprite per decimal place. NumberSprite lays the digits out
// with a fixed pitch, an extra gap after every third digit and optional group separators,
// aligned right, left or centred, clamps its value to a range and can count up to a new
// value in steps. Its digits come from a factory of DigitSprites; SimpleDigitSprite shows
// a digit as one cell of a ten-cell strip picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/factory.h"
#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_bg.h"

class DigitSprite : public GearSprite {
public:
    virtual HRESULT LoadImage(const char* name, int cellWidth, int cellHeight) {
        (void)name, (void)cellWidth, (void)cellHeight;
        return S_OK;
    }
    // 1 shown, 0 hidden.
    virtual void SetMode(int mode) { mode_ = mode; }
    virtual int GetMode() { return mode_; }
    virtual void SetDigit(int digit) { digit_ = digit; }
    virtual int GetDigit() { return digit_; }
    // The digit to show as part of a count (rising: the number grows).
    virtual void SetDigitMode(int digit, bool rising, bool shown) { (void)digit, (void)rising, (void)shown; }
    virtual bool IsAnimating() { return false; }

protected:
    int mode_ = 0;
    int digit_ = 0;
};

class SimpleDigitSprite : public DigitSprite {
public:
    SimpleDigitSprite();

    void Step() override;
    // The picture through the image manager; the child shows its cell 0.
    HRESULT LoadImage(const char* name, int cellWidth, int cellHeight) override;
    void SetDigit(int digit) override;
    void SetDigitMode(int digit, bool rising, bool shown) override;

private:
    ref_ptr<GearSpriteBg> child_;
};

using GearSimpleDigitFactory = GearFactory2<DigitSprite, SimpleDigitSprite>;

class NumberSprite : public GearSprite {
public:
    static constexpr int kMaxDigits = 18;

    // cellWidth and cellHeight 0: taken from the picture, a strip of ten cells.
    NumberSprite(IGFactory* digitFactory, const char* digitImage, int cellWidth, int cellHeight);

    void OnAttach() override;
    void Step() override;
    using GearSprite::SetPosition;
    void SetPosition(const float position[3]) override;
    void SetSize(int width, int height) override;
    void SetSize(const int size[2]) override { SetSize(size[0], size[1]); }

    // At most 18; the maximum becomes 10^n - 1.
    virtual HRESULT SetDigitCount(int n);
    virtual HRESULT SetMinimum(int64_t minimum);
    virtual HRESULT SetMaximum(int64_t maximum);
    virtual HRESULT LoadDigitImage(const char* name, int cellWidth, int cellHeight);
    // A separator picture (null removes them) placed at (x, y) from its group's place.
    virtual HRESULT SetDecorations(IGBg* separator, int x, int y);
    // 0 right, 1 left, 2 centred.
    virtual HRESULT SetAlign(int align);
    virtual HRESULT SetDigitPitch(int pitch, int groupGap);
    virtual HRESULT GetDigitPitch(int* pitch, int* groupGap);
    // Clamped to [minimum, maximum] (a minimum above the maximum wins).
    virtual HRESULT SetValue(int64_t value, bool animated);
    // animated: counts towards value + delta, one place at a time, at most every 41 ms.
    virtual HRESULT AddValue(int64_t delta, bool animated);
    virtual int64_t GetValue() { return value_; }
    // Width and height of an n-digit number.
    virtual void GetDigitOffset(int out[2], int n);
    // Clip the digits to the sprite's own rectangle.
    virtual HRESULT SetOption(bool clip);
    virtual bool IsAnimating();
    // The position, truncated to whole pixels.
    virtual HRESULT SetPositionAndLayout(float x, float y, float z);

    // Digit sprites made so far, index 0 = ones.
    size_t DigitSpriteCount() const { return digits_.size(); }
    DigitSprite* DigitAt(size_t i) { return i < digits_.size() ? digits_[i].Get() : nullptr; }

private:
    void UpdateClip();

    int align_ = 0;
    int pitch_ = 0;
    int gap_ = 0;
    int separatorOffset_[2] = {0, 0};
    int digitCount_ = kMaxDigits;
    ref_ptr<IGFactory> factory_;
    std::string imageName_;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int64_t value_ = 0;
    int64_t maximum_ = 999999999999999999;
    int64_t minimum_ = 0;
    int shownDigits_ = 1;
    std::vector<ref_ptr<DigitSprite>> digits_;
    ref_ptr<GearSpriteBg> separators_[5];
    bool clip_ = true;
    GearTimeCounter timer_;
    int64_t pending_ = 0;
};
