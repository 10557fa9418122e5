// The game's own windows on the sample pictures, in the real window for the window smoke
// test to photograph, over a plain dark green backdrop. The look comes from SCENE_LOOK:
// "choice" (a choice of three items, the second one visited), "menu" (the common menu
// of the system menu's items with the second one focused), "yesno" (a question) or
// "notice" (two notices stacked at the upper right, staying). It runs frames until the
// process is asked to end.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "game/shell/common_menu.h"
#include "game/shell/common_windows.h"
#include "game/shell/font_styles.h"
#include "game/shell/menu_window.h"
#include "game/shell/popup_notices.h"
#include "platform/text_encoding.h"
#include "tests/scenes/scene_main.h"
#include "tests/support/build_paths.h"

namespace {

std::string Sjis(const char* utf8) { return plat::Utf8ToCp932(utf8); }

ref_ptr<IGBg> Backdrop() {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(800, 600, false, false);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) bg->GetLineTable()[y][x] = 0xFF204030u;
    return bg;
}

ref_ptr<IGCDBNode> Choice() {
    ref_ptr<IGCDBNode> menu(new GearCDBNode());
    const char* texts[3] = {"海へ行く", "街へ戻る", "ここで待つ"};
    IGCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    for (int i = 0; i < 3; ++i) {
        order->SetValue(i + 1, i);
        const std::string at = "menu_item/" + std::to_string(i + 1) + "/";
        menu->CreateString((at + "text").c_str())->SetValue(Sjis(texts[i]).c_str());
        menu->CreateLong((at + "show").c_str())->SetValue(1);
        menu->CreateLong((at + "jumpflag").c_str())->SetValue(i == 1 ? 1 : 0);
    }
    return menu;
}

class WindowsSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        // The game's data from a copy of the scene's own: its logs stay beside it.
        const std::filesystem::path copy = std::filesystem::current_path() / "windows_scene";
        gear_test::CopySampleData(copy);
        std::filesystem::current_path(copy);
        RegisterShellFontStyles();
        RegisterMessageFontStyles(nullptr);
        ref_ptr<GearSpriteBg> backdrop(new GearSpriteBg());
        ref_ptr<IGBg> picture = Backdrop();
        backdrop->SetBg(picture.Get());
        GetRootJob()->AddChild(backdrop.Get(), 1);

        const char* look = std::getenv("SCENE_LOOK");
        const std::string kind = look ? look : "choice";
        if (kind == "yesno") {
            for (;;) AvgCommonYesNo::Ask(Sjis("タイトル画面に戻ります。\nよろしいですか？").c_str(), 0, 100000, nullptr);
        }
        if (kind == "notice") {
            ref_ptr<AvgPopupMng> notices(new AvgPopupMng());
            GetRootJob()->AddChild(notices.Get(), 0);
            notices->AddNotice(Sjis("オートセーブしました。"), 600000, 100000);
            notices->AddNotice(Sjis("セーブしました。"), 600000, 100000);
            for (;;) FrameStep();
        }
        ref_ptr<GearScWindow> window;
        ref_ptr<IGCDBNode> menu;
        if (kind == "menu") {
            ref_ptr<AvgCommonMenu> common(new AvgCommonMenu());
            const char* items[4] = {"セーブ", "ロード", "設定", "タイトルに戻る"};
            for (int i = 0; i < 4; ++i) common->AddItem(i, Sjis(items[i]).c_str());
            common->SetInitialFocus(1);
            GetRootJob()->AddChild(common.Get(), 1000);
            common->Build();
            common->SetPosition(400 - common->GetSize()[0] / 2, 300 - common->GetSize()[1] / 2, 0);
            window = common;
        } else {
            ref_ptr<AVG_MenuWindow> choice(new AVG_MenuWindow(nullptr));
            menu = Choice();
            choice->SetMenu(menu.Get());
            GetRootJob()->AddChild(choice.Get(), 110);
            window = choice;
        }
        window->StartEffect("open");
        for (;;) FrameStep();
    }
};

}  // namespace

int main() { return RunScene<WindowsSceneApp>("windows scene"); }
