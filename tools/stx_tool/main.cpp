// stx-tool: makes and lists layered standing-picture files.
#include <iostream>
#include <string>

#include "tools/headless_tool.h"
#include "tools/stx_tool/stx_listing.h"
#include "tools/stx_tool/stx_writer.h"

namespace {

// Printed on any command or argument count that does not match, with exit status 2.
constexpr char kUsage[] =
    "usage:\n"
    "  stx-tool make DESCRIPTION.txt OUT.stx\n"
    "  stx-tool list FILE.stx\n"
    "The description has one statement a line ('#' starts a comment line):\n"
    "  canvas L T R B\n"
    "  layer NAME FILE L T R B [option=TEXT]   (FILE: PNG or PGX, relative to the description)\n"
    "  cloth BASE NAME LAYER\n"
    "  face N BASE LAYER [LAYER ...]\n"
    "  set L T R B\n";

// Exit status 0 on success, 1 when making or listing fails (the reason goes to stderr with the
// tool's prefix), 2 for usage.
int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::string error;
    bool ok = false;
    if (command == "make" && argc == 4) {
        ok = MakeStxFile(argv[2], argv[3], &error);
    } else if (command == "list" && argc == 3) {
        ok = ListStxFile(argv[2], std::cout, &error);
    } else {
        // The comma operator writes the usage to stderr and then returns 2.
        return std::cerr << kUsage, 2;
    }
    if (!ok) std::cerr << "stx-tool: " << error << "\n";
    return ok ? 0 : 1;
}

}  // namespace

// Run is handed to RunHeadlessTool together with the arguments.
int main(int argc, char** argv) { return RunHeadlessTool(Run, argc, argv); }
