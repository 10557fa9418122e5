/*
 * Fetches pictures through the image manager service and reads layer rectangles from layout
 * pictures, turning each failure into an empty result.
 */
#include "game/screens/screen_pictures.h"

#include "engine/image/bg_info.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/service.h"

ref_ptr<IGBg> LoadPicture(const char* path, int cacheFlags) {
    ref_ptr<IGBg> picture;
    auto mng = GearFindService<IGBgMng>(IID_IGBgMng);
    if (mng.Get() && path && FAILED(mng->Load(path, reinterpret_cast<IGBg**>(picture.Receive()), cacheFlags)))
        picture.Release();
    return picture;
}

RECT LayoutRect(IGBg* layout, const char* layer, int index) {
    RECT rect{0, 0, 0, 0};
    // Reset after a failure too, so nothing a failed lookup wrote into rect leaks out.
    if (!layout || FAILED(GetBgLayerRect(layout, layer, index, &rect))) rect = RECT{0, 0, 0, 0};
    return rect;
}
