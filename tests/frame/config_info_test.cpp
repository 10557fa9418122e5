/*
 * Exercises ConfigInfo, which reads and writes section/key values in an INI-style file, and
 * GearAppConfig, which loads window and renderer settings from that file plus command-line
 * switches and saves position and mode back. Each test works on a file in a fresh temporary
 * folder, and no file exists until Write is called.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/frame/app_config.h"
#include "engine/frame/config_info.h"
#include "tests/support/files.h"

namespace {

class ConfigFile : public ::testing::Test {
protected:
    void Write(const std::string& text) { gear_test::WriteFile(path, text); }
    std::string Read() { return gear_test::ReadFileText(path); }
    gear_test::TempFolder folder;
    // Declared after folder because members are initialised in declaration order and the path is
    // built from the folder.
    const std::filesystem::path path = folder / "config.cfg";
};

TEST_F(ConfigFile, ReadsSectionSlashKeyIgnoringCaseAndBlanks) {
    Write("; settings\r\n[Setting]\r\n  Screen = full16 \r\npos=\"120\"\r\n[system]\r\nmodule=mods/\r\n");
    ConfigInfo config(path.string());
    EXPECT_EQ(config.Get("setting/screen"), "full16");
    EXPECT_EQ(config.Get("SETTING/POS"), "120");  // quotes dropped
    EXPECT_EQ(config.Get("system/module"), "mods/");
    EXPECT_EQ(config.Get("system/missing"), "");
    EXPECT_EQ(config.Get("nosection/screen"), "");
    // A key name is cut at its first blank.
    EXPECT_EQ(config.Get("setting/screen mode"), "full16");
    EXPECT_EQ(ConfigInfo().Get("setting/screen"), "");
}

TEST_F(ConfigFile, WritingKeepsOtherLinesAndCreatesWhatIsMissing) {
    ConfigInfo config(path.string());
    config.Set("setting/pos", "1,2");  // no file yet
    EXPECT_EQ(config.Get("setting/pos"), "1,2");
    Write("[setting]\r\n; keep me\r\npos=1,2\r\nscreen=window\r\n\r\n[other]\r\nx=1\r\n");
    // The file was replaced after the first Set, so these Sets work on the text now on disk: an
    // existing key is rewritten in place, a new key is added at the end of its section before the
    // blank line, and a missing section is appended at the end of the file.
    config.Set("setting/pos", "30,40");
    config.Set("setting/new", "v");
    config.Set("archive/data", "data.pak");
    EXPECT_EQ(Read(),
              "[setting]\r\n; keep me\r\npos=30,40\r\nscreen=window\r\nnew=v\r\n\r\n[other]\r\nx=1\r\n"
              "[archive]\r\ndata=data.pak\r\n");
    ConfigInfo().Set("setting/pos", "9,9");  // no path: nothing written
}

TEST_F(ConfigFile, LongValuesAreCutAt1023Bytes) {
    Write("[a]\r\nb=" + std::string(1500, 'x') + "\r\n");
    EXPECT_EQ(ConfigInfo(path.string()).Get("a/b").size(), 1023u);
}

TEST_F(ConfigFile, AppSettingsFollowTheFileAndTheSwitches) {
    // Each row gives the file text, the switches and the expected settings. Traced from the rows:
    // a single pos number sets x only (120 gives 120, 0); enable_d3d=False turns Direct3D off
    // while 0 or no leave it on; -NoD3D and /no3d=1 turn it off; screen=window clears fullScreen
    // and gives bpp 32.
    struct Case {
        const char* file;
        std::vector<std::string> args;
        bool fullScreen;
        int bpp;
        bool d3d;
        bool noResChange;
        int x, y;
    } cases[] = {
        {"[setting]\nscreen=FULL16\npos=120\n", {}, true, 16, true, true, 120, 0},
        {"[setting]\nscreen=full32\npos=5,6\n[config]\nenable_d3d=False\n", {}, true, 32, false, true, 5, 6},
        {"[config]\nenable_d3d=0\nenable_no_resolution_change=FALSE\n", {}, true, 16, true, false, 0, 0},
        {"[config]\nenable_d3d=no\n", {"-NoD3D"}, true, 16, false, true, 0, 0},
        {"[setting]\nscreen=window\n", {"/no3d=1", "-", "/"}, false, 32, false, true, 0, 0},
        {"[setting]\nscreen=bogus\n", {}, true, 16, true, true, 0, 0},  // the mode stays as it was
    };
    for (const Case& c : cases) {
        Write(c.file);
        GearAppConfig app;
        // Preset to true and 16 so a row can show which values Load leaves as they were.
        app.fullScreen = true;
        app.bpp = 16;
        app.Load(ConfigInfo(path.string()), GearCommandLine(c.args));
        SCOPED_TRACE(c.file);
        EXPECT_EQ(app.fullScreen, c.fullScreen);
        EXPECT_EQ(app.bpp, c.bpp);
        EXPECT_EQ(app.d3dEnabled, c.d3d);
        EXPECT_EQ(app.noResolutionChange, c.noResChange);
        EXPECT_EQ(app.x, c.x);
        EXPECT_EQ(app.y, c.y);
        EXPECT_EQ(app.moduleFolder, "");  // absent: replaced by the empty value
    }
}

TEST_F(ConfigFile, AppSettingsWriteBackPositionAndMode) {
    GearAppConfig app;
    app.x = -8;
    app.y = 31;
    app.fullScreen = true;
    app.bpp = 16;
    // Save creates the missing file and section, writes pos as x,y with the sign kept, and writes
    // full16 for full screen at 16 bits.
    app.Save(ConfigInfo(path.string()));
    EXPECT_EQ(Read(), "[setting]\r\npos=-8,31\r\nscreen=full16\r\n");
    app.fullScreen = false;
    app.Save(ConfigInfo(path.string()));
    // Windowed mode is saved as window whatever bpp holds.
    EXPECT_EQ(ConfigInfo(path.string()).Get("setting/screen"), "window");
}

}  // namespace
