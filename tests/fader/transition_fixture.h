// Shared by the transition tests: patterned old and new pictures, one transition frame
// drawn the way the fade sprite draws it, and references built with the picture library.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/display/i_fader_plugin.h"
#include "engine/image/bg.h"
#include "tests/support/pictures.h"
#include "tests/support/registry_scope.h"

class Transition : public gear_test::RegistryTest {
protected:
    static ref_ptr<IGBg> Bg(int w, int h, uint32_t fill = 0xFF000000u) {
        ref_ptr<IGBg> bg;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
        bg->Create(w, h, false, false);
        bg->Fill(fill, nullptr);
        return bg;
    }
    // Two pictures no transition could mistake for each other.
    static ref_ptr<IGBg> Old(int w = 800, int h = 600) {
        ref_ptr<IGBg> bg = Bg(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bg->GetLineTable()[y][x] = 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 |
                                           uint32_t((x ^ y) & 0xFF) << 8 | uint32_t((y * 3) & 0xFF);
        return bg;
    }
    static ref_ptr<IGBg> New(int w = 800, int h = 600) {
        ref_ptr<IGBg> bg = Bg(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bg->GetLineTable()[y][x] = 0xFF000000u | uint32_t((y * 5) & 0xFF) << 16 |
                                           uint32_t((x + 2 * y) & 0xFF) << 8 | uint32_t((255 - x) & 0xFF);
        return bg;
    }
    // The plug-in through its phases up to elapsed, then one drawn frame over a target
    // that holds a colour no transition draws.
    static ref_ptr<IGBg> Frame(IGFaderPlugin* plugin, int ms, int elapsed, IGBg* from, IGBg* to) {
        plugin->Begin(ms, from);
        plugin->Prepare(ms, from, to);
        plugin->Update(ms, 0, to);
        plugin->Update(ms, elapsed, to);
        return DrawOnly(plugin, to);
    }
    static ref_ptr<IGBg> DrawOnly(IGFaderPlugin* plugin, IGBg* to) {
        const SIZE s = *to->GetSize();
        ref_ptr<IGBg> target = Bg(s.cx, s.cy, 0xFF123456u);
        const RECT all{0, 0, s.cx, s.cy};
        plugin->Draw(target.Get(), &all, to);
        return target;
    }
    static std::vector<uint32_t> Pixels(IGBg* bg) {
        const SIZE s = *bg->GetSize();
        const uint32_t* bits = bg->GetBitsConst();
        return std::vector<uint32_t>(bits, bits + size_t(s.cx) * size_t(s.cy));
    }
    static ::testing::AssertionResult Same(IGBg* got, IGBg* want) {
        const SIZE s = *got->GetSize();
        return gear_test::SamePixels(Pixels(got), Pixels(want), s.cx, s.cy);
    }
    static uint32_t At(IGBg* bg, int x, int y) { return bg->GetLineTableConst()[y][x]; }
};
