/*
 * Shows the maker's logo and then the title screen, each as a blocking loop of frame steps. Each
 * greets the player with a voice chosen from the clock, the first voice, the second, or both,
 * through AvgGreeting. Run builds the title parts from the layout picture's entries, attaches them
 * to the root job and fades them in. It then schedules their entrances, shorter when the title is
 * shown again, and steps frames until a button gives a result.
 */
#include "game/screens/title_screen.h"

#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_block_fade.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/job/root_job.h"
#include "game/screens/screen_pictures.h"
#include "game/screens/title_parts.h"
#include "game/shell/app_class.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace {

constexpr int kTitleEaseCurve = 4;

void TitleFade(IGFaderPlugin* plugin, int ms) {
    ref_ptr<IGFaderPlugin> hold(plugin);
    FadeAndWait(plugin, ms);
}

// Reads the clock at each call, so every greeting picks its variant anew.
int TickGreetingVariant() { return GreetingVariant(plat::CurrentClock().NowMs()); }

}  // namespace

// Counts the tick in 57 ms steps, modulo 3: 0 plays the first voice, 1 the second, 2 both.
// Example: 1000 ms gives 17 % 3 = 2, so both voices play.
int GreetingVariant(uint32_t tickMs) { return static_cast<int>((tickMs / 57u) % 3u); }

// Two voice managers on one player, so the two voices can play at once.
AvgGreeting::AvgGreeting(IGScPlayer* player) : a(new GearScVoiceMng(player)), b(new GearScVoiceMng(player)) {}

void AvgGreeting::Start(int variant, const char* first, const char* second) {
    switch (variant) {
        case 0:
            a->Load(first, "", 0);
            a->Play();
            break;
        case 1:
            b->Load(second, "", 0);
            b->Play();
            break;
        default:
            // For both voices together, each loads at kBothVolume instead of 0, and both start in
            // the same call.
            a->Load(first, "", kBothVolume);
            b->Load(second, "", kBothVolume);
            a->Play();
            b->Play();
            break;
    }
}

// True while either voice plays, so the waiting loop ends only when both are done.
bool AvgGreeting::IsPlaying() { return a->IsPlaying() || b->IsPlaying(); }

void AvgGameTitle::ShowBrandLogo() {
    AppClass* app = GetAppClass();
    if (!app) return;
    AvgGreeting greeting(app->GetPlayer());
    greeting.Start(TickGreetingVariant(), "sys_Kessa_brand.wav", "sys_Moiri_brand.wav");

    ref_ptr<GearSpriteBg> logo(new GearSpriteBg());
    logo->SetBg(LoadPicture("parts/title/brand_logo.pgx", 5).Get());
    logo->SetPosition(0, 0, 0);
    FreezeScreen();
    if (GearRootJob* root = app->GetRootJob()) root->AddChild(logo.Get(), 0);
    TitleFade(new SfCrossFade(kTitleEaseCurve), kLogoFadeMs);
    // A greeting over before the fade leaves the logo whole for about one frame: the trace
    // says when, for a driver of the window to look then.
    plat::DebugOutput("title: the maker's logo stands at full strength\n");
    while (greeting.IsPlaying()) app->FrameStep();
    FreezeScreen();
    // The root job drops the logo at its next flush once this reference goes.
}

AVG_TITLE_RESULT AvgGameTitle::Run(AVG_TITLE_RESULT previous) {
    AppClass* app = GetAppClass();
    if (!app) return AVG_TITLE_EXIT;
    // Any previous result other than AVG_TITLE_NONE counts as a return: a plain cross-fade, short
    // entrances, and a standing picture that does not rise.
    const bool again = previous != AVG_TITLE_NONE;
    GearRootJob* root = app->GetRootJob();
    if (IGMusicMng* music = app->GetMusicMng()) music->Play("music/bgm90.wav", true, 0, 0, 0);
    FreezeScreen();

    ref_ptr<IGBg> layout = LoadPicture("pic/parts/title/title.pgx", 5);
    ref_ptr<TitleBg> bg(new TitleBg());
    ref_ptr<TitleLogo> logo(new TitleLogo());
    const RECT logoRect = LayoutRect(layout.Get(), "%logo", 0);
    logo->SetPos(logoRect.left, logoRect.top);
    ref_ptr<TrialLogo> edition(new TrialLogo(LoadPicture("pic/parts/title/tgver.pgx", 5).Get()));
    edition->SetPosFromLayout(layout.Get(), "%tgver", 0);
    ref_ptr<TitleStand> stand(new TitleStand(again));
    stand->SetPosFromLayout(layout.Get(), "%st", 0);
    ref_ptr<TitleButtonManager> buttons(new TitleButtonManager());
    const RECT first = LayoutRect(layout.Get(), "%btn", 0);
    const RECT second = LayoutRect(layout.Get(), "%btn", 1);
    buttons->x0 = first.left;
    buttons->y0 = first.top;
    // The step comes from the first two %btn entries. Example: entries at (600, 300) and (600,
    // 350) give dx = 0 and dy = 50, so button 4 sits at (600, 500).
    buttons->dx = second.left - first.left;
    buttons->dy = second.top - first.top;
    if (root) {
        root->AddChild(bg.Get(), 100);
        root->AddChild(logo.Get(), 400);
        root->AddChild(edition.Get(), 401);
        root->AddChild(stand.Get(), 300);
        root->AddChild(buttons.Get(), 500);
    }
    // Buttons 1 and 3 are disabled, and the loop below has no case for them.
    buttons->Button(3)->SetEnabled(false);
    buttons->Button(1)->SetEnabled(false);

    if (again)
        TitleFade(new SfCrossFade(kTitleEaseCurve), kAgainMs);
    else
        TitleFade(new SfBlockFade(22, 150, 60, 0.7f, true, "right"), kOpeningMs);
    app->FrameStep();

    // Entrances are set only after the fade, so during it the parts stay waiting: hidden, with the
    // background fully covered.
    bg->SetEntrance(2000, 0);
    AvgGreeting greeting(app->GetPlayer());
    greeting.Start(TickGreetingVariant(), "sys_Kessa_title.wav", "sys_Moiri_title.wav");
    if (again) {
        // A zero duration starts every button's zoom at the same moment.
        buttons->SetEntrance(0, 0);
        stand->SetEntrance(200, 0);
        logo->SetEntrance(200, 0);
        edition->SetEntrance(300, 200);
    } else {
        buttons->SetEntrance(1000, 0);
        stand->SetEntrance(2000, 400);
        // The first time, the logo waits 1.5 s and takes 1.6 s, so it settles about 3.1 s in,
        // after the stand's 0.4 + 2 s.
        logo->SetEntrance(1600, 1500);
        edition->SetEntrance(1200, 1400);
    }

    AVG_TITLE_RESULT result = AVG_TITLE_NONE;
    // Button 0 starts a new game, 2 opens the config sheet and 4 exits. After 0 and 2 the buttons
    // are reset, so the same press is not read again next frame; exit returns without resetting.
    while (result == AVG_TITLE_NONE) {
        switch (buttons->GetDecided()) {
            case 0:
                result = AVG_TITLE_NEWGAME;
                buttons->ResetButtons(false);
                break;
            case 2:
                // With no config factory, or a null sheet, nothing shows, but the buttons are
                // still reset.
                if (auto sheet = app->Screens().config ? app->Screens().config() : nullptr) sheet->Show(nullptr);
                buttons->ResetButtons(false);
                break;
            case 4:
                result = AVG_TITLE_EXIT;
                break;
            default:
                break;
        }
        app->FrameStep();
    }
    FreezeScreen();
    return result;
}

std::unique_ptr<AvgTitleScreen> MakeGameTitle() { return std::make_unique<AvgGameTitle>(); }
