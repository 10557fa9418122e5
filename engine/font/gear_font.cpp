/*
 * Turns character codes into 8-bit coverage glyphs with metrics, either from a platform face
 * reduced by the oversampling factor or from the index and data area of a loaded GFNT file. Create
 * and CreateIndirect only record the description, and Face opens it on first use and fixes the
 * cell size and ascent. GetGlyphImage and GetGlyphAlpha check the gaiji map first and otherwise go
 * through MakeCoverage, which picks the file or the face by fileFont_. LoadFontFile checks every
 * entry before it installs the data and index. SaveFontFile reads each candidate code back through
 * GetGlyphAlpha to write a new file.
 */
#include "engine/font/gear_font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/archive/stream_mng.h"
#include "engine/base/buffer.h"
#include "engine/base/diagnostics.h"
#include "engine/font/glyph_coverage.h"
#include "engine/image/bg.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

constexpr uint8_t kMagic[4] = {'G', 'F', 'N', 'T'};
// The format's GUID as files carry it.
constexpr uint8_t kFormatGuid[16] = {0x50, 0x31, 0x54, 0x07, 0xE5, 0x28, 0xB1, 0x42,
                                     0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5};
// Bit 0 of an entry's flags: the stored map is LZSS-packed and decodes to advance × height bytes.
constexpr uint16_t kPacked = 0x1;
// The longest output LZSS makes of one input byte is under 9 bytes (8 matches of 18 from
// 17 bytes): a packed map that claims more is damaged.
constexpr uint32_t kMaxUnpackRatio = 9;

// Little-endian writers and readers, byte by byte so the host's byte order does not matter; GetU16
// of {0x34, 0x12} gives 0x1234.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// True when the high byte is a lead byte by the platform and the low byte lies in 0x40–0xFC other
// than 0x7F; SaveFontFile uses it to choose which codes above 0xFF to try.
bool LegalSjisPair(int code) {
    const unsigned lead = static_cast<unsigned>(code) >> 8, trail = static_cast<unsigned>(code) & 0xFF;
    return plat::IsSjisLeadByte(static_cast<unsigned char>(lead)) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

// White pixels with alpha taken from the coverage map row by row, so a coverage byte of 0x80 gives
// 0x80FFFFFF; an empty pointer when the image cannot be created, which callers turn into E_FAIL.
ref_ptr<IGBg> MakeGlyphImage(const uint8_t* coverage, int width, int height) {
    ref_ptr<IGBg> image(new GearBg());
    if (FAILED(image->Create(width, height, true, false))) return {};
    uint32_t* const* lines = image->GetLineTable();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            lines[y][x] = uint32_t{coverage[static_cast<size_t>(y) * width + x]} << 24 | 0xFFFFFFu;
    return image;
}

}  // namespace

GearFont::GearFont() { Reset(); }

GearFont::~GearFont() = default;

// Drops the face, the file maps, the gaiji and the cell size, and puts the description back to its
// defaults; shrink_to_fit also releases a loaded file's memory.
HRESULT GearFont::Reset() {
    face_.reset();
    faceWanted_ = false;
    bitmap_ = plat::GlyphBitmap{};
    fileData_.clear();
    fileData_.shrink_to_fit();
    fileIndex_.clear();
    fileIndex_.shrink_to_fit();
    gaiji_.clear();
    cell_[0] = cell_[1] = 0;
    fileFont_ = false;
    oversampling_ = 4;
    ascentN_ = 0;
    logFont_ = LOGFONTA{};
    // Converted once; the copy stops one byte short of the array, so the name stays
    // zero-terminated even when it is cut.
    static const std::string face = GearSjis("ＭＳ ゴシック");
    std::memcpy(logFont_.lfFaceName, face.data(), std::min(face.size(), sizeof logFont_.lfFaceName - 1));
    return S_OK;
}

// A given face replaces the default name, cut to 31 bytes and zero-padded; the member description
// is then handed to CreateIndirect.
HRESULT GearFont::Create(int size, const char* face, int oversampling) {
    Reset();
    if (face) {
        std::memset(logFont_.lfFaceName, 0, sizeof logFont_.lfFaceName);
        std::memcpy(logFont_.lfFaceName, face, std::min(std::strlen(face), sizeof logFont_.lfFaceName - 1));
    }
    return CreateIndirect(size, &logFont_, oversampling);
}

HRESULT GearFont::CreateIndirect(int size, const LOGFONTA* description, int oversampling) {
    // Copied before Reset because description may be logFont_ itself, as Create passes it, and
    // Reset overwrites that.
    const LOGFONTA given = description ? *description : LOGFONTA{};
    Reset();
    if (description) logFont_ = given;
    // A caller's name may lack a terminator, so the last byte is forced to zero.
    logFont_.lfFaceName[sizeof logFont_.lfFaceName - 1] = 0;
    // A factor below 1 would divide by zero in every metric.
    oversampling_ = std::max(oversampling, 1);
    // The oversampled height must fit 0x7FFF: at oversampling 4, size 8191 (32764) is the largest
    // accepted. On failure the font stays reset with no face wanted.
    if (size <= 0 || size > 0x7FFF / oversampling_) return E_FAIL;
    logFont_.lfWidth = 0;
    // Face divides this back, so size 16 at oversampling 4 opens the face at 64 and gives a cell
    // height of 16.
    logFont_.lfHeight = size * oversampling_;
    // Opened when first needed: the fonts made at start for screens shown later no longer
    // look their faces up before the first picture.
    faceWanted_ = true;
    return S_OK;
}

// faceWanted_ is cleared before the attempt, so a failed open is not retried and later calls
// return null. On success the cell width is the widest character rounded up (maxCharWidth 61 at 4
// gives 16), and the ascent is kept in oversampled pixels.
plat::GlyphFace* GearFont::Face() const {
    if (!faceWanted_) return face_.get();
    faceWanted_ = false;
    plat::FontRequest request;
    request.face = logFont_.lfFaceName;
    request.height = logFont_.lfHeight;
    request.weight = logFont_.lfWeight;
    request.italic = logFont_.lfItalic != 0;
    face_ = plat::CurrentGlyphSource().Open(request);
    if (!face_) return nullptr;
    const plat::FontMetrics& metrics = face_->Metrics();
    cell_[1] = logFont_.lfHeight / oversampling_;
    cell_[0] = (metrics.maxCharWidth + oversampling_ - 1) / oversampling_;
    ascentN_ = metrics.ascent;
    return face_.get();
}

// Calls Face so a lazily created font reports its cell; for a file font or a face that failed to
// open, the cell stays 0 × 0.
const int* GearFont::GetCellSize() {
    Face();
    return cell_;
}

const std::string& GearFont::GetFamily() const {
    static const std::string none;
    const plat::GlyphFace* face = Face();
    return face ? face->Family() : none;
}

// A file font answers false for every code; a face font answers true for any code when its
// character set is 128, and otherwise only for single-byte codes.
bool GearFont::CanDraw(int code) {
    if (fileFont_) return false;
    return logFont_.lfCharSet == 128 || code <= 255;
}

// Gaiji take precedence over face and file glyphs in both glyph getters, and setting a code again
// replaces its entry. Without metrics, a 20 × 24 image gives advance 20, height 24, ascent 22,
// bearing 1 and black box 18.
HRESULT GearFont::SetGaiji(int code, IGBg* image, const GearGlyphMetrics* metrics) {
    if (!image) {
        gaiji_.erase(code);
        return S_OK;
    }
    Gaiji entry;
    if (metrics) {
        entry.metrics = *metrics;
    } else {
        const SIZE* size = image->GetSize();
        entry.metrics = {static_cast<int16_t>(size->cx), static_cast<int16_t>(size->cy),
                         static_cast<int16_t>(size->cy - 2), 1, static_cast<int16_t>(size->cx - 2)};
    }
    entry.image = ref_ptr<IGBg>(image);
    gaiji_[code] = std::move(entry);
    return S_OK;
}

// ---- glyphs ----

HRESULT GearFont::FaceCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics) {
    // Draws into bitmap_, with bits only when coverage is wanted. Each oversampled length is
    // rounded to the nearest cell pixel with (v + n/2) / n, so an advance of 38 at n = 4 gives 10.
    // A glyph without bits, such as a space, keeps an all-zero map.
    plat::GlyphFace* face = Face();
    if (!face || code < 0 || code > 0xFFFF) return E_FAIL;
    if (!face->Glyph(static_cast<uint16_t>(code), coverage != nullptr, &bitmap_)) return E_FAIL;
    const int n = oversampling_, size = cell_[1];
    const plat::GlyphBitmap& b = bitmap_;
    const int w = (b.cellIncX + n / 2) / n;
    if (coverage) {
        // A map needs at least one column; metrics-only calls still succeed.
        if (w <= 0) return E_FAIL;
        coverage->assign(static_cast<size_t>(w) * size, 0);
        if (!b.bits.empty()) {
            // A glyph that overflows the oversampled cell does not fit the glyph buffer.
            const int rowSize = ((n * cell_[0] + 31) >> 3) & ~3;
            // With cell width 16 at n = 4, a row holds ((64 + 31) >> 3) & ~3 = 8 bytes, so at most
            // 8 × 4 × 16 = 512 bytes are accepted.
            if (b.bits.size() > static_cast<size_t>(rowSize) * n * size) return E_FAIL;
            GearGlyphCoverage(b, n, ascentN_, w, size, coverage->data());
        }
    }
    if (metrics) {
        metrics->advance = static_cast<int16_t>(w);
        metrics->height = static_cast<int16_t>(size);
        metrics->ascent = static_cast<int16_t>((ascentN_ + n / 2) / n);
        metrics->leftBearing = static_cast<int16_t>((b.originX + n / 2) / n);
        metrics->blackBoxWidth = static_cast<int16_t>((b.blackBoxX + n / 2) / n);
    }
    return S_OK;
}

// Binary search, which relies on LoadFontFile leaving the index sorted with one entry per code. A
// packed map decodes straight into the resized vector, and any nonzero result from Decode fails
// the call.
HRESULT GearFont::FileCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics) {
    if (code < 0 || code > 0xFFFF || fileIndex_.empty()) return E_FAIL;
    const auto found = std::lower_bound(fileIndex_.begin(), fileIndex_.end(), code,
                                        [](const FileEntry& e, int wanted) { return e.code < wanted; });
    if (found == fileIndex_.end() || found->code != code) return E_FAIL;
    const FileEntry& e = *found;
    if (coverage) {
        // Offsets, sizes and unpacked sizes were checked when the file was read.
        const uint32_t rawSize = static_cast<uint32_t>(e.metrics.advance) * static_cast<uint32_t>(e.metrics.height);
        const uint8_t* stored = fileData_.data() + e.offset;
        coverage->resize(rawSize);
        if (e.flags & kPacked) {
            auto lzss = std::make_unique<GearLZSS>();
            uint8_t* out = coverage->data();
            if (lzss->Decode(stored, e.storedSize, &out, rawSize, false) != 0) return E_FAIL;
        } else {
            std::memcpy(coverage->data(), stored, rawSize);
        }
    }
    if (metrics) *metrics = e.metrics;
    return S_OK;
}

// A loaded file wins because LoadFontFile sets fileFont_; a later Create resets it back to the
// face.
HRESULT GearFont::MakeCoverage(int code, std::vector<uint8_t>* coverage, GearGlyphMetrics* metrics) {
    return fileFont_ ? FileCoverage(code, coverage, metrics) : FaceCoverage(code, coverage, metrics);
}

// A gaiji returns its own image, with a reference added for the caller. Otherwise the metrics are
// always made, because the image size comes from them; coverage is made only when an image is
// asked for.
HRESULT GearFont::GetGlyphImage(int code, IGBg** image, GearGlyphMetrics* metrics) {
    if (auto it = gaiji_.find(code); it != gaiji_.end()) {
        if (image) {
            *image = it->second.image.Get();
            (*image)->AddRef();
        }
        if (metrics) *metrics = it->second.metrics;
        return S_OK;
    }
    GearGlyphMetrics made;
    std::vector<uint8_t> coverage;
    HRESULT hr = MakeCoverage(code, image ? &coverage : nullptr, &made);
    if (FAILED(hr)) return hr;
    if (image) {
        ref_ptr<IGBg> bg = MakeGlyphImage(coverage.data(), made.advance, made.height);
        if (!bg.Get()) return E_FAIL;
        *image = bg.Get();
        (*image)->AddRef();
    }
    if (metrics) *metrics = made;
    return S_OK;
}

// For a gaiji the alpha is copied out of its image, so the buffer follows the image size even when
// the stored metrics differ; SaveFontFile skips such glyphs.
HRESULT GearFont::GetGlyphAlpha(int code, IGBuffer** alpha, GearGlyphMetrics* metrics) {
    if (auto it = gaiji_.find(code); it != gaiji_.end()) {
        if (alpha) {
            IGBg* image = it->second.image.Get();
            int w = 0, h = 0;
            image->GetWidthHeight(&w, &h);
            ref_ptr<IGBuffer> buffer(new GearBuffer());
            buffer->Alloc(static_cast<uint32_t>(w) * static_cast<uint32_t>(h));
            auto* out = static_cast<uint8_t*>(buffer->GetData());
            const uint32_t* const* lines = image->GetLineTableConst();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(lines[y][x] >> 24);
            *alpha = buffer.Get();
            (*alpha)->AddRef();
        }
        if (metrics) *metrics = it->second.metrics;
        return S_OK;
    }
    GearGlyphMetrics made;
    std::vector<uint8_t> coverage;
    HRESULT hr = MakeCoverage(code, alpha ? &coverage : nullptr, &made);
    if (FAILED(hr)) return hr;
    if (alpha) {
        ref_ptr<IGBuffer> buffer(new GearBuffer());
        buffer->Alloc(static_cast<uint32_t>(coverage.size()));
        if (!coverage.empty()) std::memcpy(buffer->GetData(), coverage.data(), coverage.size());
        *alpha = buffer.Get();
        (*alpha)->AddRef();
    }
    if (metrics) *metrics = made;
    return S_OK;
}

// ---- the font file ----

HRESULT GearFont::LoadFontFile(const char* path) {
    // The font is reset first, so a null path or a stream that cannot be opened leaves it reset.
    Reset();
    if (!path) return E_FAIL;
    ref_ptr<IGStream> stream = GearOpenStream(path);
    if (!stream.Get()) return E_FAIL;
    return LoadFontFile(stream.Get());
}

// The font is reset from the start, but its file members are set only after every entry has passed
// its checks.
HRESULT GearFont::LoadFontFile(IGStream* stream) {
    Reset();
    if (!stream) return E_FAIL;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    // Both the magic and the 16-byte format GUID must match byte for byte.
    if (std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, kFormatGuid, 16) != 0) return E_FAIL;
    const uint32_t count = GetU32(header + 20);
    const uint32_t dataSize = GetU32(header + 24);
    // Nothing is allocated for more than the stream holds.
    const uint64_t position = stream->Tell(), total = stream->GetSize();
    const uint64_t need = uint64_t{count} * kEntrySize + dataSize;
    // With 100 bytes left, a count of 4 and a data size of 30 need 4 × 20 + 30 = 110 bytes and
    // fail. The subtraction runs only once position ≤ total, so it cannot wrap.
    if (position > total || need > total - position) return E_FAIL;

    std::vector<uint8_t> entries(static_cast<size_t>(count) * kEntrySize);
    std::vector<uint8_t> data(dataSize);
    if (!entries.empty() && stream->Read(entries.data(), static_cast<uint32_t>(entries.size())) != entries.size())
        return E_FAIL;
    if (!data.empty() && stream->Read(data.data(), dataSize) != dataSize) return E_FAIL;

    std::vector<FileEntry> index;
    index.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = entries.data() + static_cast<size_t>(i) * kEntrySize;
        FileEntry e;
        e.code = GetU16(p);
        // An empty slot is skipped without its other fields being checked.
        if (e.code == 0) continue;
        e.metrics = {static_cast<int16_t>(GetU16(p + 2)), static_cast<int16_t>(GetU16(p + 4)),
                     static_cast<int16_t>(GetU16(p + 6)), static_cast<int16_t>(GetU16(p + 8)),
                     static_cast<int16_t>(GetU16(p + 10))};
        e.offset = GetU32(p + 12);
        e.storedSize = GetU16(p + 16);
        e.flags = GetU16(p + 18);
        // Every map must lie inside the data area and hold exactly its glyph.
        if (e.metrics.advance <= 0 || e.metrics.height <= 0) return E_FAIL;
        const uint64_t rawSize = uint64_t(e.metrics.advance) * uint64_t(e.metrics.height);
        if (uint64_t{e.offset} + e.storedSize > dataSize) return E_FAIL;
        if (e.flags & kPacked) {
            // A packed 10 × 10 glyph needs at least 12 stored bytes (12 × 9 = 108 ≥ 100); an
            // unpacked map must be exactly advance × height bytes.
            if (e.storedSize == 0 || rawSize > uint64_t{e.storedSize} * kMaxUnpackRatio) return E_FAIL;
        } else if (rawSize != e.storedSize) {
            return E_FAIL;
        }
        index.push_back(e);
    }
    // One entry per code, in order; where a file names a code twice, the later entry holds.
    std::stable_sort(index.begin(), index.end(), [](const FileEntry& a, const FileEntry& b) { return a.code < b.code; });
    // In-place compaction: the stable sort keeps equal codes in file order, so each later
    // duplicate overwrites the kept one. Codes 5, 5, 7 keep the second 5 and the 7.
    size_t kept = 0;
    for (const FileEntry& e : index) {
        if (kept > 0 && index[kept - 1].code == e.code)
            index[kept - 1] = e;
        else
            index[kept++] = e;
    }
    index.resize(kept);
    fileData_ = std::move(data);
    fileIndex_ = std::move(index);
    fileFont_ = true;
    return S_OK;
}

// Any non-null selection fails. The candidates are 0x20–0xFF without 0x7F and every legal pair,
// pushed in ascending order, so the written index is already sorted. Codes whose glyph cannot be
// made are left out.
HRESULT GearFont::SaveFontFile(const char* path, const void* selection, const void*) {
    if (!path || !*path || selection) return E_FAIL;
    std::vector<int> codes;
    for (int code = 1; code <= 0xFF; ++code)
        if (code >= 0x20 && code != 0x7F) codes.push_back(code);
    for (int code = 0x100; code <= 0xFFFE; ++code)
        if (LegalSjisPair(code)) codes.push_back(code);

    ref_ptr<GearMemStream> index(new GearMemStream());
    ref_ptr<GearMemStream> data(new GearMemStream());
    auto lzss = std::make_unique<GearLZSS>();
    uint32_t count = 0, dataSize = 0;
    for (int code : codes) {
        ref_ptr<IGBuffer> alpha;
        GearGlyphMetrics m;
        // Going through GetGlyphAlpha saves gaiji, face glyphs or a loaded file's glyphs alike.
        if (FAILED(GetGlyphAlpha(code, reinterpret_cast<IGBuffer**>(alpha.Receive()), &m))) continue;
        const uint32_t rawSize = alpha->GetSize();
        // A map that does not match its metrics (an image glyph given other metrics)
        // could not be read back.
        if (rawSize == 0 || m.advance <= 0 || m.height <= 0 ||
            rawSize != uint32_t(m.advance) * uint32_t(m.height))
            continue;
        const auto* raw = static_cast<const uint8_t*>(alpha->GetData());
        uint8_t* packed = nullptr;
        uint32_t packedSize = 0;
        // Packing is kept only when it saves more than 20 percent: a 100-byte map must pack to
        // under 80 bytes.
        const bool pack = lzss->Encode(raw, &packed, rawSize, &packedSize, true) == 0 && packedSize < rawSize * 8 / 10;
        // Frees the encoder's output whether or not the packed form is used.
        std::unique_ptr<uint8_t[]> owned(packed);
        const uint8_t* stored = pack ? packed : raw;
        const uint32_t storedSize = pack ? packedSize : rawSize;
        // The entry's size field is 16 bits: a larger map fails the save rather than
        // writing a file that cannot be read back.
        if (storedSize > 0xFFFF) return E_FAIL;
        uint8_t entry[kEntrySize];
        PutU16(entry, static_cast<uint16_t>(code));
        PutU16(entry + 2, static_cast<uint16_t>(m.advance));
        PutU16(entry + 4, static_cast<uint16_t>(m.height));
        PutU16(entry + 6, static_cast<uint16_t>(m.ascent));
        PutU16(entry + 8, static_cast<uint16_t>(m.leftBearing));
        PutU16(entry + 10, static_cast<uint16_t>(m.blackBoxWidth));
        // The offset is the data written so far, so the maps lie back to back in code order.
        PutU32(entry + 12, dataSize);
        PutU16(entry + 16, static_cast<uint16_t>(storedSize));
        PutU16(entry + 18, pack ? kPacked : 0);
        index->Write(entry, kEntrySize);
        data->Write(stored, storedSize);
        dataSize += storedSize;
        ++count;
    }
    // A save that made no glyph at all fails instead of writing an empty font.
    if (dataSize == 0) return E_FAIL;

    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    std::memcpy(header + 4, kFormatGuid, 16);
    PutU32(header + 20, count);
    PutU32(header + 24, dataSize);
    // Written aside and renamed into place, so a failed save leaves an old file whole.
    std::vector<uint8_t> bytes(header, header + kHeaderSize);
    // The index and then the data are appended after the header, each read from its start.
    for (GearMemStream* part : {index.Get(), data.Get()}) {
        const size_t at = bytes.size();
        bytes.resize(at + part->GetSize());
        part->Seek(0);
        const uint32_t length = static_cast<uint32_t>(bytes.size() - at);
        if (length && part->Read(bytes.data() + at, length) != length) return E_FAIL;
    }
    if (!plat::SaveFileAtomically(path, bytes.data(), bytes.size())) return E_FAIL;
    return 1;
}
