// Tag grammar and text scanner over arbitrary bytes: no read past the text, and the
// scanner's promises (cursor never beyond the end, failed reads leave it) hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/parse/command_line.h"
#include "engine/parse/text_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the engine's texts end at their first 0

    for (const GearTagInfo& tag : GearParseTags(text.c_str()))
        if (tag.name.empty()) std::abort();  // an empty tag never parses

    GearTextScanner scan(text.c_str(), true);
    const char* delimiters[] = {">", "\\", "END", "\x95\x5C"};
    size_t step = 0;
    while (!scan.IsEnd()) {
        size_t before = scan.Position();
        std::string out;
        const char* delimiter = delimiters[step++ % 4];
        if (scan.ReadTo(delimiter, &out, step % 2 == 0) == S_OK) {
            if (text.compare(before, out.size(), out) != 0) std::abort();
        } else if (scan.Position() != before || !out.empty()) {
            std::abort();
        }
        int n = 0;
        scan.ReadInt(&n);
        scan.SkipNewlines();
        scan.Match("<", false);
        scan++;
        if (scan.Position() > text.size()) std::abort();
    }
    std::string trimmed = GearTrimString(text);
    if (trimmed.size() > text.size()) std::abort();
    return 0;
}
