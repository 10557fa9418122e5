// JPEG pictures, and JGX: a JPEG holding a half-size preview, with the full picture (alpha
// and information blocks included) stored as PGX in its APP3 segments. The JPEG loader
// reads both; "<jgx force=jpeg>" makes it read a JGX as its preview. The savers write
// what ordinary viewers open, following the "jpeg" tag ("<jpeg quality=90 baseline=enable
// method=slow>"); the JPEG saver adds a comment and an Exif block for each "exif" tag.
//
// A damaged file never ends the program: every error of the JPEG library makes the
// operation answer E_FAIL.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/codec/bg_codec.h"
#include "engine/codec/codec_option.h"

class GearJPEGLoader : public GearUnknownImpl<IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* in) override;
    HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) override;
    // Greyscale pictures come out as RGB; CMYK ones are refused. The information blocks
    // are those of the last APP15 segment. The position is restored in every case.
    HRESULT Load(IGStream* in, IGBg** out, bool dibSection) override;
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

protected:
    bool ForcedJpeg() const;
    GearCodecOption option_;
};

// Reads the PGX file in the APP3 segments of a JPEG stream.
class GearJGXLoader final : public GearJPEGLoader {
public:
    HRESULT CanLoad(IGStream* in) override;
    HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) override;
    HRESULT Load(IGStream* in, IGBg** out, bool dibSection) override;
};

class GearJPEGSaver : public GearUnknownImpl<IGBgSaver> {
public:
    static constexpr const char* kDefaultOption = "<jpeg quality=90 baseline=enable method=slow>";

    GearJPEGSaver() : option_(kDefaultOption) {}
    // 1 when the picture was written, E_FAIL for an option text without tags, an Exif
    // text too long for its segment, or a short write.
    HRESULT Save(IGStream* out, IGBg* image) override;
    std::string GetDefaultOption() override { return kDefaultOption; }
    std::string GetOption() override { return option_.Text(); }
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

    // One entry of an Exif directory: its value inline when it takes at most 4 bytes,
    // else in the directory's data area.
    struct _tagdata {
        explicit _tagdata(uint16_t tag) : tag_(tag) {}
        virtual ~_tagdata() = default;
        uint16_t tag() const { return tag_; }
        virtual uint16_t type() const = 0;
        virtual uint32_t count() const = 0;
        virtual uint32_t unitSize() const = 0;
        virtual uint32_t inlineValue() const { return 0; }
        virtual std::vector<uint8_t> dataBlock() const { return {}; }

    private:
        uint16_t tag_;
    };
    struct _tagdata_ascii;
    struct _tagdata_short;
    struct _tagdata_long;
    struct _tagdata_rational;
    struct _tagdata_undefined2;

    // The APP1 payload for an "exif" tag's attributes: "Exif", two zero bytes, then a
    // little-endian TIFF structure with directory 0 and the Exif directory.
    static std::vector<uint8_t> BuildExif(const std::string& description, const std::string& maker,
                                          const std::string& software, const std::string& copyright,
                                          const std::string& artist, const std::string& userComment,
                                          const std::string& timeText);
    // "YYYY:MM:DD hh:mm:ss" in local time for seconds since 1970; zeros when the time
    // cannot be converted.
    static std::string TimeText(long long seconds);

protected:
    struct Settings {
        int quality = 100;
        bool baseline = true;
        int method = 2;  // 0 slow integer, 1 fast integer, 2 floating point
    };
    // Reads the last "jpeg" tag over the given default quality.
    static Settings JpegSettings(const std::vector<GearTagInfo>& tags, int quality);

    GearCodecOption option_;
};

class GearJGXSaver final : public GearJPEGSaver {
public:
    // E_FAIL also for a picture narrower or lower than 2 pixels (its preview would be empty).
    HRESULT Save(IGStream* out, IGBg* image) override;
};
