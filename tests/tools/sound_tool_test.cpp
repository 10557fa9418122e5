// sound-tool run as a program on WAVE files: a file the engine cannot play is refused
// with its reason, not passed as a silent play.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/sound/wave_writer.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace wavetest;

class SoundTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sound_tool_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Plays the file on SDL's silent sound driver; its exit status, stderr in *err.
    int Play(const std::vector<uint8_t>& wave, std::string* err) {
        const fs::path file = dir_ / "sound.wav";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                    static_cast<std::streamsize>(wave.size()));
        const fs::path program = fs::path(gear_test::BuildDir()) / "tools/sound_tool/sound-tool";
        const std::string command = "SDL_AUDIODRIVER=dummy " + program.string() + " play " + file.string() +
                                    " >/dev/null 2>" + (dir_ / "stderr").string();
        const int status = std::system(command.c_str());
        std::ifstream in(dir_ / "stderr");
        std::stringstream text;
        text << in.rdbuf();
        *err = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(SoundTool, SamplesTheEngineCannotPlayAreRefusedWithTheirFormat) {
    const std::vector<uint8_t> data(1200, 0x10);
    struct Case {
        const char* what;
        std::vector<uint8_t> fmt;
        const char* says;
    } cases[] = {
        {"24-bit", FmtBody(1, 1, 8000, 24, 3), "24-bit samples in 1 channels at 8000 Hz"},
        {"no channels", FmtBody(1, 0, 8000, 16, 2), "16-bit samples in 0 channels"},
        {"rate 0", FmtBody(1, 2, 0, 16, 4), "at 0 Hz"},
        {"frames of no bytes", FmtBody(1, 1, 8000, 16, 0), "0 bytes a frame"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Play(Riff({Chunk("fmt ", c.fmt), Chunk("data", data)}), &err), 1) << c.what;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    }
    // The same data as 16-bit mono plays through.
    std::string err;
    EXPECT_EQ(Play(PcmWave(1, 8000, 16, data), &err), 0) << err;
}

}  // namespace
