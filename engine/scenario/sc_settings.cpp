// User settings: "config/v2.0" of the global tree, its defaults and the backup the
// settings dialog keeps, and what applying them does to the engine's services.
#include <string>

#include "engine/app/app.h"
#include "engine/display/i_display.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/scenario.h"

namespace {

// The code a mouse-button setting binds, or 0 for a text that binds nothing.
int32_t ButtonCode(const std::string& text) {
    // Linear search by exact, case-sensitive text: "autoplay" gives GEAR_INPUT_SC_AUTOPLAY, while
    // "Autoplay" or "" gives 0, which the callers take as no binding.
    static const struct {
        const char* text;
        int32_t code;
    } table[] = {
        {"system_menu", GEAR_INPUT_SC_SYSTEM_MENU}, {"window_hide", GEAR_INPUT_SC_WINDOW_HIDE},
        {"message_skip", GEAR_INPUT_SC_SKIP},       {"skip_to_menu", GEAR_INPUT_SC_SKIP_TO_MENU},
        {"autoplay", GEAR_INPUT_SC_AUTOPLAY},       {"mute_switch", GEAR_INPUT_SC_MUTE},
    };
    for (const auto& row : table)
        if (text == row.text) return row.code;
    return 0;
}

}  // namespace

// Builds a fresh tree on each call, replacing any earlier defaults. ResetConfig copies this tree
// over the user settings, so every setting a reset must restore has to be written here.
// "system/cpu_share" is the text "0" and not a Long, because ApplyConfig matches it against the
// texts of its shares table.
HRESULT GearScenario::MakeDefaultConfig() {
    configDefaults_ = NewTree();
    IGCDBNode* d = configDefaults_.Get();
    auto text = [d](const char* path, const char* value) { d->CreateString(path)->SetValue(value); };
    auto number = [d](const char* path, int32_t value) { d->CreateLong(path)->SetValue(value); };
    // Static, so the text is converted only once.
    static const std::string defaultFont = GearSjis("ＭＳ ゴシック");
    text("view/screen", "window");
    text("view/screen_effect", "normal");
    text("view/text_speed", "normal");
    number("view/textwindow_alpha", 200);
    text("view/textfont", defaultFont.c_str());
    number("view/textsize_adj", 0);
    text("control/message_skip", "readonly");
    number("control/autoplay_speed", 0);
    text("control/screen_replay", "enable");
    text("control/voice_auto_replay", "enable");
    text("control/mouse_move", "disable");
    text("control/mouse_hide", "5sec");
    text("control/right_button", "system_menu");
    text("control/middle_button", "autoplay");
    text("system/cpu_share", "0");
    text("system/jpeg_quality", "standard");
    number("sound/master", 0);
    number("sound/bgm", -4);
    number("sound/se", -2);
    number("sound/voice", -2);
    text("sound/music_over_voice", "disable");
    return S_OK;
}

// Before copying, this writes the display's actual mode into "view/screen", so restoring the
// backup gives back the mode the screen really had: windowed gives "window", full screen at 16 bpp
// gives "full16", and any other depth gives "full32". Without settings it returns S_OK and leaves
// the earlier backup as it was.
HRESULT GearScenario::BackupConfig() {
    IGCDBNode* settings = GetUserConfig();
    if (!settings) return S_OK;
    if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
        int bpp = 32;
        bool fullScreen = false;
        display->GetScreenMode(nullptr, nullptr, &bpp, &fullScreen);
        settings->CreateString("view/screen")->SetValue(!fullScreen ? "window" : bpp == 16 ? "full16" : "full32");
    }
    configBackup_ = NewTree();
    configBackup_->CopyFrom(settings);
    return S_OK;
}

// Does nothing until MakeDefaultConfig has run. It only copies values; the engine's services
// change when ApplyConfig runs.
HRESULT GearScenario::ResetConfig() {
    IGCDBNode* settings = GetUserConfig();
    if (settings && configDefaults_.Get()) settings->CopyFrom(configDefaults_.Get());
    return S_OK;
}

void GearScenario::SetupInputCodes() {
    auto input = GearFindService<IGInput>(IID_IGInput);
    if (!input.Get()) return;
    static const struct {
        int32_t code;
        int repeat;  // 1 on, 0 off, -1 as it was
        int32_t keys[3];
    } table[] = {
        {GEAR_INPUT_SC_NEXT, 1, {13, 1, 0}},
        {GEAR_INPUT_SC_FAST, 0, {16, 0, 0}},
        {GEAR_INPUT_SC_SKIP, 0, {17, 96, 0}},
        {GEAR_INPUT_SC_SYSTEM_MENU, 0, {0, 0, 0}},
        {GEAR_INPUT_SC_HISTORY_WHEEL, 0, {34, 33, 136}},
        {GEAR_INPUT_SC_SCROLL_UP, 1, {33, 136, 0}},
        {GEAR_INPUT_SC_SCROLL_DOWN, 1, {34, 137, 0}},
        {GEAR_INPUT_SC_WINDOW_HIDE, 0, {32, 107, 0}},
        {GEAR_INPUT_SC_SKIP_TO_MENU, 0, {9, 0, 0}},
        {GEAR_INPUT_SC_AUTOPLAY, 0, {80, 0, 0}},
        {GEAR_INPUT_SC_MUTE, 0, {0, 0, 0}},
        {GEAR_INPUT_SC_SYSTEM_FIX, -1, {27, 109, 107}},
        {GEAR_INPUT_SC_CAPTURE, -1, {44, 0, 0}},
        {GEAR_INPUT_SC_QUICK_SAVE, -1, {112, 0, 0}},
        {GEAR_INPUT_SC_QUICK_LOAD, -1, {116, 0, 0}},
        {GEAR_INPUT_SC_CANCEL, 0, {27, 2, 0}},
    };
    // Every code is removed before it is bound again, so applying the settings twice
    // does not bind a key twice.
    for (const auto& row : table) input->RemoveCode(row.code);
    // A repeat of -1 leaves that code's repeat as the input service already has it.
    for (const auto& row : table)
        if (row.repeat >= 0) input->SetRepeat(row.code, row.repeat != 0);
    // Zeros in keys are padding, so a row binds up to three keys. The system-menu and mute rows
    // bind none here and get keys only through the mouse-button settings below.
    for (const auto& row : table)
        for (int32_t key : row.keys)
            if (key) input->AddKey(row.code, key);

    // Every code ButtonCode can return is in the table above and was removed there, so a button
    // whose text is unknown is left unbound. Both buttons may name the same code, and each then
    // adds its own key.
    IGCDBNode* settings = GetUserConfig();
    if (int32_t code = ButtonCode(ScSettingText(settings, "control/right_button"))) input->AddKey(code, 2);
    if (int32_t code = ButtonCode(ScSettingText(settings, "control/middle_button"))) input->AddKey(code, 4);
}

// With restore true, the tree BackupConfig copied is put back first and the global save at the end
// is skipped. With false, the current settings are kept and saved. Either way the backup is
// released, so a second restore without a new BackupConfig copies nothing.
HRESULT GearScenario::ApplyConfig(bool restore) {
    IGCDBNode* settings = GetUserConfig();
    if (restore && settings && configBackup_.Get()) settings->CopyFrom(configBackup_.Get());
    SetupInputCodes();

    const std::string hide = ScSettingText(settings, "control/mouse_hide");
    if (auto mouse = GearFindService<IGMouse>(IID_IGMouse); mouse.Get()) {
        // An unknown text leaves the hide delay as it was; "disable" sets it to 0.
        if (hide == "2sec") mouse->SetHideDelay(2000);
        else if (hide == "5sec") mouse->SetHideDelay(5000);
        else if (hide == "10sec") mouse->SetHideDelay(10000);
        else if (hide == "disable") mouse->SetHideDelay(0);
    }

    // When the current application is not a GearApp, the loop below changes nothing.
    auto* app = dynamic_cast<GearApp*>(GearGetCurrentApp());
    static const struct {
        const char* text;
        int active;
        int inactive;
    } shares[] = {{"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0}};
    const std::string share = ScSettingText(settings, "system/cpu_share");
    // Each row gives the frame periods for the active and inactive states: "-1" sets 15 and 50,
    // and "max" sets both to 0. A text not in the table leaves both periods as they were.
    for (const auto& row : shares)
        if (app && share == row.text) {
            app->activeFramePeriod = row.active;
            app->inactiveFramePeriod = row.inactive;
        }

    saves_.FindFolder();

    // The mode changes only when it differs from the setting. "full32" accepts a 24-bit full
    // screen as it is, and "window" passes depth 0 with the current size. Any other text leaves
    // the mode alone.
    if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
        int width = 0, height = 0, bpp = 32;
        bool fullScreen = false;
        display->GetScreenMode(&width, &height, &bpp, &fullScreen);
        const std::string screen = ScSettingText(settings, "view/screen");
        if (screen == "full16") {
            if (!(fullScreen && bpp == 16)) display->SetScreenMode(width, height, 16, true);
        } else if (screen == "full32") {
            if (!(fullScreen && (bpp == 32 || bpp == 24))) display->SetScreenMode(width, height, 32, true);
        } else if (screen == "window") {
            if (fullScreen) display->SetScreenMode(width, height, 0, false);
        }
    }

    // The director is told only after the input, mouse, frame and screen settings are in place.
    if (IGScDirector* director = run_.director.Get()) director->UpdateSetting();
    configBackup_.Release();
    if (!restore) SaveGlobal();
    return S_OK;
}
