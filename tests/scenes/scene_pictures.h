// Pictures the test-only scenes draw for themselves: PGX files of opaque areas.
#pragma once
#include <fstream>
#include <string>
#include <vector>

#include "engine/codec/bg_codec.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"

struct SceneArea {
    RECT rect;
    uint32_t rgb;
};

// A w × h PGX file of opaque areas over transparency.
inline bool WritePicture(const std::string& path, int w, int h, const std::vector<SceneArea>& areas) {
    ref_ptr<IGBg> bg;
    ref_ptr<IGBgSaver> saver;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    GearGetInterfaceMng()->CreateInstance(CLSID_GearPGXSaver, saver.ReceiveUnknown());
    if (!bg || !saver || FAILED(bg->Create(w, h, true, false))) return false;
    for (const SceneArea& a : areas) bg->Fill(0xFF000000u | a.rgb, &a.rect);
    ref_ptr<IGStream> out(new GearMemStream());
    if (saver->Save(out.Get(), bg.Get()) != 1) return false;
    std::vector<char> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
    return true;
}
