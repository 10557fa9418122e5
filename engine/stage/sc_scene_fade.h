// The page transition: which scene-transition plug-in runs, with which arguments, for how
// long, and whether the page waits for it, from the page's "page_setting/scene_fade"
// settings and the player's "view/screen_effect" ("none" instant, "high" half the time).
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/codec/alpha_map.h"
#include "engine/stage/sc_effect.h"

// flags: the page's change bits (1 event picture, 2 background or zoom mode, 4 standing
// pictures, ...). The transition runs through the host. 0.
HRESULT GearScSceneFade(GearScEffectHost* director, IGCDBNode* page, int flags);

// A rule map read from the data path; empty when it cannot be opened or is not one.
ref_ptr<IGAlphaMap> LoadRuleAlphaMap(const char* path);
