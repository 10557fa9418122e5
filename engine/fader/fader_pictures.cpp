/*
 * Makes blank transition pictures, taking GearBg from the registry when it gives one and making it
 * directly otherwise.
 */
#include "engine/fader/fader_pictures.h"

#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"

ref_ptr<IGBg> FaderMakeBg(int width, int height, bool alpha) {
    ref_ptr<IGBg> bg;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    if (!bg.Get()) bg = ref_ptr<IGBg>(new GearBg());
    // A failed Create yields null rather than an unsized picture.
    if (FAILED(bg->Create(width, height, alpha, false))) return {};
    return bg;
}
