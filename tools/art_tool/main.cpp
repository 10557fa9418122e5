// art-tool: makes the sample game's pictures and sounds from their readable sources.
#include <iostream>
#include <string>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_platform.h"
#include "tools/art_tool/contact_sheet.h"
#include "tools/art_tool/svg_picture.h"
#include "tools/picture_tool/picture_convert.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  art-tool picture IN.svg OUT.pgx|OUT.png|OUT.jpg|OUT.amap [PREVIEW.png]\n"
    "  art-tool sheet OUT.png CAPTION=PICTURE.png...\n";

int Run(int argc, char** argv) {
    if (argc < 3) return std::cerr << kUsage, 2;
    const std::string command = argv[1];
    std::string error;
    bool ok = false;
    if (command == "picture" && (argc == 4 || argc == 5)) {
        SvgPicture picture;
        const std::string out = argv[3];
        const bool amap = out.size() > 5 && out.compare(out.size() - 5, 5, ".amap") == 0;
        // A rule map is made from the drawn picture, so it needs the preview as its source.
        if (amap && argc == 4) return std::cerr << "art-tool: a rule map needs a PREVIEW.png\n", 2;
        ok = RenderSvg(argv[2], &picture, &error) && (argc == 4 || WritePng(argv[4], picture.pixels, &error)) &&
             (amap ? PngToAmap(argv[4], out, &error) : WriteSvgPicture(picture, out, &error));
    } else if (command == "sheet") {
        ok = WriteContactSheet(argv[2], std::vector<std::string>(argv + 3, argv + argc), &error);
    } else {
        return std::cerr << kUsage, 2;
    }
    if (!ok) std::cerr << "art-tool: " << error << "\n";
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    plat::HeadlessPlatform platform;
    plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    int result = 0;
    {
        GearInterfaceMng registry;
        result = Run(argc, argv);
    }
    plat::SetCurrentPlatform(nullptr);
    return result;
}
