// Writes a picture as a PGX file, for benchmarks that load their pictures by name.
#pragma once
#include <fstream>
#include <string>
#include <vector>

#include "engine/codec/bg_codec.h"
#include "engine/image/i_bg.h"
#include "engine/registry/new_instance.h"
#include "engine/stream/mem_stream.h"

// A new w × h picture with alpha, all 0.
inline ref_ptr<IGBg> NewBenchPicture(int w, int h) {
    ref_ptr<IGBg> bg = GearNewInstance<IGBg>(CLSID_GearBg);
    bg->Create(w, h, true, false);
    return bg;
}

inline void SavePgx(const std::string& path, IGBg* bg) {
    ref_ptr<IGBgSaver> saver = GearNewInstance<IGBgSaver>(CLSID_GearPGXSaver);
    ref_ptr<IGStream> out(new GearMemStream());
    saver->Save(out.Get(), bg);
    std::vector<char> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
}
