#include "engine/sound/sound_classes.h"

#include "engine/sound/pcm_decoder.h"
#include "engine/sound/pcm_device.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearPcmDecoder", CLSID_GearPcmDecoder, GearMakeFactory<GearPcmDecoder>},
    {"GearPcmDevice", CLSID_GearPcmDevice, GearMakeFactory<GearPcmDevice>},
};
}  // namespace

std::span<const GearFactoryRow> GearSoundClasses() { return kRows; }
