// The preview panel of the save/load screen: the slot decided last, with its frame,
// number, a thumbnail that opens into a large 640 x 480 view while the pointer rests on
// it, the chapter title, the text of the page on screen when it was saved, and the
// execute button, which pops in with a wobble and two glow pulses each time a slot is
// shown. The large view and its four shading bars sit on the root job (above the
// screen) but belong to the thumbnail.
#pragma once
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "game/screens/save_slots.h"

class SaveExecButton : public PatternButtonEx {
public:
    // The glow of one pulse: the button's cell, additive, growing and fading, gone 700 ms
    // after its start.
    class doublesp : public GearSpriteBg {
    public:
        explicit doublesp(bool loadMode);
        void Step() override;
        GearTimeCounter& Counter() { return counter_; }

    private:
        GearTimeCounter counter_;
    };

    explicit SaveExecButton(bool loadMode);
    ~SaveExecButton() override;

    void UpdateAppearance() override;
    // Pops the button in anew and sends out the two glow pulses (the second 250 ms later).
    void StartEffect();
    int Phase() const { return counter_.GetPhase(); }

private:
    GearTimeCounter counter_;  // phase 0 hidden, 1 popping in, 2 at rest
    bool loadMode_;
};

class SaveDataPreview : public GearSprite {
public:
    class ThumbSprite : public GearSpriteBg {
    public:
        explicit ThumbSprite(const RECT& hover);
        ~ThumbSprite() override;

        void Step() override;
        void OnDetach() override;
        // The small picture (covered where the data table conceals that CG) and, made
        // anew, the large view and its bars.
        virtual void SetThumbnail(IGBg* thumbnail, int cg);

        GearSpriteBg* LargeView() { return large_.Get(); }
        GearSpriteBox* Bar(int i) { return bars_[i].Get(); }
        int ViewPhase() const { return view_.GetPhase(); }

    private:
        void ShowLarge(bool visible, uint8_t alpha);

        RECT hover_;
        SIZE thumbSize_;
        GearTimeCounter view_;   // 0 fading in, 1 shown, 2 fading out, 3 hidden
        GearTimeCounter pointer_;  // 0 pointer inside, 1 outside
        ref_ptr<GearSpriteBg> large_;
        ref_ptr<GearSpriteBox> bars_[4];
    };

    // layout: the screen's picture with the panel's rectangles. Nothing is attached yet.
    SaveDataPreview(IGBg* layout, bool loadMode);
    ~SaveDataPreview() override;

    // Shows a slot (a copy is kept); null hides everything.
    void Show(const AVGSaveDataInfo* slot);
    void ResetExec();

    SaveExecButton* ExecButton() { return exec_.Get(); }
    const AVGSaveDataInfo& Shown() const { return shown_; }
    GearSpriteBg* Frame() { return frame_.Get(); }
    NumberSprite* Number() { return number_.Get(); }
    ThumbSprite* Thumb() { return thumb_.Get(); }
    GearTextSprite* Title() { return title_.Get(); }
    GearTextSprite* PageText() { return text_.Get(); }

private:
    bool loadMode_;
    AVGSaveDataInfo shown_;
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<NumberSprite> number_;
    ref_ptr<GearTextSprite> text_;
    ref_ptr<GearTextSprite> title_;
    ref_ptr<SaveExecButton> exec_;
    ref_ptr<ThumbSprite> thumb_;
};
