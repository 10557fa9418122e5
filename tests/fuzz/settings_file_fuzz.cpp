// The settings file ("config.cfg", sections of key=value lines) from any text: the keys
// the game reads come back as far as they are there, and a value written reads back as
// written, with every other key of the file as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini_file.h"

namespace {
// Keys of the game's own settings file, and a few a hand-edited file may hold.
constexpr struct {
    const char* section;
    const char* key;
} kKeys[] = {
    {"archive", "scenario"}, {"setting", "screen"}, {"config", "enable_d3d"}, {"", "loose"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& k : kKeys) (void)plat::IniFile::ReadFromText(text, k.section, k.key);

    // The game writes the window's place back.
    const std::string written = plat::IniFile::WriteToText(text, "setting", "pos", "12,34");
    if (plat::IniFile::ReadFromText(written, "setting", "pos") != "12,34") std::abort();
    if (plat::IniFile::ReadFromText(written, "archive", "scenario") != plat::IniFile::ReadFromText(text, "archive", "scenario"))
        std::abort();
    // Writing the same again changes nothing more.
    if (plat::IniFile::WriteToText(written, "setting", "pos", "12,34") != written) std::abort();
    return 0;
}
