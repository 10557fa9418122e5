// Pictures of the screens, read through the image manager with its cache.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"

// Empty when there is no image manager or the picture cannot be read.
ref_ptr<IGBg> LoadPicture(const char* path, int cacheFlags);

// The rectangle of a layer entry of a layout picture, or an empty one at (0, 0) when the
// picture lacks it, so a part without its entry lies at the screen's corner.
RECT LayoutRect(IGBg* layout, const char* layer, int index);
