// Shared set-up of the player's tests: a registry, a data root as the current folder,
// fixtures converted from their UTF-8 sources to Shift-JIS, and recorded message boxes.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/mem_stream.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/build_paths.h"

namespace sctest {

namespace fs = std::filesystem;

inline std::string Sjis(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }
inline std::string Utf8(const std::string& sjis) { return plat::Cp932ToUtf8(sjis); }

inline std::string ReadUtf8Fixture(const std::string& name) {
    std::ifstream in(fs::path(gear_test::TestDataDir()) / "scenario" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline ref_ptr<IGStream> MemStream(const std::string& bytes) {
    ref_ptr<GearMemStream> s(new GearMemStream());
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    s->Seek(0);
    return ref_ptr<IGStream>(s.Get());
}

inline std::string ReadAll(IGStream* s) {
    std::string out(s->GetSize(), '\0');
    s->Seek(0);
    if (!out.empty()) s->Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

// The player with the run state that the run loop drives opened up.
class TestScenario : public GearScenario {
public:
    std::vector<ScCallFrame>& callStack_ = run_.callStack;
    ScPageNodes& pages_ = run_.pages;
    ref_ptr<IGScDirector>& director_ = run_.director;
    int32_t& runLevel_ = run_.level;
    std::vector<int32_t>& scopeStack_ = run_.scopeStack;
    using GearScenario::Saves;
};

inline ScCallFrame Frame(std::shared_ptr<ScScenarioFile> file, const char* label, int32_t row, int32_t lineNo) {
    ScCallFrame frame;
    frame.file = std::move(file);
    frame.label.fullName = label;
    frame.row = row;
    frame.lineNo = lineNo;
    return frame;
}

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
        root_ = fs::path(gear_test::BuildDir()) / ("scenario_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        previous_ = fs::current_path();
        fs::current_path(root_);
        player_ = ref_ptr<TestScenario>(new TestScenario());
    }
    void TearDown() override {
        player_.Release();
        GearReleaseInterfaceMng();
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(root_, ec);
    }

    // The texts of the boxes shown so far, as UTF-8; clears the record.
    std::vector<std::string> TakeBoxes() {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.sink().shown) texts.push_back(Utf8(box.text));
        boxes_.sink().shown.clear();
        return texts;
    }

    // A scenario file from UTF-8 text.
    HRESULT Append(const std::string& utf8, const char* name = "f") {
        ref_ptr<IGStream> s = MemStream(Sjis(utf8));
        return player_->AppendFile(s.Get(), name);
    }

    // Copies a fixture, in Shift-JIS, into the data root.
    void Install(const std::string& fixture, const std::string& relative) {
        WriteFile(root_ / relative, Sjis(ReadUtf8Fixture(fixture)));
    }

    fs::path root_;
    fs::path previous_;
    plat::ScopedRecordingSink boxes_;
    ref_ptr<TestScenario> player_;
};

}  // namespace sctest
