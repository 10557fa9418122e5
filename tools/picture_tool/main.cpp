// picture-tool: turns PNG files into the engine's picture files and back.
#include <cstring>
#include <iostream>
#include <string>

#include "tools/headless_tool.h"
#include "tools/picture_tool/picture_convert.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  picture-tool pgx IN.png OUT.pgx [--alpha | --no-alpha] [--block NAME=FILE]... [--info PATH=VALUE]...\n"
    "  picture-tool amap IN.png OUT.amap\n"
    "  picture-tool png IN.pgx|IN.amap OUT.png\n"
    "  picture-tool show FILE\n"
    "PGX keeps alpha when the PNG has it unless told; --info values go to the \"info\" tree\n"
    "(whole numbers as numbers), --block adds a raw information block.\n";

// Splits at the first '=', so the value may hold more of them or be empty; a missing '=' or an
// empty name is refused.
bool SplitPair(const char* text, std::pair<std::string, std::string>* out) {
    const char* eq = std::strchr(text, '=');
    if (!eq || eq == text) return false;
    *out = {std::string(text, eq), std::string(eq + 1)};
    return true;
}

int Run(int argc, char** argv) {
    // Exit code 2 for usage errors, 1 when the command fails and 0 on success; the comma
    // expression prints first, then returns.
    if (argc < 3) return std::cerr << kUsage, 2;
    const std::string command = argv[1];
    std::string error;
    bool ok = false;
    if (command == "show" && argc == 3) {
        ok = DescribePicture(argv[2], std::cout, &error);
    } else if (command == "png" && argc == 4) {
        ok = PictureToPng(argv[2], argv[3], &error);
    } else if (command == "amap" && argc == 4) {
        ok = PngToAmap(argv[2], argv[3], &error);
    } else if (command == "pgx" && argc >= 4) {
        PgxOptions options;
        // Options follow the two file names. A later --alpha or --no-alpha overrides an earlier
        // one, and --block and --info pairs keep their order.
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            std::pair<std::string, std::string> pair;
            if (arg == "--alpha") {
                options.alpha = PgxOptions::Alpha::On;
            } else if (arg == "--no-alpha") {
                options.alpha = PgxOptions::Alpha::Off;
            } else if ((arg == "--block" || arg == "--info") && i + 1 < argc && SplitPair(argv[i + 1], &pair)) {
                (arg == "--block" ? options.blocks : options.info).push_back(pair);
                // The pair's argument is consumed; when it is missing or has no name before '=',
                // the flag itself is reported as unexpected.
                ++i;
            } else {
                return std::cerr << "picture-tool: unexpected " << arg << "\n" << kUsage, 2;
            }
        }
        ok = PngToPgx(argv[2], argv[3], options, &error);
    } else {
        return std::cerr << kUsage, 2;
    }
    if (!ok) std::cerr << "picture-tool: " << error << "\n";
    return ok ? 0 : 1;
}

}  // namespace

// Run executes inside RunHeadlessTool's platform and registry, which are torn down after it
// returns.
int main(int argc, char** argv) { return RunHeadlessTool(Run, argc, argv); }
