#include "engine/app/app.h"

#include <algorithm>
#include <new>

#include "engine/frame/app_config.h"
#include "engine/registry/service.h"
#include "engine/base/diagnostics.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/logs/log_file.h"
#include "engine/display/i_display.h"
#include "engine/frame/menubar.h"
#include "engine/frame/window.h"
#include "engine/job/root_job.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace {


// Released at shutdown, in this order.
constexpr GUID kShutdownOrder[] = {
    MakeGUID("{35AD5E23-4A74-43C3-8A7F-E92737CCE180}"), MakeGUID("{E7A459E6-96B2-4732-9ED9-CC45D2D9499A}"),
    MakeGUID("{58E14A54-08F0-40C8-BA18-D1F6E84AC70A}"), MakeGUID("{C157B014-5EBA-403D-957F-EC091A5AF0C4}"),
    MakeGUID("{5DA46938-D529-4298-9AFC-32D0063DA144}"), MakeGUID("{961430B7-E1AA-440D-B9DE-955F6FBDB81A}"),
    MakeGUID("{4C33C518-A2FC-4ABE-AC3F-E203A017E051}"), MakeGUID("{6A50209B-BA6F-4C2E-8961-777D075B1DA7}"),
    MakeGUID("{215B4FA1-A8C9-4B07-B607-CD194FCE23E5}"), MakeGUID("{426C0A81-9BA6-4CE9-8506-FEC3241FC75A}"),
    MakeGUID("{C4A14D57-8F2C-400E-AA50-2AD1EC5CAF99}"), MakeGUID("{CDD1796E-B695-4559-8382-37767DBA03F3}"),
    MakeGUID("{3E71DF00-9709-414B-BF6A-E414D977020F}"),
};

template <class T>
ref_ptr<T> CreateService(const GUID& clsid) {
    ref_ptr<T> made;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(clsid, made.ReceiveUnknown());
    return made;
}

template <class T>
void Publish(const GUID& iid, T* object) {
    GearPublishService(iid, object);
}

GearServiceRef<IGAppManager> FindManager() { return GearFindService<IGAppManager>(IID_IGAppManager); }

}  // namespace

// ---- manager and registration ----

HRESULT GearAppManager::SetApp(IGApp* app) {
    app_.Release();
    if (app) app_ = ref_ptr<IGApp>(app);
    return S_OK;
}

void GearRegisterApp(IGApp* app) {
    if (IGApp* current = GearGetCurrentApp(); current && current->IsRunning()) current->RequestQuit(0);
    auto manager = FindManager();
    if (manager.Get()) manager->SetApp(nullptr);
    if (!manager.Get()) {
        ref_ptr<IGAppManager> made(new GearAppManager());
        Publish(IID_IGAppManager, made.Get());
        manager = FindManager();
    }
    if (manager.Get()) manager->SetApp(app);
}

IGApp* GearGetCurrentApp() {
    // Asked of the registry each time: a cached manager would outlive a registry made anew.
    auto manager = FindManager();
    return manager.Get() ? manager->GetApp() : nullptr;
}

void AppFrameStep() {
    if (IGApp* app = GearGetCurrentApp()) app->FrameStep();
}

// ---- the run skeleton ----

int GearAppBase::Run() {
    // Held for the whole run: the manager lets go of us at the end.
    ref_ptr<IGApp> self(this);
    running_ = true;
    GearRegisterApp(this);
    Init();
    bool failed = false;
    try {
        failed = FAILED(Main());
    } catch (const GearAppQuitException&) {
    } catch (const std::bad_alloc&) {
        // Whatever asked for more memory than there is has unwound: the game ends in order,
        // saying why, instead of being torn down, and not with the status of a game played out.
        static const std::string text = GearSjis("メモリが足りなくなったため、プログラムを終了します。");
        plat::ShowFailureBox(g_gearErrorMessage.caption, text);
        failed = true;
    }
    Shutdown();
    if (IGApp* current = GearGetCurrentApp(); current && current->IsRunning()) current->RequestQuit(0);
    if (auto manager = FindManager(); manager.Get()) manager->SetApp(nullptr);
    running_ = false;
    return failed ? 1 : 0;
}

void GearAppBase::CheckQuit() {
    if (quitRequested_) throw GearAppQuitException();
}

int WINHAccel::Find(uint32_t mods, int key) const {
    for (const Entry& e : entries_)
        if (e.key == key && e.flags == mods) return e.command;
    return -1;
}

// ---- the application ----

GearApp::GearApp() = default;

GearApp::~GearApp() {
    boxes_.reset();
    if (pumpInstalled_) plat::CurrentPlatform().SetMessagePump(nullptr);
    if (GearLogFile::GetSpecialFolder() == specialFolder_.Get()) GearLogFile::SetSpecialFolder(nullptr);
    activation_.Release();
    // Jobs read the frame clock: they go while it is surely still there.
    if (rootJob_.Get()) rootJob_->DetachAll();
    display_.Release();
    rootJob_.Release();
    input_.Release();
    mouse_.Release();
    seMng_.Release();
    musicMng_.Release();
    pcmDevice_.Release();
    if (window_.Get() && hook_.Get()) window_->RemoveHook(hook_.Get());
    window_.Release();
    hook_.Release();
    counter_.Release();
}

void GearApp::SetAppInfo(const GearAppInfo* info, const GearAppPlacement* placement) {
    if (info) info_ = *info;
    if (placement) placement_ = *placement;
    if (GearLogFile::GetSpecialFolder() == specialFolder_.Get()) GearLogFile::SetSpecialFolder(nullptr);
    specialFolder_ = ref_ptr<GearSpecialFolder>(new GearSpecialFolder());
    specialFolder_->SetNames(info_.manufacture.c_str(), info_.product.c_str());
    // The logs go beside the settings file once it is known; until then, here.
    GearLogFile::SetSpecialFolder(specialFolder_.Get());
}

HRESULT GearApp::LoadConfig(const char* path) {
    ConfigInfo config(path ? path : "");
    GearAppConfig values;
    values.bpp = placement_.bpp;
    values.fullScreen = placement_.fullScreen;
    const ConfigInfo::Reading start(config);
    values.Load(start, commandLine_);
    config.KeepStart(start);
    info_.moduleFolder = values.moduleFolder;
    info_.enableD3D = values.d3dEnabled;
    info_.noResolutionChange = values.noResolutionChange;
    placement_.fullScreen = values.fullScreen;
    placement_.bpp = values.bpp;
    placement_.x = values.x;
    placement_.y = values.y;
    config_ = config;
    return S_OK;
}

HRESULT GearApp::SaveConfig() {
    GearAppConfig values;
    values.x = placement_.x;
    values.y = placement_.y;
    values.fullScreen = placement_.fullScreen;
    values.bpp = placement_.bpp;
    values.Save(config_);
    return S_OK;
}

HRESULT GearApp::Init() {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    AddPathSeparator(info_.moduleFolder);
    // The frame wait is a deadline on the millisecond clock: its resolution is 1 ms.
    timerResolution_ = 1;
    frameArmed_ = false;

    counter_ = CreateService<IGCounter>(CLSID_GearCounter);
    if (counter_.Get()) {
        counter_->Reset(0);
        GearIfSingleton<IGCounter>::SetInstance(IID_IGCounter, counter_.Get());
        Publish(IID_IGCounter, counter_.Get());
    }

    // The window, kept on the screen.
    window_ = CreateService<IGWindow>(CLSID_GearWindow);
    if (window_.Get()) {
        plat::Rect screen = plat::CurrentPlatform().ScreenBounds();
        const int left = screen.left, top = screen.top;
        const int sw = screen.Width(), sh = screen.Height();
        placement_.x = std::min(left + sw - info_.width, std::max(placement_.x, left));
        placement_.y = std::min(top + sh - info_.height, std::max(placement_.y, top));
        placement_.width = std::min(info_.width, std::max(placement_.width, info_.width / 100));
        placement_.height = std::min(info_.height, std::max(placement_.height, info_.height / 100));
        window_->Create(info_.appName.c_str(), GEAR_WS_MAIN, placement_.x, placement_.y, info_.width, info_.height,
                        info_.windowClassName.c_str());
        // The whole window stays on the screen, its frame too, which is known only now.
        if (plat::Window* w = window_->GetHWND()) {
            int outerWidth = 0, outerHeight = 0, x = 0, y = 0;
            w->GetSize(outerWidth, outerHeight);
            w->GetPos(x, y);
            const int keptX = std::max(left, std::min(x, left + sw - outerWidth));
            const int keptY = std::max(top, std::min(y, top + sh - outerHeight));
            if (keptX != x || keptY != y) w->SetPos(keptX, keptY);
            placement_.x = keptX;
            placement_.y = keptY;
        }
        hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearApp::WindowCallback));
        window_->AddHook(hook_.Get());
        Publish(IID_IGWindow, window_.Get());
        // Boxes are drawn in the window from now on; their frames keep messages and sound going.
        if (plat::Window* w = window_->GetHWND())
            boxes_ = std::make_unique<plat::ui::WindowMessageSink>(*w, [this] { return closeConfirmed_; });
    }
    // Messages the pump takes reach the window through this application.
    plat::CurrentPlatform().SetMessagePump(
        [this](plat::Window& w, const plat::Message& m) { ProcessMessage(w, m); });
    pumpInstalled_ = true;

    accel_.Clear();
    accel_.AddAccel({static_cast<uint8_t>(plat::kAccelAlt), plat::vk::kReturn, GEAR_CMD_TOGGLE_SCREEN});

    if (ref_ptr<IUnknown> images = CreateService<IUnknown>(CLSID_GearBgMng); images.Get())
        Publish(IID_IGBgMng, images.Get());

    display_ = CreateService<IGDisplay>(CLSID_GearDisplayDx9);
    if (!display_.Get()) g_gearFatalError.Raise("%s", GearSjis("必要インターフェイスの取得に失敗しました(2)").c_str());
    if (info_.enableD3D) {
        HRESULT hr = display_->Init(window_.Get(), info_.width, info_.height, placement_.bpp, placement_.fullScreen,
                                    info_.width, info_.height, 32, info_.noResolutionChange ? 2 : 1);
        if (FAILED(hr)) info_.enableD3D = info_.noResolutionChange = false;
    }
    if (!info_.enableD3D)
        display_->Init(window_.Get(), info_.width, info_.height, placement_.bpp, placement_.fullScreen, info_.width,
                       info_.height, 32, 0);

    rootJob_ = ref_ptr<GearRootJob>(display_->GetRootJob());
    Publish(IID_IGDisplay, display_.Get());
    Publish(IID_GearRootJob, rootJob_.Get());

    input_ = CreateService<IGInput>(CLSID_GearInput);
    mouse_ = CreateService<IGMouse>(CLSID_GearMouse);
    if (input_.Get()) Publish(IID_IGInput, input_.Get());
    if (mouse_.Get()) Publish(IID_IGMouse, mouse_.Get());
    if (input_.Get()) input_->Attach(window_.Get());
    if (mouse_.Get()) mouse_->Attach(window_.Get());
    if (rootJob_.Get()) rootJob_->SetMouseInput(mouse_.Get(), input_.Get());

    // Sound: without a device nothing of it is published; a device without output
    // makes silent sounds.
    pcmDevice_ = CreateService<IGPcmDevice>(CLSID_GearPcmDevice);
    musicMng_ = CreateService<IGMusicMng>(CLSID_GearMusicMng);
    seMng_ = CreateService<IGSeMng>(CLSID_GearSeMng);
    if (pcmDevice_.Get()) {
        pcmDevice_->Initialize(window_.Get());
        if (musicMng_.Get()) musicMng_->Initialize(pcmDevice_.Get());
        if (seMng_.Get()) seMng_->Initialize(pcmDevice_.Get());
        Publish(IID_IGPcmDevice, pcmDevice_.Get());
        if (musicMng_.Get()) Publish(IID_IGMusicMng, musicMng_.Get());
        if (seMng_.Get()) Publish(IID_IGSeMng, seMng_.Get());
    } else {
        musicMng_.Release();
        seMng_.Release();
    }

    fontMaker_ = CreateService<IGFontMaker>(CLSID_GearFontMaker);
    if (fontMaker_.Get()) {
        Publish(IID_IGFontMaker, fontMaker_.Get());
        Publish(IID_IGFontMaker2, fontMaker_.Get());
        GearFontStyle style;
        style.flags = GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_COLOR2 | GEAR_FONT_STYLE_EDGE | GEAR_FONT_STYLE_EDGE_COLOR2;
        style.color = style.color2 = GearColor{255, 255, 255, 255};
        style.edgeSize = 1;
        style.edgeColor = style.edgeColor2 = GearColor{0, 0, 0, 0x7F};
        const std::string face = GearSjis("ＭＳ Ｐゴシック");
        const struct {
            int size;
            const GUID& style;
        } defaults[] = {{16, GUID_GearFontStyleDefault}, {10, GUID_GearFontStyleSmall}};
        for (const auto& made : defaults) {
            ref_ptr<IGFont> font = CreateService<IGFont>(CLSID_GearFont);
            if (!font.Get()) continue;
            font->Create(made.size, face.c_str(), 4);
            fontMaker_->RegisterFont(&made.style, font.Get(), &style);
        }
    }

    activation_ = ref_ptr<GearTimeCounter>(new GearTimeCounter());
    activation_->Set(1000, 0);
    (void)mng;
    return S_OK;
}

bool GearApp::IsActive() {
    plat::Window* w = window_.Get() ? window_->GetHWND() : nullptr;
    return w && w->IsForeground() && activation_.Get() && activation_->GetTime() > 200;
}

void GearApp::FrameStep() {
    const uint32_t frameStart = plat::CurrentClock().NowMs();
    if (counter_.Get()) counter_->Update();
    plat::Window* w = window_.Get() ? window_->GetHWND() : nullptr;
    if (window_.Get()) {
        const bool active = IsActive();
        if (mouse_.Get()) mouse_->Update(active);
        if (input_.Get()) input_->Update(active);
        if (seMng_.Get()) seMng_->Update();
        if (musicMng_.Get()) musicMng_->Update();
    }
    // Alt held or another window in front: inactive for that time and 200 ms after.
    if ((!w || !w->IsForeground() || plat::CurrentPlatform().Keys().IsDown(plat::vk::kMenu)) && activation_.Get())
        activation_->Set(0, 0);

    if (display_.Get()) display_->Present(true);
    else if (rootJob_.Get()) rootJob_->RunFrame();

    const bool active = IsActive();
    if (!window_.Get()) {
        CheckQuit();
        return;
    }
    const uint32_t now = plat::CurrentClock().NowMs();
    // The wait for the timer armed by the last frame; the first frame does not wait.
    // An inactive window rests at least 4 ms. Messages are handled in any case.
    uint32_t deadline = frameArmed_ ? frameDeadline_ : now;
    if (!active && !plat::TimeReached(deadline, now + 4)) deadline = now + 4;
    const uint32_t rest = restOffered_ && frameArmed_ ? RestUntil(frameStart, deadline) : deadline;
    restOffered_ = false;
    plat::CurrentPlatform().WaitUntil(deadline, rest);

    const int delay = active ? activeFramePeriod : inactiveFramePeriod;
    frameDeadline_ = plat::CurrentClock().NowMs() + static_cast<uint32_t>(std::max(delay, 0));
    frameArmed_ = true;
    if (counter_.Get()) counter_->SetPause(false);
    // A box on the way out of the run (a save that failed) is shown again.
    closeConfirmed_ = false;
    CheckQuit();
}

uint32_t GearApp::RestUntil(uint32_t frameStart, uint32_t deadline) {
    plat::Window* w = window_.Get() ? window_->GetHWND() : nullptr;
    if (!w || !rootJob_.Get()) return deadline;
    const uint32_t now = plat::CurrentClock().NowMs();
    // What a message began (a button lit under the pointer, a press taken) settles over the
    // next few frames; a held key repeats, a held button drags; the window turns active 200
    // ms after it came to the front; a sound that ends is noticed by its frame. A box, a
    // dialog or the menu bar over the picture takes the pointer in its own frames, which
    // only the frame loop runs.
    if (now - lastMessageMs_ < kSettleMs || plat::CurrentPlatform().Keys().AnyDown()) return deadline;
    if (activation_.Get() && activation_->GetTime() <= 200) return deadline;
    if (seMng_.Get() && seMng_->HasEndingSounds()) return deadline;
    if (w->Ui() && w->Ui()->NeedsFrames()) return deadline;
    const GearFrameDue& due = rootJob_->TreeFrameDue();
    if (due.everyFrame) return deadline;
    uint32_t until = frameStart + std::min(due.afterMs, kLongestRestMs);
    uint32_t present = 0;
    bool held = false;
    // A change drawn since the last present, or one in steady motion, is shown at the next.
    if (display_.Get() && display_->NextPresentMs(&present, &held) && (held || due.eachPresent) &&
        plat::TimeReached(until, present))
        until = present;
    return plat::TimeReached(deadline, until) ? deadline : until;
}

void GearApp::ProcessMessage(plat::Window& window, const plat::Message& message) {
    // The sound device's timer brings nothing to settle.
    if (message.kind != plat::Msg::Timer) lastMessageMs_ = plat::CurrentClock().NowMs();
    if (message.kind == plat::Msg::Quit) {
        RequestQuit(0);
        return;
    }
    plat::Platform& platform = window.platform();
    if (!accel_.Empty() && (message.kind == plat::Msg::KeyDown || message.kind == plat::Msg::SysKeyDown)) {
        const int key = message.As<plat::KeyArgs>().vk;
        int command = accel_.Find(platform.AccelMods(message), key);
        if (command >= 0) {
            // The press belongs to the command: the game never sees it, nor the key held.
            platform.Keys().Swallow(key);
            // A held key's repeats are the same press: the screen switches once.
            if (!message.As<plat::KeyArgs>().repeat)
                window.Dispatch(plat::Message{plat::Msg::Command, plat::CommandArgs{command, true}});
            return;
        }
    }
    platform.TranslateAndDispatch(window, message);
}

intptr_t GearApp::WindowCallback(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info) {
    bool fullScreen = false;
    if (display_.Get()) display_->GetScreenMode(nullptr, nullptr, nullptr, &fullScreen);
    const plat::Message fullScreen32{plat::Msg::Command, plat::CommandArgs{GEAR_CMD_FULL32}};
    switch (message.kind) {
    case plat::Msg::Destroy:
        RequestQuit(0);
        info.handled = true;
        return 0;
    case plat::Msg::Move:
        if (!fullScreen && window && !window->IsMinimized() && !window->IsMaximized())
            window->GetPos(placement_.x, placement_.y);
        return 0;
    case plat::Msg::Size: {
        const plat::SizeArgs& size = message.As<plat::SizeArgs>();
        if (size.kind == plat::kSizeMaximized) {
            if (!fullScreen && window) window->Post(fullScreen32);
        } else if (size.kind != plat::kSizeMinimized) {
            if (!fullScreen && window && !window->IsMinimized() && !window->IsMaximized()) {
                placement_.width = size.width;
                placement_.height = size.height;
            }
        }
        return 0;
    }
    case plat::Msg::Close:
        info.handled = true;
        if (info_.confirmClose) {
            // A close while the question stands (the close box again, Alt+F4) waits for its answer.
            if (askingClose_) return 0;
            askingClose_ = true;
            struct Asked {
                bool& asking;
                ~Asked() { asking = false; }
            } asked{askingClose_};
            plat::MessageBoxResult answer = plat::ShowMessageBox(
                info_.appName, GearSjis("終了してもよろしいですか？"), plat::MessageBoxButtons::OkCancel);
            if (answer == plat::MessageBoxResult::Cancel) return 0;
            closeConfirmed_ = true;
        }
        RequestQuit(0);
        return 0;
    case plat::Msg::KeyDown:
    case plat::Msg::KeyUp:
    case plat::Msg::SysKeyDown:
    case plat::Msg::SysKeyUp:
        // F10 never puts the window into menu mode.
        if (message.As<plat::KeyArgs>().vk == plat::vk::kF10) info.handled = true;
        return 0;
    case plat::Msg::Command:
        if (input_.Get()) input_->IgnoreThisFrame();
        if (!display_.Get()) return 0;
        switch (message.As<plat::CommandArgs>().id) {
        case GEAR_CMD_FULL16: display_->SetScreenMode(info_.width, info_.height, 16, true); break;
        case GEAR_CMD_FULL32: display_->SetScreenMode(info_.width, info_.height, 32, true); break;
        case GEAR_CMD_WINDOW: display_->SetScreenMode(info_.width, info_.height, 32, false); break;
        case GEAR_CMD_TOGGLE_SCREEN: display_->SetScreenMode(info_.width, info_.height, 32, !fullScreen); break;
        default: break;
        }
        return 0;
    case plat::Msg::SysCommand: {
        const plat::SysCommandKind command = message.As<plat::SysCommandArgs>().command;
        if (command == plat::kScMaximize) {
            if (!fullScreen) {
                if (window) window->Post(fullScreen32);
                info.handled = true;
            }
        } else if (command == plat::kScScreenSave || command == plat::kScMonitorPower) {
            if (info_.keepScreenAwake) {
                info.handled = true;
                return 1;
            }
        } else if (command == plat::kScKeyMenu) {
            if (GearMenubar* bar = window_.Get() ? window_->GetMenubar() : nullptr) bar->ShowOnMainWindow(true);
        }
        // What is not handled here goes on to the platform's default, the key-menu command too.
        return 0;
    }
    default:
        return 0;
    }
}

HRESULT GearApp::Shutdown() {
    if (display_.Get()) {
        display_->GetScreenMode(nullptr, nullptr, &placement_.bpp, &placement_.fullScreen);
        display_->Restore();
        if (GearRootJob* root = display_->GetRootJob()) root->DetachAll();
    } else if (rootJob_.Get()) {
        rootJob_->DetachAll();
    }
    for (const GUID& iid : kShutdownOrder) Publish<IUnknown>(iid, nullptr);
    boxes_.reset();
    window_.Release();
    if (pumpInstalled_) {
        plat::CurrentPlatform().SetMessagePump(nullptr);
        pumpInstalled_ = false;
    }
    return S_OK;
}
