/*
 * Creates the game's fonts and registers them with the font maker under style GUIDs, attaching
 * gaiji pictures that replace chosen character codes with images. One set is fixed: the shell
 * screens' sizes 10 to 20 in the plain face. The other follows the player's text font and size
 * settings for the message window, ruby, viewpoint rows and choices. Pictures go through
 * LoadGamePicture, which can first probe the archive so a missing file stays silent.
 */
#include "game/shell/font_styles.h"

#include <algorithm>

#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/font/font.h"
#include "engine/font/font_maker.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/new_instance.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/text/text_sprite.h"

namespace {

constexpr char kStyleText[] = "<font color=F2F8F9FF><edge size=1 color=1D3663FF>";

// Built once on first use and shared by every caller.
const std::string& PlainFace() {
    static const std::string face = GearSjis("ＭＳ ゴシック");
    return face;
}

// Empty when no font instance can be created.
ref_ptr<IGFont> MakeFont(int size, const std::string& face = PlainFace()) {
    ref_ptr<IGFont> font = GearNewInstance<IGFont>(CLSID_GearFont);
    if (font.Get()) font->Create(size, face.c_str(), 4);
    return font;
}

constexpr char kMessageStyleText[] =
    "<font color=FFFFFFFF color2=FFFFFFFF><edge color=000000d0 color2=000000a0 size=1>";

// A missing picture leaves the font's own glyph for the code.
void SetGaijiPicture(IGFont* font, int code, const char* picture) {
    // The quiet load probes for the file first, so a missing picture adds no report.
    if (!font) return;
    if (ref_ptr<IGBg> bg = LoadGamePicture(picture, true); bg.Get()) font->SetGaiji(code, bg.Get(), nullptr);
}

}  // namespace

ref_ptr<IGBg> LoadGamePicture(const char* name, bool quiet) {
    ref_ptr<IGBg> picture;
    // With quiet set, a name the archive cannot open returns empty before the image manager is
    // asked, so the manager never reports it. A null name also returns empty.
    if (quiet && name && !GearOpenStream(name).Get()) return picture;
    auto images = GearFindService<IGBgMng>(IID_IGBgMng);
    // A failed load releases whatever the out-parameter may hold, so the caller sees empty on
    // failure.
    if (images.Get() && name && FAILED(images->Load(name, reinterpret_cast<IGBg**>(picture.Receive()), 5)))
        picture.Release();
    return picture;
}

void RegisterShellFontStyles() {
    // The 16-point font backs both the save list's style and the preview's.
    ref_ptr<IGFont> font10 = MakeFont(10), font12 = MakeFont(12), font16 = MakeFont(16), font20 = MakeFont(20);
    SetGaijiPicture(font12.Get(), kGaijiHeartCode, "parts/gaiji/heart12.pgx");
    SetGaijiPicture(font16.Get(), kGaijiHeartCode, "parts/gaiji/heart16.pgx");
    const struct {
        const GUID& style;
        IGFont* font;
    } styles[] = {
        {GUID_AvgStyleSave10, font10.Get()},    {GUID_AvgStyleSave12, font12.Get()},
        {GUID_AvgStyleSave16, font16.Get()},    {GUID_AvgStylePreview16, font16.Get()},
        {GUID_AvgStyleCommon20, font20.Get()},
    };
    // A style whose font could not be made is left unregistered.
    for (const auto& entry : styles)
        if (entry.font) RegisterFontStyle(&entry.style, entry.font, kStyleText);
}

void RegisterMessageFontStyles(IGScPlayer* player) {
    std::string face = PlainFace();
    int adjustment = 0;
    if (IGCDBNode* user = player ? player->GetUserConfig() : nullptr) {
        // With user settings present, a missing "view/textfont" string counts as an empty face.
        IGCDBDataString* chosen = user->FindString("view/textfont");
        face = chosen ? chosen->GetValue() : "";
        IGCDBDataLong* adjust = user->FindLong("view/textsize_adj");
        // Only the offered steps: a size far beyond them (a damaged or edited settings
        // file) makes no font, and text without its font ends the game.
        adjustment = adjust ? std::clamp(adjust->GetValue(), -5, 5) : 0;
    }
    int smallSize = 10;
    // An empty face falls back to the plain face and raises the small font from 10 to 18 points.
    if (face.empty()) {
        face = PlainFace();
        smallSize = 18;
    }
    ref_ptr<IGFont> main = MakeFont(24 + adjustment, face), small = MakeFont(smallSize, face);
    // If either font fails, no style is registered at all.
    if (!main.Get() || !small.Get()) return;
    SetGaijiPicture(main.Get(), kGaijiHeartCode, "parts/gaiji/heart24.pgx");
    // The emotion marks of the scenario text and the long dash: without a picture the font
    // has no glyph for these private codes, and a mark would show as a blank gap.
    static const char* const kMarks[] = {"surprise", "anger", "sweat", "tear", "blush", "smile", "down", "dash"};
    // Mark i gets code 0x9880 + i, from "surprise" at 0x9880 to "dash" at 0x9887.
    for (int i = 0; i < 8; ++i)
        SetGaijiPicture(main.Get(), 0x9880 + i, ("parts/gaiji/" + std::string(kMarks[i]) + ".pgx").c_str());
    SetGaijiPicture(small.Get(), 0x819C, "parts/gaiji/dot.pgx");
    // Also gives the engine's default style the 16-point heart when the font maker yields its
    // font.
    if (auto maker = GearFindService<IGFontMaker>(IID_IGFontMaker); maker.Get()) {
        ref_ptr<IGFont> engineDefault;
        if (SUCCEEDED(maker->GetFontInfo(&GUID_GearFontStyleDefault, reinterpret_cast<IGFont**>(engineDefault.Receive()),
                                         nullptr)))
            SetGaijiPicture(engineDefault.Get(), kGaijiHeartCode, "parts/gaiji/heart16.pgx");
    }
    // In each of the five rows the page and name styles use the main font and the ruby style the
    // small one.
    for (const auto& row : GUID_AvgTextStyles) {
        RegisterFontStyle(&row[0], main.Get(), kMessageStyleText);
        RegisterFontStyle(&row[1], main.Get(), kMessageStyleText);
        RegisterFontStyle(&row[2], small.Get(), kMessageStyleText);
    }
    RegisterFontStyle(&GUID_AvgWindowRubyMain, main.Get(), "<edge color=80304030 size=1><blur x=4 y=2>");
    RegisterFontStyle(&GUID_AvgWindowRubySmall, small.Get(), "<edge color=80304030 size=1><blur x=4 y=2>");
    RegisterFontStyle(&GUID_AvgChoiceStyle, main.Get(),
                      "<font color=FFFFFFFF><shadow color=00000040 dx=1 dy=1><edge size=1 color=000000FF>");
    RegisterFontStyle(&GUID_AvgChoiceFocusStyle, main.Get(),
                      "<font color=c0e0FFFF><shadow color=00000040 dx=1 dy=1><edge size=1 color=000000FF>");
    // Reached by the message window but in no row above: the look of their neighbours,
    // so no text stops the program at its first character.
    for (const auto& pair : GUID_AvgViewpointStyles) {
        RegisterFontStyle(&pair[0], main.Get(), kMessageStyleText);
        RegisterFontStyle(&pair[1], small.Get(), kMessageStyleText);
    }
    RegisterFontStyle(&GUID_AvgOtherSpeakerRuby, small.Get(), kMessageStyleText);
}

GearTextFontSet AvgFontSet(int size, const GUID& mainStyle, const GUID& rubyStyle) {
    GearTextFontSet set;
    set.fixedWidth = 0;
    set.size = size;
    set.mainStyle = mainStyle;
    set.secondStyle = rubyStyle;
    return set;
}

GearTextFontSet AvgCommonFontSet() { return AvgFontSet(10, GUID_AvgStyleCommon20, GUID_GearFontStyleSmall); }
