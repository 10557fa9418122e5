// GD3D9: the accelerated presenter of the display. It owns the platform's presenter
// for the main window (one streaming texture scaled into the client area), keeps the
// list of screen modes, and writes what happens to its device into "device.log".
// The display uploads the changed part of the picture and asks it to present.
#pragma once
#include <memory>
#include <vector>

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "platform/window.h"

class GD3D9 : public GearObject {
public:
    struct Mode {
        int width = 0;
        int height = 0;
        int bpp = 32;  // 15, 16 or 32
        std::vector<int> refreshRates;
    };

    GD3D9();
    ~GD3D9() override;

    // Takes the window's presenter; false when the platform has none (the display then
    // shows the picture through the window's own surface).
    virtual bool Init(plat::Window* window);
    virtual void ReleaseDevice();
    virtual std::vector<Mode>* GetModes(std::vector<Mode>* out);
    // The picture at that size over the whole screen. False when no format fits.
    virtual bool SetFullScreen(int width, int height, int bpp, int refreshHz);
    // overScreen: the window covers the screen (full screen over the unchanged desktop);
    // the device is windowed all the same, the log tells the mode that was chosen.
    virtual bool SetWindowed(int width, int height, int bpp, bool overScreen = false);
    // Window mode again at the picture's size (after the client area changed).
    virtual void ResetWindowed();
    // Shows the picture in screenRect (null: at its own size at the origin).
    virtual bool Present(int menuHeight, int height, int unused, const RECT* screenRect);
    // False while the device cannot be used; a device made anew has lost its picture.
    virtual bool CheckDevice();
    // Copies area (picture coordinates) of the picture into the device.
    virtual bool Upload(const uint32_t* bits, int pitchPixels, const RECT& area);
    // True once after the device's copy of the picture was lost.
    virtual bool TakeContentLost();
    virtual bool IsAvailable() { return true; }
    // Refreshes per second of the window's screen; 0 when unknown.
    int RefreshHz() const { return device_ ? device_->RefreshHz() : 0; }

    int GetMode() const { return mode_; }  // 0 none, 1 window, 2 full screen
    plat::Presenter* Device() const { return device_.get(); }
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }

private:
    void EnumModes();

    int mode_ = 0;
    bool overScreen_ = false;
    bool has15_ = false, has16_ = false, has32_ = false;
    plat::Window* window_ = nullptr;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    std::unique_ptr<plat::Presenter> device_;
    std::vector<Mode> modes_;
};
