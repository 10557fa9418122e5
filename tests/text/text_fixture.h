// Shared set-up of the text tests: a registry per test, the headless block font through
// a font maker published as the service, a frame clock on virtual time, and a recorder
// of error boxes. The main style draws 20-pixel cells (advance 20, half-width 10,
// ascent 16), the ruby style 10-pixel cells (ascent 8).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/font/gear_font.h"
#include "engine/font/gear_font_maker.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"
#include "platform/clock.h"
#include "platform/headless/headless_glyphs.h"
#include "platform/message_box.h"
#include "tests/support/registry_scope.h"

inline constexpr GUID kMainStyle = MakeGUID("{A1000000-0000-4000-8000-000000000001}");
inline constexpr GUID kRubyStyle = MakeGUID("{A1000000-0000-4000-8000-000000000002}");
inline constexpr GUID kBackStyle = MakeGUID("{A1000000-0000-4000-8000-000000000003}");

class TextTest : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        mng = GearGetInterfaceMng();
        counter = ref_ptr<IGCounter>(new GearCounter());
        counter->Reset(0);
        counter->Update();
        mng->SetInstance(IID_IGCounter, counter.Get());
        maker = ref_ptr<GearFontMaker>(new GearFontMaker());
        mng->SetInstance(IID_IGFontMaker, maker.Get());
        for (int size : {20, 10}) {
            ref_ptr<GearFont> font(new GearFont());
            ASSERT_EQ(font->Create(size, nullptr, 1), S_OK);
            fonts.push_back(font);
        }
        GearFontStyle white;
        white.flags = GEAR_FONT_STYLE_COLOR;
        white.color = white.color2 = {255, 255, 255, 255};
        maker->RegisterFont(&kMainStyle, fonts[0].Get(), &white);
        maker->RegisterFont(&kRubyStyle, fonts[1].Get(), &white);
        GearFontStyle black = white;
        black.color = black.color2 = {0, 0, 0, 255};
        maker->RegisterFont(&kBackStyle, fonts[0].Get(), &black);
        set.size = 4;
        set.mainStyle = kMainStyle;
        set.secondStyle = kRubyStyle;
    }
    void TearDown() override {
        mng->SetInstance(IID_IGFontMaker, nullptr);
        mng->SetInstance(IID_IGCounter, nullptr);
    }

    // A sprite of the given size with the test font set as its default.
    ref_ptr<GearTextSprite> Make(int width, int height) {
        ref_ptr<GearTextSprite> sprite(new GearTextSprite());
        sprite->SetFont(set);
        sprite->SetSize(width, height);
        sprite->StoreDefaultAttrib();
        return sprite;
    }
    // Frame time moves on.
    void Advance(uint32_t ms) {
        clock.clock().Advance(ms);
        counter->Update();
    }
    // One frame of the sprite and its containers, as the root job's walk runs them.
    static void Frame(GearTextSprite* sprite) {
        sprite->Step();
        for (const GearTextRun& run : sprite->Runs())
            if (run.container.Peek()) run.container.Peek()->Step();
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : sink.sink().shown) texts.push_back(box.text);
        return texts;
    }
    // Shift-JIS codes of a UTF-8 text.
    static std::vector<int> CodesOf(const char* utf8) {
        const std::string s = GearSjis(utf8);
        std::vector<int> codes;
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && i + 1 < s.size()) {
                codes.push_back(c * 256 + static_cast<unsigned char>(s[i + 1]));
                i += 2;
            } else {
                codes.push_back(c);
                ++i;
            }
        }
        return codes;
    }

    plat::ScopedVirtualClock clock{1000};
    plat::ScopedHeadlessGlyphs glyphs;
    plat::ScopedRecordingSink sink;
    IGInterfaceMng* mng = nullptr;
    ref_ptr<IGCounter> counter;
    ref_ptr<GearFontMaker> maker;
    std::vector<ref_ptr<GearFont>> fonts;
    GearTextFontSet set;
};
