/*
 * Lists each codec and the image-manager class this module provides, one row per class with its
 * name, class id and a factory built by GearMakeFactory, and hands the rows out as a span through
 * GearCodecClasses.
 */
#include "engine/codec/codec_classes.h"

#include "engine/codec/bmp_loader.h"
#include "engine/codec/gear_alpha_map.h"
#include "engine/codec/gear_bg_mng.h"
#include "engine/codec/jpeg_codec.h"
#include "engine/codec/pgx_codec.h"
#include "engine/codec/png_loader.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearBgMng", CLSID_GearBgMng, GearMakeFactory<GearBgMng>},
    {"GearAlphaMap", CLSID_GearAlphaMap, GearMakeFactory<GearAlphaMap>},
    {"GearPGXLoader", CLSID_GearPGXLoader, GearMakeFactory<GearPGXLoader>},
    {"GearPGXSaver", CLSID_GearPGXSaver, GearMakeFactory<GearPGXSaver>},
    {"GearBMPLoader", CLSID_GearBMPLoader, GearMakeFactory<GearBMPLoader>},
    {"GearJPEGLoader", CLSID_GearJPEGLoader, GearMakeFactory<GearJPEGLoader>},
    {"GearJPEGSaver", CLSID_GearJPEGSaver, GearMakeFactory<GearJPEGSaver>},
    {"GearPNGLoader", CLSID_GearPNGLoader, GearMakeFactory<GearPNGLoader>},
    {"GearJGXSaver", CLSID_GearJGXSaver, GearMakeFactory<GearJGXSaver>},
};
}  // namespace

// The table has static storage, so the span stays valid for the whole program.
std::span<const GearFactoryRow> GearCodecClasses() { return kRows; }
