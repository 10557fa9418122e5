// Text markup from any text: the message window's markup (colours, ruby, escapes) added,
// laid out and drawn with a fixed block font, and the same text as font-style tags.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/font/gear_font.h"
#include "engine/font/gear_font_maker.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"
#include "platform/clock.h"
#include "platform/headless/headless_glyphs.h"

namespace {

// Fixed IDs under which the main, ruby and tagged font styles are registered with the font maker.
constexpr GUID kMainStyle = MakeGUID("{A1000000-0000-4000-8000-000000000001}");
constexpr GUID kRubyStyle = MakeGUID("{A1000000-0000-4000-8000-000000000002}");
constexpr GUID kTaggedStyle = MakeGUID("{A1000000-0000-4000-8000-000000000003}");

// Kept for the whole process: set names the two styles, and main and ruby hold the fonts
// registered under them.
struct Fonts {
    GearTextFontSet set;
    ref_ptr<GearFont> main, ruby;
};

// Builds the shared setup on the first call only; the virtual clock and headless glyphs are
// function statics, so they stay in place for every later run.
Fonts& Setup() {
    static plat::ScopedVirtualClock clock{1000};
    static plat::ScopedHeadlessGlyphs glyphs;
    static Fonts fonts = [] {
        // Allocated and never deleted, so the registry lives for the whole process.
        static GearInterfaceMng& registry = *new GearInterfaceMng();
        (void)registry;
        IGInterfaceMng* mng = GearGetInterfaceMng();
        ref_ptr<IGCounter> counter(new GearCounter());
        counter->Reset(0);
        counter->Update();
        mng->SetInstance(IID_IGCounter, counter.Get());
        ref_ptr<GearFontMaker> maker(new GearFontMaker());
        mng->SetInstance(IID_IGFontMaker, maker.Get());
        Fonts f;
        f.main = ref_ptr<GearFont>(new GearFont());
        f.ruby = ref_ptr<GearFont>(new GearFont());
        // Both fonts must be created, or the harness aborts at once instead of fuzzing with a
        // broken font set.
        if (f.main->Create(20, nullptr, 1) != S_OK || f.ruby->Create(10, nullptr, 1) != S_OK) std::abort();
        GearFontStyle white;
        white.flags = GEAR_FONT_STYLE_COLOR;
        white.color = white.color2 = {255, 255, 255, 255};
        maker->RegisterFont(&kMainStyle, f.main.Get(), &white);
        maker->RegisterFont(&kRubyStyle, f.ruby.Get(), &white);
        f.set.size = 4;
        f.set.mainStyle = kMainStyle;
        f.set.secondStyle = kRubyStyle;
        return f;
    }();
    return fonts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;  // more than a page window shows; longer texts only cost time here
    Fonts& fonts = Setup();
    g_gearErrorMessage.enabled = false;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the engine's texts end at their first 0

    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetFont(fonts.set);
    sprite->SetSize(200, 60);
    sprite->StoreDefaultAttrib();
    sprite->AddMarkup(text.c_str());
    // A run must have a container exactly when it is not a newline run; a newline run with a
    // container, or any other run without one, aborts.
    for (const GearTextRun& run : sprite->Runs())
        if ((run.container.Peek() == nullptr) != ((run.flags & GEAR_TEXT_RUN_NEWLINE) != 0)) std::abort();
    if (SUCCEEDED(sprite->Layout())) {
        ref_ptr<IGBg> picture;
        // A render that reports success must also hand back a picture.
        if (SUCCEEDED(sprite->RenderToBg(reinterpret_cast<IGBg**>(picture.Receive()))) && !picture) std::abort();
    }
    // The same text is read as font-style tags under a third style ID; only a crash counts here,
    // because the result is not checked.
    RegisterFontStyle(&kTaggedStyle, fonts.main.Get(), text.c_str());
    return 0;
}
