/*
 * GD3D9 wraps the platform presenter of the main window and keeps the list of screen modes. Init
 * must run first: it creates the device, enumerates modes into modes_ and writes them to the
 * device log. SetWindowed and SetFullScreen size the device to the picture and set mode_ to 1 or
 * 2. Upload, CheckDevice, TakeContentLost and Present forward to the device and report false
 * without one.
 */
#include "engine/display/accelerated_presenter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/base/diagnostics.h"
#include "engine/logs/log_file.h"

namespace {

// One line in a log; the text is written in UTF-8 here and stored as Shift-JIS.
GEAR_PRINTF(2, 3) void Log(GearLogFile& log, const char* format, ...) {
    // vsnprintf truncates the text to 511 bytes before it is converted to Shift-JIS.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.Print("%s", GearSjis(line).c_str());
}

// Has the same value as E_FAIL; the failure lines print this fixed code, not a result from the
// device.
constexpr unsigned kFail = 0x80004005u;

}  // namespace

GD3D9::GD3D9() = default;

GD3D9::~GD3D9() { ReleaseDevice(); }

bool GD3D9::Init(plat::Window* window) {
    window_ = window;
    // Releasing first means a repeated Init drops the old device, and a null window leaves none,
    // so Init returns false.
    ReleaseDevice();
    mode_ = 0;
    if (window_) device_ = window_->platform().CreatePresenter(*window_);
    if (!device_) {
        Log(DeviceLog, "・Direct3D9の初期化...失敗(2)");
        return false;
    }
    Log(DeviceLog, "・Direct3D9の初期化...完了");
    Log(DeviceLog, "・Direct3D9の画面列挙");
    EnumModes();
    int number = 1;
    for (const Mode& m : modes_) {
        char line[512];
        // For example, mode 1 at 640x480, 32 bpp becomes "  [  1] 640* 480  32bpp  ", followed by
        // one "%3dhz " per rate.
        int n = std::snprintf(line, sizeof line, "  [%3d]%4d*%4d  %2dbpp  ", number++, m.width, m.height, m.bpp);
        // snprintf returns the untruncated length, so once the line is full n reaches the buffer
        // size and the remaining rates are skipped.
        for (int hz : m.refreshRates)
            if (n >= 0 && n < static_cast<int>(sizeof line))
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%3dhz ", hz);
        DeviceLog.Print("%s", line);
    }
    return true;
}

// Depths of 24 and above count as 32, 16 and 15 are kept as they are, and any other depth is
// dropped. Entries with the same size and depth merge, so 1024x768 at 24 bpp 60 Hz and at 32 bpp
// 75 Hz become one 32 bpp mode with {60, 75}.
void GD3D9::EnumModes() {
    has15_ = has16_ = has32_ = false;
    modes_.clear();
    if (!window_) return;
    for (const plat::DisplayMode& d : window_->platform().DisplayModes()) {
        // A 24-bit desktop shows the 32-bit picture as it is.
        int bpp = d.bpp >= 24 ? 32 : d.bpp == 16 ? 16 : d.bpp == 15 ? 15 : 0;
        if (bpp == 0) continue;
        (bpp == 15 ? has15_ : bpp == 16 ? has16_ : has32_) = true;
        auto found = std::find_if(modes_.begin(), modes_.end(), [&](const Mode& m) {
            return m.width == d.width && m.height == d.height && m.bpp == bpp;
        });
        if (found != modes_.end()) {
            if (std::find(found->refreshRates.begin(), found->refreshRates.end(), d.refreshHz) ==
                found->refreshRates.end())
                found->refreshRates.push_back(d.refreshHz);
        } else {
            modes_.push_back(Mode{d.width, d.height, bpp, {d.refreshHz}});
        }
    }
    // Sorts by depth and then by area; because the sort is stable, modes of equal area keep the
    // platform's order.
    std::stable_sort(modes_.begin(), modes_.end(), [](const Mode& a, const Mode& b) {
        if (a.bpp != b.bpp) return a.bpp < b.bpp;
        return static_cast<int64_t>(a.width) * a.height < static_cast<int64_t>(b.width) * b.height;
    });
}

void GD3D9::ReleaseDevice() { device_.reset(); }

std::vector<GD3D9::Mode>* GD3D9::GetModes(std::vector<Mode>* out) {
    // Copies the list; a null out copies nothing and returns null.
    if (out) *out = modes_;
    return out;
}

bool GD3D9::SetWindowed(int width, int height, int bpp, bool overScreen) {
    pictureWidth_ = width;
    pictureHeight_ = height;
    overScreen_ = overScreen;
    if (overScreen) Log(DeviceLog, "・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", width, height, bpp, 0);
    else Log(DeviceLog, "・Windowモードへ変更");
    // On failure mode_ keeps its old value; in overScreen mode the device is still windowed, but
    // mode_ becomes 1.
    if (!device_ || !device_->Init(width, height)) {
        Log(DeviceLog, "×デバイス作成失敗(0)(%08X)", kFail);
        return false;
    }
    Log(DeviceLog, "○バックバッファ作成完了)[%d,%d]", width, height);
    Log(DeviceLog, overScreen ? "・フルスクリーンモードへ変更完了" : "・Windowモードへ変更完了");
    mode_ = 1;
    return true;
}

bool GD3D9::SetFullScreen(int width, int height, int bpp, int refreshHz) {
    pictureWidth_ = width;
    pictureHeight_ = height;
    Log(DeviceLog, "・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", width, height, bpp, refreshHz);
    // The depth falls back to another the screen has, as the format table says.
    switch (bpp) {
    case 15:
        // Each fallback recurses with a depth whose flag is set, so the recursion goes at most one
        // level deep. For example, 24 bpp when only 16 is present goes on as 16. Any other depth
        // returns false before the device is touched.
        if (!has15_) return has16_ ? SetFullScreen(width, height, 16, refreshHz)
                          : has32_ ? SetFullScreen(width, height, 32, refreshHz) : false;
        break;
    case 16:
        if (!has16_) return has15_ ? SetFullScreen(width, height, 15, refreshHz)
                          : has32_ ? SetFullScreen(width, height, 32, refreshHz) : false;
        break;
    case 24:
    case 32:
        if (!has32_) return has15_ ? SetFullScreen(width, height, 15, refreshHz)
                          : has16_ ? SetFullScreen(width, height, 16, refreshHz) : false;
        break;
    default: return false;
    }
    if (!device_ || !device_->Init(width, height)) {
        Log(DeviceLog, "×デバイス作成失敗(%08X)", kFail);
        return false;
    }
    mode_ = 2;
    Log(DeviceLog, "・フルスクリーンモードへ変更完了");
    return true;
}

void GD3D9::ResetWindowed() {
    // Only in window mode, with the stored size and overScreen; the 32 is used only in the log
    // line.
    if (mode_ == 1) SetWindowed(pictureWidth_, pictureHeight_, 32, overScreen_);
}

bool GD3D9::CheckDevice() {
    if (!device_) return false;
    if (!device_->CheckDevice()) {
        Log(SystemLog, "DeviceResetError(%08X)", kFail);
        return false;
    }
    return true;
}

bool GD3D9::Upload(const uint32_t* bits, int pitchPixels, const RECT& area) {
    if (!device_) return false;
    // The device's upload result is not checked, so this returns true whenever a device exists.
    device_->Upload(bits, pitchPixels, plat::Rect{area.left, area.top, area.right, area.bottom});
    return true;
}

bool GD3D9::TakeContentLost() { return device_ && device_->TakeContentLost(); }

bool GD3D9::Present(int, int, int, const RECT* screenRect) {
    // The first three arguments are ignored; a device that cannot be used returns false before
    // anything is shown.
    if (!CheckDevice()) return false;
    plat::Rect dest{0, 0, pictureWidth_, pictureHeight_};
    if (screenRect) dest = plat::Rect{screenRect->left, screenRect->top, screenRect->right, screenRect->bottom};
    return device_->Present(&dest);
}
