// Helpers of the picture-file tests: a registry per test, pictures from pixel lists and
// streams as byte vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"

using Bytes = std::vector<uint8_t>;

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GearCreateInterfaceMng(), S_OK); }
    void TearDown() override { GearReleaseInterfaceMng(); }

    template <class T>
    static ref_ptr<T> Make(const GUID& clsid) {
        ref_ptr<T> object;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(clsid, object.ReceiveUnknown()), S_OK);
        return object;
    }

    // Takes over a reference handed out through an out-parameter.
    template <class T>
    static ref_ptr<T> Adopt(T* raw) {
        ref_ptr<T> ref(raw);
        if (raw) raw->Release();
        return ref;
    }

    // A picture whose pixels follow a pattern that LZSS cannot flatten entirely.
    static ref_ptr<IGBg> MakeBg(int w, int h, bool alpha) {
        ref_ptr<IGBg> bg = Make<IGBg>(CLSID_GearBg);
        EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
        uint32_t* p = bg->GetBits();
        for (int i = 0; i < w * h; ++i) p[i] = 0xFF000000u * alpha + uint32_t(i % 7) * 0x10203u + uint32_t(i / w);
        return bg;
    }

    static std::vector<uint32_t> Pixels(IGBg* bg) {
        int w = 0, h = 0;
        bg->GetWidthHeight(&w, &h);
        return std::vector<uint32_t>(bg->GetBitsConst(), bg->GetBitsConst() + size_t(w) * size_t(h));
    }

    static Bytes Contents(IGStream* s) {
        Bytes b(s->GetSize());
        s->Seek(0);
        if (!b.empty()) s->Read(b.data(), uint32_t(b.size()));
        return b;
    }

    // A growable stream holding a copy of the bytes, at position 0.
    static ref_ptr<IGStream> StreamOf(const Bytes& b) {
        ref_ptr<IGStream> s(new GearMemStream());
        if (!b.empty()) s->Write(b.data(), uint32_t(b.size()));
        s->Seek(0);
        return s;
    }

    static uint32_t U32At(const Bytes& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static void PutU32At(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
};
