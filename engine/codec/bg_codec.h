// Picture codecs: loaders read a picture from an engine stream into a new GearBg, savers
// write one at the stream's position. Each codec is made through the registry by its
// class id and carries an option text of tags ("<jpeg quality=90 method=slow>") that its
// operations read; tags a codec does not know are ignored.
//
// Loaders answer 0 or E_FAIL; probes (CanLoad, GetInfo) leave the stream position where
// it was. Savers answer 1 when they wrote the picture, E_FAIL otherwise.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/object.h"
#include "engine/image/bg.h"
#include "engine/stream/i_stream.h"

inline constexpr GUID CLSID_GearPGXLoader = MakeGUID("{E18A02EB-C4C2-498F-A788-C143F7B03355}");
inline constexpr GUID CLSID_GearPGXSaver = MakeGUID("{E8617331-5D0F-4E5C-A320-9C90FB190298}");
inline constexpr GUID CLSID_GearBMPLoader = MakeGUID("{E81AC7CA-89CE-4C52-951A-E890CF74999F}");
inline constexpr GUID CLSID_GearJPEGLoader = MakeGUID("{52F90ED9-6DAC-4162-8010-3760152B149A}");
inline constexpr GUID CLSID_GearJPEGSaver = MakeGUID("{C1D40BF7-A295-4273-BAE4-F7108DE681D1}");
inline constexpr GUID CLSID_GearPNGLoader = MakeGUID("{85963A9E-827C-4501-AB60-6204B2DF7F5C}");
inline constexpr GUID CLSID_GearJGXSaver = MakeGUID("{F2FCC43B-0A53-43AB-8DB1-4BD060B49629}");

// What a loader tells of a picture without decoding it.
struct GearBgLoadInfo {
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

struct IGBgLoader : IUnknown {
    // 0 when the stream holds a picture this loader reads, else E_FAIL.
    virtual HRESULT CanLoad(IGStream* in) = 0;
    virtual HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) = 0;
    // A new picture in *out (one reference for the caller); dibSection goes to its Create.
    virtual HRESULT Load(IGStream* in, IGBg** out, bool dibSection) = 0;
    virtual void SetOption(std::string text) = 0;
};

struct IGBgSaver : IUnknown {
    virtual HRESULT Save(IGStream* out, IGBg* image) = 0;
    virtual std::string GetDefaultOption() = 0;
    virtual std::string GetOption() = 0;
    virtual void SetOption(std::string text) = 0;
};
