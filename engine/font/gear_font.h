// GearFont: IGFont over the platform's glyph source or a "GFNT" file.
//
// The file, little-endian: "GFNT", the format GUID (16 bytes), entry count n
// (u32), data size (u32), n entries of 20 bytes {code u16 (0: empty), metrics 5 × i16,
// offset into the data area u32, stored size u16, flags u16 (bit 0: LZSS-packed)}, then
// the data area of coverage maps (advance × height bytes each, rows top down).
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/font/font.h"
#include "platform/glyph_source.h"

class GearFont final : public GearUnknownImpl<IGFont> {
public:
    static constexpr uint32_t kHeaderSize = 28;
    static constexpr uint32_t kEntrySize = 20;

    GearFont();
    ~GearFont() override;

    HRESULT Create(int size, const char* face, int oversampling) override;
    HRESULT CreateIndirect(int size, const LOGFONTA* description, int oversampling) override;
    HRESULT LoadFontFile(IGStream* stream) override;
    HRESULT LoadFontFile(const char* path) override;
    HRESULT Reset() override;
    const int* GetCellSize() override;
    bool CanDraw(int code) override;
    bool IsGdiFont() override { return !fileFont_; }
    const char* GetFaceName() override { return logFont_.lfFaceName; }
    HRESULT SetGaiji(int code, IGBg* image, const GearGlyphMetrics* metrics) override;
    HRESULT SaveFontFile(const char* path, const void* selection, const void* reserved) override;
    HRESULT GetGlyphImage(int code, IGBg** image, GearGlyphMetrics* metrics) override;
    HRESULT GetGlyphAlpha(int code, IGBuffer** alpha, GearGlyphMetrics* metrics) override;

    int GetOversampling() const { return oversampling_; }
    // The family the platform opened (empty for a file font).
    const std::string& GetFamily() const;

private:
    struct FileEntry {
        uint16_t code = 0;
        GearGlyphMetrics metrics;
        uint32_t offset = 0;
        uint16_t storedSize = 0;
        uint16_t flags = 0;
    };
    struct Gaiji {
        GearGlyphMetrics metrics;
        ref_ptr<IGBg> image;
    };

    // The coverage map and metrics of a code from the face or the file (not gaiji).
    // With coverage null only the metrics are made.
    HRESULT MakeCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics);
    HRESULT FileCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics);
    HRESULT FaceCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics);

    // The platform's face, opened on the first call after Create; null for a file font
    // or a face that could not be opened.
    plat::GlyphFace* Face() const;

    bool fileFont_ = false;
    mutable int cell_[2] = {0, 0};  // cell width, size; a face's once it is opened
    std::map<int, Gaiji> gaiji_;
    LOGFONTA logFont_;
    mutable std::unique_ptr<plat::GlyphFace> face_;
    mutable bool faceWanted_ = false;
    mutable int ascentN_ = 0;
    std::vector<uint8_t> fileData_;
    std::vector<FileEntry> fileIndex_;  // the file's codes, ascending, one entry each
    int oversampling_ = 4;
    plat::GlyphBitmap bitmap_;  // scratch of the last glyph drawn
};
