/*
 * Lists the sound module's classes, each with its name, its class id and the factory that makes
 * it, and hands the table out as a span from GearSoundClasses.
 */
#include "engine/sound/sound_classes.h"

#include "engine/sound/pcm_decoder.h"
#include "engine/sound/music_mng.h"
#include "engine/sound/pcm_device.h"
#include "engine/sound/se_mng.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearPcmDecoder", CLSID_GearPcmDecoder, GearMakeFactory<GearPcmDecoder>},
    {"GearPcmDevice", CLSID_GearPcmDevice, GearMakeFactory<GearPcmDevice>},
    {"GearMusicMng", CLSID_GearMusicMng, GearMakeFactory<GearMusicMng>},
    {"GearSeMng", CLSID_GearSeMng, GearMakeFactory<GearSeMng>},
};
}  // namespace

std::span<const GearFactoryRow> GearSoundClasses() { return kRows; }
