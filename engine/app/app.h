// The application object. GearAppBase is the run skeleton (Init, Main, Shutdown, and a
// quit request that unwinds every wait by exception); GearApp owns the engine's
// services for the life of the program, publishes them, and supplies the frame step
// on which every wait of the game is built: input, drawing, presenting, and a paced
// wait that keeps handling window messages. GearAppManager holds the current
// application, so code without a reference reaches its frame step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/i_app.h"
#include "engine/app/i_app_manager.h"
#include "engine/base/app_info.h"
#include "engine/base/ref_ptr.h"
#include "engine/display/i_display.h"
#include "engine/frame/config_info.h"
#include "engine/frame/i_window.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/logs/special_folder.h"
#include "engine/parse/command_line.h"
#include "engine/registry/counter.h"
#include "platform/ui.h"

// Not needed here: kept for the files that reach these classes through this header.
#include "engine/display/display.h"
#include "engine/font/font_maker.h"
#include "engine/frame/window.h"
#include "engine/sound/i_music_mng.h"
#include "engine/sound/i_se_mng.h"
#include "engine/sound/pcm_interfaces.h"

class GearAppManager final : public GearUnknownImpl<IGAppManager> {
public:
    HRESULT SetApp(IGApp* app) override;
    IGApp* GetApp() override { return app_.Get(); }

private:
    ref_ptr<IGApp> app_;
};

class GearException {
public:
    explicit GearException(int value = 0) : value(value) {}
    virtual ~GearException() = default;
    virtual const char* What() const { return ""; }
    int value;
};

// Thrown by the frame step once quitting was requested; only Run catches it.
class GearAppQuitException : public GearException {
public:
    GearAppQuitException() : GearException(0) {}
};

class GearAppBase : public GearUnknownImpl<IGApp> {
public:
    int Run() override;
    bool IsRunning() override { return running_; }
    bool IsActive() override { return true; }
    void FrameStep() override { CheckQuit(); }
    void RequestQuit(int) override { quitRequested_ = true; }
    void SetOption(bool option) override { option_ = option; }
    bool GetOption() override { return option_; }
    HRESULT Init() override { return S_OK; }
    HRESULT Shutdown() override { return S_OK; }
    HRESULT Main() override { return S_OK; }
    void SetName(const char* name) override { name_ = name ? name : ""; }

    void CheckQuit();
    const std::string& GetName() const { return name_; }
    bool QuitRequested() const { return quitRequested_; }

private:
    std::string name_;
    bool running_ = false;
    bool option_ = true;
    bool quitRequested_ = false;
};

// Key-down messages that become commands.
class WINHAccel {
public:
    struct Entry {
        uint8_t flags;  // plat::AccelMods bits
        int key;        // virtual-key code
        int command;
    };
    void AddAccel(const Entry& entry) { entries_.push_back(entry); }
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    // The command of the entry that matches, or -1.
    int Find(uint32_t mods, int key) const;

private:
    std::vector<Entry> entries_;
};

// Where the window goes and how the screen starts.
struct GearAppPlacement {
    int x = 0, y = 0;
    int width = 800, height = 600;
    bool fullScreen = false;
    int bpp = 32;
};

// Commands the window's Command messages carry (the classic menu's ids).
enum : int {
    GEAR_CMD_FULL16 = 10000,
    GEAR_CMD_NONE = 10001,
    GEAR_CMD_FULL32 = 10002,
    GEAR_CMD_WINDOW = 10003,
    GEAR_CMD_TOGGLE_SCREEN = 10004,
};

class GearApp : public GearAppBase {
public:
    GearApp();
    ~GearApp() override;

    bool IsActive() override;
    void FrameStep() override;
    void OfferRest() override { restOffered_ = true; }
    HRESULT Init() override;
    HRESULT Shutdown() override;

    // One message from the queue: accelerators first, then the window.
    virtual void ProcessMessage(plat::Window& window, const plat::Message& message);
    // The main window's hook.
    virtual intptr_t WindowCallback(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info);

    // Either may be null. Makes a fresh special-folder service for the maker and product.
    void SetAppInfo(const GearAppInfo* info, const GearAppPlacement* placement);
    // Reads "config.cfg" at the path the start-up code found (never searched for).
    HRESULT LoadConfig(const char* path);
    HRESULT SaveConfig();
    GearSpecialFolder* GetSpecialFolder() { return specialFolder_.Get(); }
    // The switches LoadConfig reads (this process's arguments unless set).
    void SetCommandLine(const GearCommandLine& commandLine) { commandLine_ = commandLine; }

    const GearAppInfo& AppInfo() const { return info_; }
    const GearAppPlacement& Placement() const { return placement_; }
    const ConfigInfo& Config() const { return config_; }
    IGDisplay* GetDisplay() { return display_.Get(); }
    IGWindow* GetWindow() { return window_.Get(); }
    GearRootJob* GetRootJob() { return rootJob_.Get(); }
    IGInput* GetInput() { return input_.Get(); }
    IGMouse* GetMouse() { return mouse_.Get(); }
    IGCounter* GetCounter() { return counter_.Get(); }
    IGPcmDevice* GetPcmDevice() { return pcmDevice_.Get(); }
    IGMusicMng* GetMusicMng() { return musicMng_.Get(); }
    IGSeMng* GetSeMng() { return seMng_.Get(); }
    IGFontMaker* GetFontMaker() { return fontMaker_.Get(); }

    // Frame timer delays (ms) while the window is active and inactive; the user
    // settings write them.
    int activeFramePeriod = 5;
    int inactiveFramePeriod = 20;

protected:
    GearCommandLine commandLine_;

private:
    ref_ptr<IGDisplay> display_;
    ref_ptr<GearRootJob> rootJob_;
    ref_ptr<IGCounter> counter_;
    ref_ptr<IGWindow> window_;
    ref_ptr<IGInput> input_;
    ref_ptr<IGMouse> mouse_;
    ref_ptr<IGPcmDevice> pcmDevice_;
    ref_ptr<IGMusicMng> musicMng_;
    ref_ptr<IGSeMng> seMng_;
    ref_ptr<IGFontMaker> fontMaker_;
    WINHAccel accel_;
    GearAppInfo info_;
    GearAppPlacement placement_;
    ConfigInfo config_;
    ref_ptr<GearSpecialFolder> specialFolder_;
    ref_ptr<GearTimeCounter> activation_;
    ref_ptr<IGWindowHook> hook_;
    // When the frame timer fires: the next frame step waits until then. The first
    // frame does not wait.
    uint32_t frameDeadline_ = 0;
    bool frameArmed_ = false;
    // The next frame step may rest (OfferRest); when the last message came.
    bool restOffered_ = false;
    uint32_t lastMessageMs_ = 0;
    static constexpr uint32_t kSettleMs = 100;
    static constexpr uint32_t kLongestRestMs = 250;
    // Where the frame wait offered a rest may end instead of the deadline.
    uint32_t RestUntil(uint32_t frameStart, uint32_t deadline);
    int timerResolution_ = 1;
    bool pumpInstalled_ = false;
    std::unique_ptr<plat::ui::WindowMessageSink> boxes_;
    // The player said yes to closing while boxes may still come (missing pictures, each
    // with its own): they close at once until the next frame step ends the run.
    bool closeConfirmed_ = false;
    bool askingClose_ = false;
};
