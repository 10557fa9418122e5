#include "platform/font_config.h"

#include <system_error>

namespace plat {

FcConfig* SharedFontConfig() {
    // Counted references, so that users torn down after this one at exit still hold theirs.
    struct Loaded {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~Loaded() {
            if (config) FcConfigDestroy(config);
        }
    };
    static const Loaded loaded;
    return loaded.config ? FcConfigReference(loaded.config) : nullptr;
}

FontConfigPreload::FontConfigPreload() {
    // Without a thread of its own, the first user loads it.
    try {
        thread_ = std::thread([] {
            if (FcConfig* config = SharedFontConfig()) FcConfigDestroy(config);
        });
    } catch (const std::system_error&) {
    }
}

FontConfigPreload::~FontConfigPreload() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace plat
