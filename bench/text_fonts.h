// The fonts the text benchmarks lay text out with: a font maker registered with the
// registry, a main (24) and a ruby (12) font of the headless glyph source, both white with
// a one-pixel half-dark edge, and the frame counter the timed display reads.
#pragma once
#include "engine/classes/class_table.h"
#include "engine/font/gear_font.h"
#include "engine/font/gear_font_maker.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_glyphs.h"

inline constexpr GUID kTextMainStyle = MakeGUID("{84CAAA5C-8287-4391-96C9-C7CE51436963}");
inline constexpr GUID kTextRubyStyle = MakeGUID("{9A9688FC-CCF0-41E8-83F7-E4718A65C93B}");

inline GearFontStyle EdgedWhiteStyle() {
    GearFontStyle style;
    style.flags = 0x3003;
    style.color = style.color2 = {255, 255, 255, 255};
    style.edgeSize = 1;
    style.edgeColor = style.edgeColor2 = {0, 0, 0, 0x7F};
    return style;
}

struct TextFonts {
    TextFonts() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        IGInterfaceMng* mng = GearGetInterfaceMng();
        counter = ref_ptr<IGCounter>(new GearCounter());
        mng->SetInstance(IID_IGCounter, counter.Get());
        maker = ref_ptr<GearFontMaker>(new GearFontMaker());
        mng->SetInstance(IID_IGFontMaker, maker.Get());
        const GearFontStyle style = EdgedWhiteStyle();
        for (int i = 0; i < 2; ++i) {
            fonts[i] = ref_ptr<GearFont>(new GearFont());
            fonts[i]->Create(i == 0 ? 24 : 12, nullptr, 4);
            maker->RegisterFont(i == 0 ? &kTextMainStyle : &kTextRubyStyle, fonts[i].Get(), &style);
        }
    }
    plat::ScopedHeadlessGlyphs glyphs;
    ref_ptr<IGCounter> counter;
    ref_ptr<GearFontMaker> maker;
    ref_ptr<GearFont> fonts[2];
};
