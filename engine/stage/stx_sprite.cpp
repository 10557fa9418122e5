/*
 * Shows one costume and face of a GearStxFile as sprite children: Build reads the set (only once
 * SetFile has given it a file; a failed read keeps the previous set_), tints it, puts the body in
 * as child 0 and restarts the timer, and Step then shows in child 1 the patch that PatchAt names
 * for the timer's time.
 */
#include "engine/stage/stx_sprite.h"

#include "engine/base/random.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/new_instance.h"

HRESULT GearStxSprite::SetFile(GearStxFile* file) {
    if (!file || !file->HasInfo()) return E_FAIL;
    file_ = ref_ptr<GearStxFile>(file);
    const RECT& c = file->GetCanvas();
    SetPosition(c.left, c.top, 0);
    SetSize(c.right - c.left, c.bottom - c.top);
    return S_OK;
}

HRESULT GearStxSprite::Build(const char* cloth, int face, int /*reserved*/, unsigned tint) {
    if (file_) file_->GetData(cloth, face, &set_, false);
    if (tint != 0 && set_.base) Tint(tint);
    ref_ptr<GearSpriteBg> body = GearMakeSpriteBg();
    body->SetBg(set_.base.Get());
    body->SetPosition(set_.base_rect.left, set_.base_rect.top, 0);
    // The old body leaves first, so child 0 holds only the new one.
    if (body_) body_->Detach();
    AddChild(body.Get(), 0);
    body_ = body;
    timer_.Set(0, 0);
    if (set_.option == "eye") {
        // Fourteen steps over patches 0, 1 and 2, with pauses of random length on patch 0; the
        // closing 0-length step adds nothing to cycle_.
        blink_ = {
            {0, GearRand() % 3000 + 2000}, {1, 50}, {2, 120}, {0, GearRand() % 2000 + 5000}, {2, 120}, {1, 50},
            {2, 120}, {0, GearRand() % 2000 + 2000}, {1, 50}, {2, 120}, {0, GearRand() % 2000 + 4000},
            {1, 50}, {2, 120}, {0, 0},
        };
        cycle_ = 0;
        for (const StxBlinkStep& s : blink_) cycle_ += s.duration;
    }
    return S_OK;
}

void GearStxSprite::Tint(unsigned tint) {
    int w = 0, h = 0;
    set_.base->GetWidthHeight(&w, &h);
    ref_ptr<IGBg> colour = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!colour || FAILED(colour->Create(w, h, true, false))) return;
    // tint >> 8 keeps the top three bytes as the fill colour, and the low byte is the overlay's
    // strength: 0x11223380 fills 0x112233 and blends it at 128.
    colour->FillRect(tint >> 8, 255, nullptr, nullptr, GEAR_BLT_NORMAL);
    const int strength = static_cast<int>(tint & 0xFF);
    // The body may be the cache's own picture: tint a copy.
    ref_ptr<IGBg> body = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!body || FAILED(body->Copy(set_.base.Get()))) return;
    set_.base = body;
    set_.base->Blt(colour.Get(), 0, 0, strength, nullptr, nullptr, nullptr, GEAR_BLT_OVERLAY);
    for (StxLayer& f : set_.faces)
        if (f.picture) f.picture->Blt(colour.Get(), 0, 0, strength, nullptr, nullptr, nullptr, GEAR_BLT_OVERLAY);
}

int GearStxSprite::PatchAt(uint32_t elapsed) const {
    if (blink_.empty() || cycle_ <= 0) return 0;
    // Example: if the first step lasts 3500 ms, an elapsed time of 3520 leaves t at 20, which
    // falls inside step 1's 50 ms, so patch 1 is shown.
    uint32_t t = elapsed % static_cast<uint32_t>(cycle_);
    size_t i = 0;
    while (i + 1 < blink_.size() && t >= static_cast<uint32_t>(blink_[i].duration)) {
        t -= static_cast<uint32_t>(blink_[i].duration);
        ++i;
    }
    return blink_[i].patch;
}

void GearStxSprite::Step() {
    const size_t n = set_.faces.size();
    if (n < 2) {
        if (face_) {
            face_->Detach();
            face_.Release();
        }
        return;
    }
    if (!face_) {
        face_ = GearMakeSpriteBg();
        AddChild(face_.Get(), 1);
    }
    // The schedule names patches up to 2; with only two frames, the mod turns patch 2 into patch
    // 0.
    const StxLayer& patch = set_.faces[static_cast<size_t>(PatchAt(static_cast<uint32_t>(timer_.GetTime()))) % n];
    face_->SetBg(patch.picture.Peek());
    face_->SetPosition(patch.rect.left, patch.rect.top, 0);
}
