/*
 * Tests how a voice line is split into pieces, and the voice manager that loads those voices, sets
 * their volume and plays them through a headless sound device. The fixture writes four mono voices
 * whose lengths tell them apart and publishes a PCM device. It builds the manager on a player
 * whose user settings and local variables are trees the tests fill in. Load takes the
 * separator-joined file list, the matching speaker list and a page volume. Streams then gives each
 * loaded voice in order, and files that were not loaded leave no stream.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/scenario.h"
#include "engine/sound/pcm_device.h"
#include "engine/stage/sc_voice_mng.h"
#include "platform/headless/headless_pcm_output.h"
#include "stage_fixture.h"
#include "../sound/wave_writer.h"
#include "tests/support/files.h"

namespace {

// A player whose user settings and local variables are the test's own trees.
class SettingsPlayer : public GearScenario {
public:
    IGCDBNode* GetUserConfig() override { return user.Get(); }
    IGCDBNode* GetLocalNode() override { return local.Get(); }
    ref_ptr<IGCDBNode> user{new GearCDBNode()};
    ref_ptr<IGCDBNode> local{new GearCDBNode()};
};

const std::string kAt = GearSjis("＠");
const std::string kOthers = "sound/name/" + GearSjis("その他");

class VoiceMng : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        device = ref_ptr<GearPcmDevice>(new GearPcmDevice());
        ASSERT_EQ(device->Initialize(window.Get()), S_OK);
        mng->SetInstance(IID_IGPcmDevice, device.Get());
        // Lengths tell the files apart.
        Voice("a.wav", 100);
        Voice("ab.wav", 300);
        Voice("c.wav", 200);
        Voice("hero.wav", 400);
        player = ref_ptr<SettingsPlayer>(new SettingsPlayer());
        // The manager lives in an optional so BeforeStop can destroy it before the player and the
        // device are released.
        voices.emplace(player.Get());
    }
    void BeforeStop() override {
        voices.reset();
        player.Release();
        mng->SetInstance(IID_IGPcmDevice, nullptr);
        device.Release();
    }
    void Voice(const std::string& name, int ms) {
        // 44100 samples per second of a constant 16-bit value, so a.wav holds 4410 samples, 100
        // ms.
        gear_test::WriteFile(folder / "voice" / name,
                             wavetest::PcmWave(1, 44100, 16, wavetest::Bytes16(std::vector<int16_t>(44100 * ms / 1000, 500))));
    }
    void SetLong(IGCDBNode* tree, const std::string& path, int value) { tree->CreateLong(path.c_str())->SetValue(value); }
    std::vector<int> Volumes() {
        std::vector<int> v;
        // Streams is read through a const reference, hence the const_cast to call GetVolume.
        for (auto& s : voices->Streams()) v.push_back(const_cast<ref_ptr<IGPcmStream>&>(s)->GetVolume());
        return v;
    }
    std::vector<int> Lengths() {
        std::vector<int> v;
        for (auto& s : voices->Streams()) v.push_back(const_cast<ref_ptr<IGPcmStream>&>(s)->GetLengthMs());
        return v;
    }

    gear_test::TempFolder folder;
    gear_test::ScopedCurrentFolder inFolder{folder.path()};
    ref_ptr<GearPcmDevice> device;
    ref_ptr<SettingsPlayer> player;
    std::optional<GearScVoiceMng> voices;
};

TEST(SplitString, PiecesBetweenSeparatorsDoubleByteAware) {
    // 0x88 0x81 then 0x97 0x40: the bytes of "＠" (0x81 0x97) straddle two characters.
    const std::string straddle = "\x88\x81\x97\x40";
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Empty text gives one empty piece, a trailing separator gives a trailing empty piece, and two
    // separators give three empty ones. In the last case the separator's bytes span two
    // double-byte characters and are not matched there.
    const std::vector<Case> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a" + kAt + "b", {"a", "b"}},
        {"a" + kAt, {"a", ""}},
        {kAt + kAt, {"", "", ""}},
        {straddle + kAt + "x", {straddle, "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitString(c.text.c_str(), kAt.c_str()), c.pieces) << c.text;
}

TEST(SplitString, RenamedVariantPutsBBeforeTheExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"voice/a.wav", "voice/ab.wav"},
        {"voice/a.ogg", "voice/ab.ogg"},
        {"voice/a", "voice/ab"},
        {"voice/v.1/a", "voice/v.1/ab"},
        {"voice\\v.1\\a", "voice\\v.1\\ab"},
    };
    // Only the last path component's extension counts: dots in a folder name are left alone, and
    // both slash kinds separate folders.
    for (const auto& [path, variant] : cases) EXPECT_EQ(GearScVoiceMng::RenamedVariant(path), variant);
}

TEST_F(VoiceMng, LevelCombinesUserPageAndSpeakerVolumes) {
    SetLong(player->user.Get(), "sound/voice", -10);
    SetLong(player->user.Get(), "sound/name/mio", -5);
    struct Case {
        std::string files, speakers;
        int page;
        std::vector<int> levels;
    };
    const std::vector<Case> cases = {
        {"a.wav", "", 0, {-5000}},
        {"a.wav", "mio", 0, {-5625}},                       // (8750 x 5000) / 10000 - 10000
        {"a.wav" + kAt + "c.wav", "mio", 0, {-5625, -5000}},  // no speaker for the second
        {"a.wav", "mio", -1000, {-6063}},                    // 9000 x 5000 / 10000 = 4500; x 8750
        {"a.wav", "nobody", 0, {-5000}},                     // falls back to その他, 0 until set
    };
    for (const Case& c : cases) {
        voices->Load(c.files.c_str(), c.speakers.c_str(), c.page);
        EXPECT_EQ(Volumes(), c.levels) << c.files << " / " << c.speakers;
    }
    // Loading for an unknown speaker creates the fallback name entry in the user tree.
    ASSERT_NE(player->user->FindLong(kOthers.c_str()), nullptr) << "the fallback entry is made";
    SetLong(player->user.Get(), kOthers, -2);
    SetLong(player->user.Get(), "sound/voice", -40);  // clamped to -10
    // -5100 is 5000 scaled by 9800 / 10000, less 10000; the fallback's -2 gives the 9800 factor
    // also seen below.
    voices->Load("a.wav", "nobody", 0);
    EXPECT_EQ(Volumes(), (std::vector<int>{-5100}));
}

TEST_F(VoiceMng, RenamedHeroPlaysTheVariantFirstElseTheFile) {
    const std::string line = "a.wav" + kAt + "c.wav";
    voices->Load(line.c_str(), "", 0);
    EXPECT_EQ(Lengths(), (std::vector<int>{100, 200})) << "no flag: the files themselves";
    // With namemod/enable set, a.wav gives way to ab.wav (300 ms) because that variant exists,
    // while c.wav has no variant and plays itself.
    SetLong(player->local.Get(), "namemod/enable", 1);
    voices->Load(line.c_str(), "", 0);
    EXPECT_EQ(Lengths(), (std::vector<int>{300, 200})) << "a's variant exists, c's does not";
}

TEST_F(VoiceMng, MissingFilesAreSkippedTheOthersKeepTheirSpeakers) {
    SetLong(player->user.Get(), "sound/name/mio", -5);
    SetLong(player->user.Get(), kOthers, -2);
    // hero.wav is copied outside the voice folder, so "../hero.wav" names a real file that must
    // still be skipped.
    gear_test::WriteFile(folder / "hero.wav", gear_test::ReadFileBytes(folder / "voice" / "hero.wav"));
    const std::string files = "gone.wav" + kAt + "a.wav" + kAt + "../hero.wav" + kAt + "c.wav";
    const std::string speakers = "mio" + kAt + "" + kAt + "mio" + kAt + "mio";
    voices->Load(files.c_str(), speakers.c_str(), 0);
    EXPECT_EQ(Lengths(), (std::vector<int>{100, 200})) << "outside the voice folder counts as missing";
    // With the voice volume unset, the speaker factors show alone: the fallback's -2 gives 9800 of
    // 10000, so -200, and mio's -5 gives 8750, so -1250.
    EXPECT_EQ(Volumes(), (std::vector<int>{-200, -1250})) << "a: the empty speaker's その他; c: mio";
}

TEST_F(VoiceMng, PlaysUntilTheVoicesEndOrAreStopped) {
    EXPECT_FALSE(voices->IsPlaying()) << "empty line";
    const std::string line = "a.wav" + kAt + "c.wav";
    voices->Load(line.c_str(), "", 0);
    EXPECT_FALSE(voices->IsPlaying()) << "loaded, not started";
    voices->Play();
    EXPECT_TRUE(voices->IsPlaying());
    voices->Stop(0);
    EXPECT_FALSE(voices->IsPlaying());
    EXPECT_TRUE(voices->Streams().empty());

    voices->Load(line.c_str(), "", 0);
    voices->Play();
    int ms = 0;
    // Each pass renders 2205 frames, 50 ms at 44100 Hz, then steps the stage 50 ms; the 2000 ms
    // limit ends the loop if playback never stops.
    for (; voices->IsPlaying() && ms < 2000; ms += 50) {
        platform.pcmOutput->RenderFrames(44100 / 20);
        Frame(50);  // the device's 50 ms pump runs in the frame's wait
    }
    EXPECT_FALSE(voices->IsPlaying());
    // Playing ends only after c.wav, the 200 ms voice, runs out.
    EXPECT_GE(ms, 200) << "the longer voice decides";
    EXPECT_LT(ms, 2000);
}

}  // namespace
