#include "game/shell/font_styles.h"

#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/font/font.h"
#include "engine/font/font_maker.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/text/text_sprite.h"

namespace {

constexpr char kStyleText[] = "<font color=F2F8F9FF><edge size=1 color=1D3663FF>";

ref_ptr<IGFont> MakeFont(int size) {
    ref_ptr<IGFont> font;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearFont, font.ReceiveUnknown())) || !font.Get())
        return font;
    static const std::string face = GearSjis("ＭＳ ゴシック");
    font->Create(size, face.c_str(), 4);
    return font;
}

// A missing picture leaves the font's own glyph for the code.
void SetGaijiPicture(IGFont* font, int code, const char* picture) {
    if (!font) return;
    if (ref_ptr<IGBg> bg = LoadGamePicture(picture, true); bg.Get()) font->SetGaiji(code, bg.Get(), nullptr);
}

}  // namespace

ref_ptr<IGBg> LoadGamePicture(const char* name, bool quiet) {
    ref_ptr<IGBg> picture;
    if (quiet && name && !GearOpenStream(name).Get()) return picture;
    auto images = GearFindService<IGBgMng>(IID_IGBgMng);
    if (images.Get() && name && FAILED(images->Load(name, reinterpret_cast<IGBg**>(picture.Receive()), 5)))
        picture.Release();
    return picture;
}

void RegisterShellFontStyles() {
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
    for (const auto& entry : styles)
        if (entry.font) RegisterFontStyle(&entry.style, entry.font, kStyleText);
}

GearTextFontSet AvgCommonFontSet() {
    GearTextFontSet set;
    set.fixedWidth = 0;
    set.size = 10;
    set.mainStyle = GUID_AvgStyleCommon20;
    set.secondStyle = GUID_GearFontStyleSmall;
    return set;
}
