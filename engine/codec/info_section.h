// The information-block section of picture files: a sealed block whose content is a u32
// count, then per block a u32 name length, the name's bytes (no terminating zero), a u32
// data size and the data. Its blocks become a picture's named information blocks (the
// one named "info" its information tree).
#pragma once
#include <string>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/base/ref_ptr.h"
#include "engine/image/bg.h"
#include "engine/stream/i_stream.h"

struct GearInfoBlock {
    std::string name;
    ref_ptr<IGBuffer> data;
};

// Reads the section at in's position into blocks; E_FAIL when the seal is broken or a
// record runs past the content (blocks is then empty). in is left after the section.
HRESULT GearReadInfoSection(IGStream* in, std::vector<GearInfoBlock>* blocks);
// The picture's blocks in its own order.
std::vector<GearInfoBlock> GearInfoBlocksOf(IGBg* image);
// Writes the blocks as a section at out's position; E_FAIL unless every byte was taken.
HRESULT GearWriteInfoSection(IGStream* out, const std::vector<GearInfoBlock>& blocks);
// Replaces the picture's blocks by these.
void GearSetInfoBlocks(IGBg* image, const std::vector<GearInfoBlock>& blocks);
// A new byte block holding size bytes from data (made through the registry when there is one).
ref_ptr<IGBuffer> GearMakeBuffer(const void* data, uint32_t size);
