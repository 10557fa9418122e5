/*
 * Turns a tag string into one GearFontStyle and registers it, with a font, under a style GUID
 * through the font maker that the interface manager hands out. Each recognised tag (font, shadow,
 * shadow2, edge, blur) fills its own fields and sets flag bits, and other tag names are ignored.
 * When a tag is given twice, its later values win, while flags only accumulate.
 */
#include <cstdio>

#include "engine/parse/command_line.h"
#include "engine/registry/interface_mng.h"
#include "engine/text/text_sprite.h"

namespace {

int ReadInt(const GearTagInfo& tag, const char* name) {
    int value = 0;
    // A missing attribute, or text that does not start with a number, leaves 0.
    if (const char* text = tag.GetAttribute(name)) std::sscanf(text, "%d", &value);
    return value;
}

// A colour pair: colour 2 follows "color" unless "color2" is given; equal colours need
// only the single flag.
void ReadColours(const GearTagInfo& tag, uint32_t fallback, GearColor& colour, GearColor& colour2, uint32_t& flags,
                 uint32_t single, uint32_t second) {
    // Colours are read as hex RGBA. A missing or unreadable "color" keeps the fallback, which is
    // 0xFFFFFFFF for the font tag and 0x7F for the shadow and edge tags.
    unsigned first = fallback, other = fallback;
    if (const char* text = tag.GetAttribute("color")) {
        std::sscanf(text, "%x", &first);
        other = first;
    }
    if (const char* text = tag.GetAttribute("color2")) std::sscanf(text, "%x", &other);
    colour = GearColor::FromRgba(first);
    colour2 = GearColor::FromRgba(other);
    flags |= single;
    // Example: color="FF0000FF" alone gives two equal colours, so the second flag is cleared even
    // if an earlier tag of the same kind had set it.
    if (first == other)
        flags &= ~second;
    else
        flags |= second;
}

}  // namespace

HRESULT RegisterFontStyle(const GUID* style, IGFont* font, const char* tags) {
    const std::vector<GearTagInfo> parsed = GearParseTags(tags ? tags : "");
    // With no tags, nothing is registered.
    if (parsed.empty()) return E_FAIL;
    GearFontStyle decoration;
    for (const GearTagInfo& tag : parsed) {
        if (tag.name == "font") {
            ReadColours(tag, 0xFFFFFFFFu, decoration.color, decoration.color2, decoration.flags, GEAR_FONT_STYLE_COLOR,
                        GEAR_FONT_STYLE_COLOR2);
        } else if (tag.name == "shadow") {
            decoration.shadowDx = ReadInt(tag, "dx");
            decoration.shadowDy = ReadInt(tag, "dy");
            ReadColours(tag, 0x7Fu, decoration.shadowColor, decoration.shadowColor2, decoration.flags,
                        GEAR_FONT_STYLE_SHADOW, GEAR_FONT_STYLE_SHADOW_COLOR2);
        } else if (tag.name == "shadow2") {
            decoration.shadow2Dx = ReadInt(tag, "dx");
            decoration.shadow2Dy = ReadInt(tag, "dy");
            ReadColours(tag, 0x7Fu, decoration.shadow2Color, decoration.shadow2Color2, decoration.flags,
                        GEAR_FONT_STYLE_SHADOW2, GEAR_FONT_STYLE_SHADOW2_COLOR2);
        } else if (tag.name == "edge") {
            decoration.edgeSize = ReadInt(tag, "size");
            ReadColours(tag, 0x7Fu, decoration.edgeColor, decoration.edgeColor2, decoration.flags,
                        GEAR_FONT_STYLE_EDGE, GEAR_FONT_STYLE_EDGE_COLOR2);
        } else if (tag.name == "blur") {
            decoration.blurX = ReadInt(tag, "x");
            decoration.blurY = ReadInt(tag, "y");
            decoration.flags |= GEAR_FONT_STYLE_BLUR;
        }
    }
    IGInterfaceMng* mng = GearGetInterfaceMng();
    ref_ptr<IGFontMaker> maker;
    // Without a font maker, the parsed style is dropped and E_FAIL is returned.
    if (!mng || FAILED(mng->GetInstance(IID_IGFontMaker, maker.ReceiveUnknown())) || !maker.Get()) return E_FAIL;
    maker->RegisterFont(style, font, &decoration);
    return S_OK;
}
