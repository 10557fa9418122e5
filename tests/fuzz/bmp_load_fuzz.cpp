// Loading a BMP picture from any bytes (see picture_fuzz.h).
#include "engine/codec/bmp_loader.h"
#include "picture_fuzz.h"

namespace {
std::vector<picture_fuzz::Bytes> seeds;

// Writes the low `bytes` bytes of v little-endian at offset at, so Put(b, 26, 1, 2) stores 01 00;
// nothing checks bounds, so at + bytes must fit inside b.
void Put(picture_fuzz::Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

picture_fuzz::Bytes Bitmap(int width, int height, int bits) {
    // Each row is padded to a multiple of 4 bytes: width 5 at 16 bits gives 10 bytes, which pads
    // to 12.
    const size_t stride = (size_t(bits) * size_t(width) / 8 + 3) / 4 * 4;
    // A negative height keeps its sign in the header but still needs |height| rows of pixel data.
    const size_t rows = size_t(height < 0 ? -height : height);
    picture_fuzz::Bytes b(54 + stride * rows);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, uint32_t(b.size()), 4);
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, uint32_t(width), 4);
    Put(b, 22, uint32_t(height), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, uint32_t(bits), 2);
    for (size_t i = 54; i < b.size(); ++i) b[i] = uint8_t(i * 13);
    return b;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    seeds.push_back(Bitmap(5, 3, 16));
    seeds.push_back(Bitmap(3, -4, 24));
    seeds.push_back(Bitmap(4, 2, 32));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    picture_fuzz::Check(CLSID_GearBMPLoader, picture_fuzz::Input(data, size, seeds), false);
    return 0;
}
