// sjis-text: turns a text written in UTF-8 into the game's form, Shift-JIS with CR LF
// line ends, and refuses a text with a character Shift-JIS cannot hold (it would come
// out as '?').
//   sjis-text <input in UTF-8> <output>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text_encoding.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sjis-text <input in UTF-8> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sjis-text: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n') lines += '\r';
        lines += text[i];
    }
    const std::string sjis = plat::Utf8ToCp932(lines);
    if (plat::Cp932ToUtf8(sjis) != lines) {
        std::fprintf(stderr, "sjis-text: %s holds a character that Shift-JIS cannot hold\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(sjis.data(), static_cast<std::streamsize>(sjis.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "sjis-text: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
