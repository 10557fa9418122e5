// The Exif block a saved JPEG carries: two little-endian TIFF directories (the picture's
// texts, resolution and time, then the Exif ones) behind the "Exif" mark.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/codec/jpeg_codec.h"
#include "platform/local_time.h"

namespace {

// Writes the low byte first, matching the "II" byte order set in BuildExif. It never grows the
// vector, so the caller must already have room for two bytes at that offset.
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

// The count includes the terminating zero, so an empty text counts 1 and stays inline. A
// 19-character time text counts 20 and goes to the data area.
struct GearJPEGSaver::_tagdata_ascii final : _tagdata {
    _tagdata_ascii(uint16_t tag, std::string text) : _tagdata(tag), text_(std::move(text)) {}
    uint16_t type() const override { return 2; }
    uint32_t count() const override { return static_cast<uint32_t>(text_.size() + 1); }
    uint32_t unitSize() const override { return 1; }
    std::vector<uint8_t> dataBlock() const override {
        std::vector<uint8_t> b(text_.size() + 1, 0);
        std::memcpy(b.data(), text_.data(), text_.size());
        return b;
    }

private:
    std::string text_;
};

struct GearJPEGSaver::_tagdata_short final : _tagdata {
    _tagdata_short(uint16_t tag, uint16_t value) : _tagdata(tag), value_(value) {}
    uint16_t type() const override { return 3; }
    uint32_t count() const override { return 1; }
    uint32_t unitSize() const override { return 2; }
    uint32_t inlineValue() const override { return value_; }

private:
    uint16_t value_;
};

struct GearJPEGSaver::_tagdata_long final : _tagdata {
    _tagdata_long(uint16_t tag, uint32_t value) : _tagdata(tag), value_(value) {}
    uint16_t type() const override { return 4; }
    uint32_t count() const override { return 1; }
    uint32_t unitSize() const override { return 4; }
    uint32_t inlineValue() const override { return value_; }

private:
    uint32_t value_;
};

// Always 8 bytes, so WriteDirectory always places it in the data area: the numerator first, then
// the denominator.
struct GearJPEGSaver::_tagdata_rational final : _tagdata {
    _tagdata_rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
        : _tagdata(tag), numerator_(numerator), denominator_(denominator) {}
    uint16_t type() const override { return 5; }
    uint32_t count() const override { return 1; }
    uint32_t unitSize() const override { return 8; }
    std::vector<uint8_t> dataBlock() const override {
        std::vector<uint8_t> b(8);
        PutU32(b, 0, numerator_);
        PutU32(b, 4, denominator_);
        return b;
    }

private:
    uint32_t numerator_, denominator_;
};

// The count is the 8-byte code field, then the text, then a zero. For example, "hi" counts 11.
struct GearJPEGSaver::_tagdata_undefined2 final : _tagdata {
    _tagdata_undefined2(uint16_t tag, std::string text) : _tagdata(tag), text_(std::move(text)) {}
    uint16_t type() const override { return 7; }
    uint32_t count() const override { return static_cast<uint32_t>(text_.size() + 9); }
    uint32_t unitSize() const override { return 1; }
    // Eight zero bytes name the character code as undefined.
    std::vector<uint8_t> dataBlock() const override {
        std::vector<uint8_t> b(8 + text_.size() + 1, 0);
        std::memcpy(b.data() + 8, text_.data(), text_.size());
        return b;
    }

private:
    std::string text_;
};

namespace {

using TagList = std::vector<std::unique_ptr<GearJPEGSaver::_tagdata>>;

// Sums exactly the blocks that WriteDirectory moves out of line (count times unit size above 4).
// If the two rules differed, the Exif directory pointer would miss its directory.
uint64_t DataAreaSize(const TagList& tags) {
    uint64_t size = 0;
    for (const auto& t : tags)
        if (uint64_t(t->count()) * t->unitSize() > 4) size += t->dataBlock().size();
    return size;
}

// Writes a directory at offset at of tiff (grown as needed), its data area right after
// it; answers the offset past the data area.
size_t WriteDirectory(std::vector<uint8_t>& tiff, size_t at, const TagList& tags) {
    // A directory holds a 2-byte entry count, 12 bytes per entry and a 4-byte next offset, with
    // its data area right after. For example, at=8 with 9 entries puts the data at 8+2+108+4=122.
    size_t data = at + 2 + 12 * tags.size() + 4;
    tiff.resize(data);
    PutU16(tiff, at, static_cast<uint32_t>(tags.size()));
    size_t entry = at + 2;
    for (const auto& t : tags) {
        PutU16(tiff, entry, t->tag());
        PutU16(tiff, entry + 2, t->type());
        PutU32(tiff, entry + 4, t->count());
        const std::vector<uint8_t> block = t->dataBlock();
        // Inline values are either a short or long number, or a block of at most 4 bytes. A
        // shorter block leaves the rest of the field zero from the resize.
        if (uint64_t(t->count()) * t->unitSize() <= 4) {
            if (block.empty())
                PutU32(tiff, entry + 8, t->inlineValue());
            else
                std::memcpy(tiff.data() + entry + 8, block.data(), block.size());
        } else {
            // Offsets count from the start of tiff, which begins with the TIFF header.
            PutU32(tiff, entry + 8, static_cast<uint32_t>(data));
            tiff.resize(data + block.size());
            std::memcpy(tiff.data() + data, block.data(), block.size());
            data += block.size();
        }
        entry += 12;
    }
    PutU32(tiff, entry, 0);  // no next directory
    return data;
}

}  // namespace

// The 64-byte buffer holds the text even for fields wider than two or four digits; snprintf pads
// with zeros and never writes past the buffer.
std::string GearJPEGSaver::TimeText(long long seconds) {
    plat::LocalTime t;
    plat::ToLocalTime(seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::vector<uint8_t> GearJPEGSaver::BuildExif(const std::string& description, const std::string& maker,
                                              const std::string& software, const std::string& copyright,
                                              const std::string& artist, const std::string& userComment,
                                              const std::string& timeText) {
    TagList first;
    first.push_back(std::make_unique<_tagdata_ascii>(270, description));
    first.push_back(std::make_unique<_tagdata_ascii>(271, maker));
    first.push_back(std::make_unique<_tagdata_ascii>(305, software));
    first.push_back(std::make_unique<_tagdata_ascii>(306, timeText));
    first.push_back(std::make_unique<_tagdata_ascii>(33432, copyright));
    first.push_back(std::make_unique<_tagdata_rational>(282, 72, 1));
    first.push_back(std::make_unique<_tagdata_rational>(283, 72, 1));
    first.push_back(std::make_unique<_tagdata_short>(296, 2));
    // The pointer is inline, so the data area is known before it is.
    const uint64_t exifAt = 8 + 2 + 9 * 12 + 4 + DataAreaSize(first);
    first.push_back(std::make_unique<_tagdata_long>(34665, static_cast<uint32_t>(exifAt)));

    TagList exif;
    exif.push_back(std::make_unique<_tagdata_ascii>(36867, timeText));
    exif.push_back(std::make_unique<_tagdata_ascii>(36868, timeText));
    exif.push_back(std::make_unique<_tagdata_ascii>(315, artist));
    exif.push_back(std::make_unique<_tagdata_undefined2>(37510, userComment));

    // "II" marks little-endian order, 42 is the TIFF number, and directory 0 starts at offset 8.
    std::vector<uint8_t> tiff(8);
    tiff[0] = tiff[1] = 0x49;
    PutU16(tiff, 2, 42);
    PutU32(tiff, 4, 8);
    WriteDirectory(tiff, 8, first);
    // tiff.size() is the end of the first data area, the same offset exifAt computed.
    WriteDirectory(tiff, tiff.size(), exif);

    // The zero fill supplies the two bytes between "Exif" and the TIFF structure.
    std::vector<uint8_t> payload(6 + tiff.size(), 0);
    std::memcpy(payload.data(), "Exif", 4);
    std::memcpy(payload.data() + 6, tiff.data(), tiff.size());
    return payload;
}

