#include "engine/codec/codec_classes.h"

#include "engine/codec/gear_alpha_map.h"
#include "engine/codec/gear_bg_mng.h"
#include "engine/codec/pgx_codec.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearBgMng", CLSID_GearBgMng, GearMakeFactory<GearBgMng>},
    {"GearAlphaMap", CLSID_GearAlphaMap, GearMakeFactory<GearAlphaMap>},
    {"GearPGXLoader", CLSID_GearPGXLoader, GearMakeFactory<GearPGXLoader>},
    {"GearPGXSaver", CLSID_GearPGXSaver, GearMakeFactory<GearPGXSaver>},
};
}  // namespace

std::span<const GearFactoryRow> GearCodecClasses() { return kRows; }
