// Shared by the picture-loader fuzz targets. An input whose first byte has its top bit
// clear, or that begins as the target's own pictures do (the format's signature, as a
// real file does), is taken as a file as it is; otherwise it edits a sound picture that
// the target made at start (byte 0: which one and whether to cut it, byte 1: where to
// cut, then pairs of position and value), so the search starts deep inside the format.
//
// Whatever the bytes: nothing crashes or reads outside them; a failed load hands out
// nothing and keeps the position; a load that works agrees with the loader's probes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/codec/bg_codec.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

namespace picture_fuzz {

using Bytes = std::vector<uint8_t>;

inline ref_ptr<IGBg> MakePicture(int w, int h, bool alpha) {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(w, h, alpha, false);
    for (int i = 0; i < w * h; ++i) bg->GetBits()[i] = 0x40000000u * alpha * uint32_t(i % 4) + uint32_t(i * 0x10305);
    return bg;
}

inline bool LooksLikeAFile(const uint8_t* data, size_t size, const std::vector<Bytes>& seeds) {
    for (const Bytes& seed : seeds)
        if (size >= 2 && seed.size() >= 2 && data[0] == seed[0] && data[1] == seed[1]) return true;
    return false;
}

inline Bytes Input(const uint8_t* data, size_t size, const std::vector<Bytes>& seeds) {
    if (size == 0 || !(data[0] & 0x80) || seeds.empty() || LooksLikeAFile(data, size, seeds))
        return Bytes(data, data + size);
    Bytes file = seeds[(data[0] & 0x3F) % seeds.size()];
    for (size_t i = 2; i + 2 < size; i += 3) file[((size_t(data[i]) << 8 | data[i + 1]) % file.size())] = data[i + 2];
    if ((data[0] & 0x40) && size > 1) file.resize(file.size() * data[1] / 256);
    return file;
}

// keepsPosition: whether a successful load puts the position back too.
inline void Check(const GUID& clsid, const Bytes& file, bool keepsPosition) {
    if (file.size() > (1u << 20)) return;
    ref_ptr<IGBgLoader> loader;
    GearGetInterfaceMng()->CreateInstance(clsid, loader.ReceiveUnknown());
    ref_ptr<GearMemStream> in(new GearMemStream(file.data(), static_cast<uint32_t>(file.size())));
    GearBgLoadInfo info;
    const HRESULT probed = loader->GetInfo(in.Get(), &info);
    if (in->Tell() != 0 || loader->CanLoad(in.Get()) != probed || in->Tell() != 0) std::abort();
    // Large pictures are sound but slow to decode.
    if (SUCCEEDED(probed) && int64_t(info.width) * info.height > (1 << 20)) return;
    IGBg* raw = nullptr;
    const HRESULT loaded = loader->Load(in.Get(), &raw, false);
    ref_ptr<IGBg> image(raw);
    if (raw) raw->Release();
    if (FAILED(loaded)) {
        if (image.Get() || in->Tell() != 0) std::abort();
        return;
    }
    int w = 0, h = 0;
    if (!image.Get() || FAILED(probed) || FAILED(image->GetWidthHeight(&w, &h))) std::abort();
    if (w != info.width || h != info.height || image->HasAlpha() != info.alpha) std::abort();
    if (keepsPosition ? in->Tell() != 0 : in->Tell() > file.size()) std::abort();
}

}  // namespace picture_fuzz
