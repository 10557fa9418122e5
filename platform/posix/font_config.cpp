#include "platform/font_config.h"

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

}  // namespace plat
