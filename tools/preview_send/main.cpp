// preview-send: sends the rows of a scenario file, or a loaded file and a spreadsheet row
// to start at, to the game waiting in its live preview, and says whether it took them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/scenario/sc_preview_message.h"
#include "platform/preview_inbox.h"
#include "platform/text_encoding.h"

namespace {

constexpr char kUsage[] =
    "usage: preview-send [--socket PATH] [--utf8] FILE.csv\n"
    "       preview-send [--socket PATH] --from NAME ROW\n"
    "The first form runs the rows of FILE.csv (Shift-JIS, or UTF-8 with --utf8; its first\n"
    "row names the columns) in the waiting game. The second starts the project's file NAME\n"
    "at spreadsheet row ROW (the header is row 1), with the background, music and costumes\n"
    "of the rows above it. The game must be waiting in its preview (--preview).\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool IsSjisTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The first line (from 1) that is not Shift-JIS, 0 when none: a lead byte without a byte
// that may follow it, which the game would pair with the comma or line end after it.
int FirstNonSjisLine(std::string_view text) {
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (!plat::IsSjisLeadByte(c)) continue;
        if (i + 1 >= text.size() || !IsSjisTrailByte(static_cast<unsigned char>(text[i + 1]))) return line;
        ++i;
    }
    return 0;
}

// The first line (from 1) of UTF-8 text that does not convert whole, 0 when none: the
// conversion writes '?' for bytes that are not UTF-8 and for characters Shift-JIS lacks.
int FirstUnconvertedLine(std::string_view text) {
    int line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (std::ranges::count(part, '?') != std::ranges::count(plat::Utf8ToCp932(part), '?')) return line;
        start = end + 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socket = plat::PreviewSocketPath("GearScenarioTest");
    bool utf8 = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) socket = argv[++i];
        else if (std::strcmp(argv[i], "--utf8") == 0) utf8 = true;
        else if (std::strcmp(argv[i], "--from") == 0) break;
        else return Usage();
    }
    std::string message;
    if (i < argc && std::strcmp(argv[i], "--from") == 0) {
        if (argc - i != 3) return Usage();
        char* end = nullptr;
        const long row = std::strtol(argv[i + 2], &end, 10);
        if (!*argv[i + 2] || *end || row < 2 || row > 1000000) {
            std::fprintf(stderr, "preview-send: ROW must be a spreadsheet row from 2 on: %s\n", argv[i + 2]);
            return 2;
        }
        message = ScPreviewFromMessage(plat::Utf8ToCp932(argv[i + 1]), static_cast<int>(row));
    } else {
        if (argc - i != 1) return Usage();
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "preview-send: cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream read;
        read << in.rdbuf();
        std::string rows = read.str();
        // The mark some editors put before UTF-8 text would become part of the first column's name.
        const bool marked = rows.rfind("\xEF\xBB\xBF", 0) == 0;
        if (utf8 && marked) rows.erase(0, 3);
        // Text in the other encoding reaches the game garbled, its cells run together: refused.
        if (!utf8 && marked) {
            std::fprintf(stderr, "preview-send: %s starts with the UTF-8 mark: send it with --utf8\n", argv[i]);
            return 1;
        }
        if (const int line = utf8 ? FirstUnconvertedLine(rows) : FirstNonSjisLine(rows)) {
            if (utf8)
                std::fprintf(stderr,
                             "preview-send: %s line %d is not UTF-8, or holds a character Shift-JIS has no code "
                             "for\n",
                             argv[i], line);
            else
                std::fprintf(stderr, "preview-send: %s line %d is not Shift-JIS (for a file in UTF-8, add --utf8)\n",
                             argv[i], line);
            return 1;
        }
        message = ScPreviewRowsMessage(utf8 ? plat::Utf8ToCp932(rows) : rows);
    }
    std::string reply;
    if (!plat::SendPreviewMessage(socket, message, &reply)) {
        std::fprintf(stderr, "preview-send: %s\n", reply.c_str());
        return 1;
    }
    return 0;
}
