// Loading a JPEG or JGX picture from any bytes (see picture_fuzz.h).
#include "engine/codec/jpeg_codec.h"
#include "picture_fuzz.h"

namespace {
std::vector<picture_fuzz::Bytes> seeds;

// Creates the saver class clsid through the registry, sets option when it is not null, saves image
// to a fresh memory stream and returns all of that stream's bytes.
picture_fuzz::Bytes Saved(const GUID& clsid, IGBg* image, const char* option) {
    ref_ptr<IGBgSaver> saver;
    GearGetInterfaceMng()->CreateInstance(clsid, saver.ReceiveUnknown());
    if (option) saver->SetOption(option);
    ref_ptr<GearMemStream> out(new GearMemStream());
    saver->Save(out.Get(), image);
    return fuzz_support::Contents(out.Get());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    // Both seeds come from one 24×16 picture: a JPEG saved with quality and exif options, and a
    // JGX saved with the saver's defaults; both go to the JPEG loader.
    ref_ptr<IGBg> image = picture_fuzz::MakePicture(24, 16, true);
    seeds.push_back(Saved(CLSID_GearJPEGSaver, image.Get(), "<jpeg quality=75><exif artist=a time=1>"));
    seeds.push_back(Saved(CLSID_GearJGXSaver, image.Get(), nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    picture_fuzz::Check(CLSID_GearJPEGLoader, picture_fuzz::Input(data, size, seeds), true);
    return 0;
}
