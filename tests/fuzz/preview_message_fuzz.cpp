// The live preview's message from any bytes a sender may write: what the inbox keeps is
// the text between the sentinels and never holds a zero byte; what the parse makes of it
// lies inside that text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/scenario/sc_preview_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> kept = ScAcceptPreviewMessage(bytes);
    // The parse also meets texts the inbox would not keep, as the message's own test does.
    for (const std::string& text : {kept.value_or(std::string()), std::string(bytes)}) {
        const ScPreviewCommand command = ScParsePreviewMessage(text);
        if (command.body.size() > text.size() || command.file.size() > text.size()) std::abort();
        const bool runs = command.kind == ScPreviewKind::ExecThis || command.kind == ScPreviewKind::ExecFrom;
        if (runs != ScPreviewErrorText(command.kind).empty()) std::abort();
    }
    if (kept) {
        if (kept->find('\0') != std::string::npos || kept->rfind(kScPreviewBegin, 0) != 0) std::abort();
        if (kept->find(kScPreviewEnd, sizeof kScPreviewBegin - 1) == std::string::npos) std::abort();
    }
    return 0;
}
