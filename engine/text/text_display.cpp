/*
 * Makes the glyph images of text runs and animates their typed-in appearance. GearTextSprite
 * builds each run's front image and optional back image through the font maker, and fades the runs
 * in by their delay and fade time on each Step; it can also flatten the whole text into one
 * picture. GearTextSpriteContainer holds one run's glyph sprites. It builds them lazily in its
 * Step, copies its state onto them only after a setter changed something, and then rests.
 */
#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"

// Ruby runs use the set's second style and other runs its main one. When the attributes carry
// their own colour for that kind of run, the style's decoration is fetched and its colours are
// replaced before the image is made; otherwise the style is used as registered. A missing back
// layer returns E_FAIL without any error, and the container reads that as having no back glyph.
HRESULT GearTextSprite::RealizeLayer(GearTextRun* run, bool back, IGBg** image, RECT* glyphRect,
                                     GearGlyphMetrics* metrics) {
    if (image) *image = nullptr;
    if (!run || !run->attrib.Get()) return E_FAIL;
    const GearTextAttrib& attrib = *run->attrib;
    if (back && !attrib.hasBack) return E_FAIL;
    const GearTextFontSet& set = back ? attrib.back : attrib.front;
    const bool ruby = (run->flags & GEAR_TEXT_RUN_RUBY) != 0;
    const GUID& style = ruby ? set.secondStyle : set.mainStyle;
    const bool coloured = (attrib.flags & (ruby ? GEAR_TEXT_ATTR_RUBY_COLOR : GEAR_TEXT_ATTR_BASE_COLOR)) != 0;
    // The number in the message tells which case failed: 1 or 2 for an unknown base or ruby style
    // being recoloured, 3 for a recoloured back image, and 0 for a plain back image.
    static const std::string format = GearSjis("GearTextSprite::RealizeBg 定義されていないフォントセットです(%d)");
    if (coloured) {
        ref_ptr<IGFont> font;
        GearFontStyle decoration;
        if (FAILED(fontMaker_->GetFontInfo(&style, reinterpret_cast<IGFont**>(font.Receive()), &decoration)))
            g_gearFatalError.Raise(format.c_str(), ruby ? 2 : 1);
        decoration.color = ruby ? attrib.rubyColor : attrib.baseColor;
        decoration.color2 = ruby ? attrib.rubyColor2 : attrib.baseColor2;
        decoration.flags |= GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_COLOR2;
        const HRESULT hr = fontMaker_->MakeCharImage(run->code, font.Get(), &decoration, image, glyphRect, metrics);
        if (FAILED(hr) && back) g_gearFatalError.Raise(format.c_str(), 3);
        return hr;
    }
    const HRESULT hr = fontMaker_->GetFont(run->code, &style, image, glyphRect, metrics);
    if (FAILED(hr) && back) g_gearFatalError.Raise(format.c_str(), 0);
    return hr;
}

HRESULT GearTextSprite::RealizeFrontBg(GearTextRun* run, IGBg** image, RECT* glyphRect, GearGlyphMetrics* metrics) {
    const HRESULT hr = RealizeLayer(run, false, image, glyphRect, metrics);
    // A failed front call may still have handed out an image, so it is released here and the
    // caller never holds one on failure.
    if (FAILED(hr) && image && *image) {
        (*image)->Release();
        *image = nullptr;
    }
    return hr;
}

HRESULT GearTextSprite::RealizeBg(GearTextRun* run, IGBg** image, RECT* glyphRect, GearGlyphMetrics* metrics) {
    return RealizeLayer(run, true, image, glyphRect, metrics);
}

uint32_t GearTextSprite::Now() { return static_cast<uint32_t>(clock_.GetTime()); }

GearFrameDue GearTextSprite::FrameDue() {
    // A subclass, or text waiting for layout, is stepped every frame. Otherwise frames are needed
    // only while some laid-out run is still fading in.
    if (!GearIsExactly<GearTextSprite>(this) || needsLayout_) return GearFrameDue::EveryFrame();
    if (shownWhole_) return GearFrameDue::None();
    for (const GearTextRun& run : runs_)
        if (run.laidOut && run.container.Get() && !run.done) return GearFrameDue::EveryFrame();
    return GearFrameDue::None();
}

void GearTextSprite::Step() {
    if (needsLayout_) {
        // Cleared first: a layout that grows the sprite marks it stale again, so the next
        // step lays the text out once more at the new size.
        needsLayout_ = false;
        Layout();
    }
    if (shownWhole_) return;
    // A value of 0 marks a typing clock that has not started. The first step after a layout, or
    // after all runs have finished, takes the current time as the start.
    if (displayStart_ == 0) displayStart_ = Now();
    const uint32_t t = Now() - displayStart_;
    bool allDone = true;
    for (GearTextRun& run : runs_) {
        GearTextSpriteContainer* container = run.container.Get();
        if (!run.laidOut || !container) continue;
        if (run.done) {
            container->SetAlpha(255);
            container->SetVisible(true);
        } else if (t < run.delay) {
            container->SetVisible(false);
        } else if (t < run.delay + uint32_t(run.fadeTime)) {
            container->SetVisible(true);
            container->SetAlpha(static_cast<uint8_t>((t - run.delay) * 255u / uint32_t(run.fadeTime)));
        } else {
            container->SetAlpha(255);
            container->SetVisible(true);
            run.done = true;
        }
        allDone = allDone && run.done;
    }
    if (allDone) displayStart_ = 0;
    shownWhole_ = allDone;
}

void GearTextSprite::FinishTyping() {
    // Visibility is not touched here; the next Step shows every done run at full alpha.
    Unshown();
    for (GearTextRun& run : runs_) {
        run.done = true;
        if (run.container.Get()) run.container->SetAlpha(255);
    }
}

bool GearTextSprite::IsTypingDone() {
    for (const GearTextRun& run : runs_)
        if (!(run.flags & (GEAR_TEXT_RUN_RUBY | GEAR_TEXT_RUN_NEWLINE)) && !run.done) return false;
    return true;
}

HRESULT GearTextSprite::RenderToBg(IGBg** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    ref_ptr<IGBg> picture;
    HRESULT hr = GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, picture.ReceiveUnknown());
    if (FAILED(hr) || !picture.Get()) return FAILED(hr) ? hr : E_FAIL;
    // Laid out now, so the picture matches the current size and runs.
    Layout();
    const int* size = GetSize();
    hr = picture->Create(size[0], size[1], true, false);
    if (FAILED(hr)) return hr;
    // Every run with a container is drawn at full alpha, whatever its typing progress. Only its
    // front image is drawn, so back glyphs never reach the picture.
    for (GearTextRun& run : runs_) {
        GearTextSpriteContainer* container = run.container.Get();
        if (!container) continue;
        const bool forTheMoment = container->GetFrontSprite() == nullptr;
        // A container that is not yet realized gets its glyphs just for this copy and loses them
        // again afterwards.
        if (forTheMoment) container->Realize();
        if (IGBg* glyph = container->GetFrontImage())
            picture->Blt(glyph, run.rect.left, run.rect.top, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        if (forTheMoment) container->Unrealize();
    }
    *out = picture.Get();
    (*out)->AddRef();
    return S_OK;
}

GearTextSpriteContainer::GearTextSpriteContainer(GearTextSprite* owner) : owner_(owner) {
    // Out of the draw list: its glyphs hang under the text sprite, so its own absolute
    // state is read by nobody, and a text of thousands would make and compare one each.
    SetFlags(0);
}

void GearTextSpriteContainer::SetRun(GearTextRun* run) {
    run_ = run;
    // Dropping the front sprite makes the next Step realize glyphs for the new run.
    front_.Release();
    WakeInWalk();
}

void GearTextSpriteContainer::SetAlpha(uint8_t alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    Unmirror();
    // Only real changes count. Each one marks the glyph sprites stale so that Step pushes the new
    // value to them.
    if (owner_ && run_) owner_->Unshown();
}

void GearTextSpriteContainer::SetVisible(bool visible) {
    if (visible == GearSprite::IsVisible()) return;
    GearSprite::SetVisible(visible);
    Unmirror();
    if (owner_ && run_) owner_->Unshown();
}

void GearTextSpriteContainer::SetRect(const int rect[4]) {
    // The glyph sprites take only the left and top, so only those need re-mirroring; right and
    // bottom are just stored.
    if (rect[0] != rect_[0] || rect[1] != rect_[1]) Unmirror();
    for (int i = 0; i < 4; ++i) rect_[i] = rect[i];
}

void GearTextSpriteContainer::Realize() {
    if (front_.Get() || !owner_) return;
    Unmirror();
    GearJob* parent = GetParent();
    const int32_t key = GetKey();
    RECT glyph{0, 0, 0, 0};
    GearCountedPtr<GearSpriteBg> front(new GearSpriteBg());
    owner_->RealizeFrontBg(run_, frontImage_.Receive(), &glyph, nullptr);
    front->SetBg(frontImage_.Get());
    front_ = front;
    // The front glyph sits one key above the back glyph under the same parent. Each sprite's
    // origin is the corner of its image's glyph rectangle.
    if (parent) parent->AddChild(front.Get(), key + 2);
    front->SetOrigin(static_cast<int>(glyph.left), static_cast<int>(glyph.top));

    GearCountedPtr<IGBg> backImage;
    // A back sprite is made only when the run's attributes have a back layer and its image could
    // be made.
    if (SUCCEEDED(owner_->RealizeBg(run_, backImage.Receive(), &glyph, nullptr))) {
        GearCountedPtr<GearSpriteBg> back(new GearSpriteBg());
        back->SetBg(backImage.Get());
        backImage_ = backImage;
        back_ = back;
        if (parent) parent->AddChild(back.Get(), key + 1);
        back->SetOrigin(static_cast<int>(glyph.left), static_cast<int>(glyph.top));
    }
}

void GearTextSpriteContainer::Unrealize() {
    Unmirror();
    if (front_.Get()) front_->Detach();
    if (back_.Get()) back_->Detach();
    front_.Release();
    frontImage_.Release();
    back_.Release();
    backImage_.Release();
}

void GearTextSpriteContainer::OnAttach() { SetPosition(rect_[0], rect_[1], 0); }

void GearTextSpriteContainer::Step() {
    if (!front_.Get()) Realize();
    // Position, alpha and visibility are copied onto both glyph sprites once per change rather
    // than every frame.
    if (!mirrored_) {
        for (GearSpriteBg* glyph : {front_.Get(), back_.Get()}) {
            if (!glyph) continue;
            glyph->SetPosition(rect_[0], rect_[1], 0);
            glyph->SetAlpha(alpha_);
            glyph->SetVisible(GearSprite::IsVisible());
        }
        mirrored_ = true;
    }
    // Made and mirrored: nothing to do until a setter changes what the glyphs show.
    if (front_.Get()) RestInWalk();
}

void GearTextSpriteContainer::Unmirror() {
    // Clears the flag and wakes the container, so that its next Step copies the current state onto
    // the glyph sprites.
    mirrored_ = false;
    WakeInWalk();
}
