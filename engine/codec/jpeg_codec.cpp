/*
 * Connects the JPEG library to the engine's streams for two loaders and two savers. Loading goes
 * through a Decoder that bundles the library state with error, stream-source and progress
 * managers. Each library call runs inside a small setjmp-guarded function, so a fatal library
 * error makes that function return false. Decode reads the header, refuses four-component and
 * oversize frames, takes information blocks from APP15 segments, and writes rows straight into a
 * new picture. The JGX form stores a whole PGX file in APP3 segments of an ordinary JPEG holding a
 * half-size preview; the JPEG loader prefers that form unless an option forces plain JPEG, and
 * GearJGXSaver writes it.
 */
#include "engine/codec/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "engine/codec/info_section.h"
#include "engine/codec/jpeg_stream.h"
#include "engine/codec/pgx_codec.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"

// The library reports fatal errors by calling error_exit, which must not return. Ours
// jumps back into the small guarded functions below, whose frames hold nothing with a
// destructor, so the jump skips only the library's own frames.

namespace {

// The JGX loaders read their PGX data from segments with this marker; the saver writes JPEG_APP0 +
// 3, which is the same value.
constexpr uint8_t kApp3 = 0xE3;
constexpr int kApp15 = JPEG_APP0 + 15;
// A segment's 16-bit length field counts its own two bytes, which leaves 65533 bytes of payload.
constexpr unsigned kMaxSegment = 0xFFFD;  // payload of one marker segment
constexpr uint32_t kSourceBuffer = 4096;
constexpr uint32_t kDestinationBuffer = 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Jumps to the setjmp of whichever guarded function is running; the cast holds because pub is
// ErrorManager's first member and info->err points at it.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
// Warnings of damaged data are not the player's concern.
void OutputMessage(j_common_ptr) {}

// A progression that goes back over coefficients already refined only makes work: a
// few hundred bytes can ask for thousands of passes over a huge frame. Such a picture
// is refused; other warnings (a cut file, stray bytes) still show what could be read.
void EmitMessage(j_common_ptr info, int level) {
    // Non-negative levels are trace messages and are dropped; negative levels are warnings.
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_BOGUS_PROGRESSION) ErrorExit(info);
    ++info->err->num_warnings;
}

void InstallErrors(ErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.output_message = OutputMessage;
    err->pub.emit_message = EmitMessage;
}

// Real encoders write a dozen scans or so; a scan repeated over and over is refused.
// Each scan of a progressive picture walks the whole frame, so the work is bounded too:
// a huge frame gets fewer scans (16 at the largest size a picture may have).
constexpr int kMaxScans = 100;
// 2^30 pixel-scans: e.g. a 4096×4096 frame (16,777,216 pixels) may run 64 scans, and the 65th is
// refused.
constexpr uint64_t kMaxScanWork = uint64_t{1} << 30;

void CountScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    const uint64_t scans = static_cast<uint64_t>(d->input_scan_number);
    // input_scan_number is the scan now being read, so the 101st scan, or the first scan past the
    // work bound, aborts through ErrorExit.
    if (scans > kMaxScans || scans * d->image_width * d->image_height > kMaxScanWork) ErrorExit(info);
}

// ---- reading

struct SourceManager {
    jpeg_source_mgr pub;
    IGStream* stream;
    bool ended;
    JOCTET buffer[kSourceBuffer];
};

// The cast holds because pub is SourceManager's first member and info->src points at it.
SourceManager* SourceOf(j_decompress_ptr info) { return reinterpret_cast<SourceManager*>(info->src); }

void InitSource(j_decompress_ptr info) {
    SourceManager* src = SourceOf(info);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 0;
}

boolean FillInput(j_decompress_ptr info) {
    SourceManager* src = SourceOf(info);
    uint32_t got = src->stream->Read(src->buffer, kSourceBuffer);
    if (got == 0) {
        // A truncated picture ends here instead of waiting for data.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
        // ended tells SkipInput that nothing but the fake end marker remains.
        src->ended = true;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    SourceManager* src = SourceOf(info);
    // Whole buffers are dropped until the rest lies in the current one; e.g. skipping 10000 bytes
    // with 96 buffered refills three times at 4096 and then advances 1712.
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInput(info);
        if (src->ended) return;  // the end-of-image marker is what remains
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager err;
    SourceManager src;
    jpeg_progress_mgr progress;
    bool created = false;

    // The library state is zeroed and err set before jpeg_create_decompress, which needs err; src
    // and progress are attached only in ReadHeader, after that call has reset the structure.
    explicit Decoder(IGStream* in) {
        std::memset(&info, 0, sizeof info);
        InstallErrors(&err);
        info.err = &err.pub;
        std::memset(&progress, 0, sizeof progress);
        progress.progress_monitor = CountScans;
        std::memset(&src.pub, 0, sizeof src.pub);
        src.stream = in;
        src.ended = false;
        src.pub.init_source = InitSource;
        src.pub.fill_input_buffer = FillInput;
        src.pub.skip_input_data = SkipInput;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = TermSource;
    }
    ~Decoder() {
        // created guards destruction, since a failure before jpeg_create_decompress leaves nothing
        // to destroy.
        if (created) jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

bool ReadHeader(Decoder* d, bool keepInfoBlocks) {
    // A jump back from ErrorExit lands here and reports false; created already tells the
    // destructor whether to clean up.
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.src = &d->src.pub;
    d->info.progress = &d->progress;
    // APP15 markers are kept whole for the information blocks; peeking at a header skips them.
    if (keepInfoBlocks) jpeg_save_markers(&d->info, kApp15, 0xFFFF);
    return jpeg_read_header(&d->info, TRUE) == JPEG_HEADER_OK;
}

bool StartDecompress(Decoder* d) {
    if (setjmp(d->err.jump)) return false;
    return jpeg_start_decompress(&d->info) != FALSE;
}

bool ReadRow(Decoder* d, JSAMPLE* row) {
    if (setjmp(d->err.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&d->info, rows, 1) == 1;
}

bool FinishDecompress(Decoder* d) {
    if (setjmp(d->err.jump)) return false;
    return jpeg_finish_decompress(&d->info) != FALSE;
}

// Pictures the engine can hold; beyond them a header is taken for damage.
bool SizeFits(JDIMENSION width, JDIMENSION height) {
    // Both sides must be at least 1 and within kMaxSide, and the pixel count, computed in 64 bits,
    // within kMaxPixels.
    return width >= 1 && height >= 1 && width <= JDIMENSION(GearPGXHeader::kMaxSide) &&
           height <= JDIMENSION(GearPGXHeader::kMaxSide) &&
           uint64_t(width) * uint64_t(height) <= GearPGXHeader::kMaxPixels;
}

// Four-component pictures have no RGB form the library gives.
bool Convertible(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK;
}

HRESULT Decode(Decoder* d, bool dibSection, IGBg** out) {
    if (!ReadHeader(d, true) || !Convertible(d->info) || !SizeFits(d->info.image_width, d->info.image_height))
        return E_FAIL;
    // The library writes the picture's own byte order (blue, green, red, a fourth byte)
    // straight into its rows; grey pictures come out the same way.
    d->info.out_color_space = JCS_EXT_BGRX;
    // Four components are required because each row is decoded straight into 32-bit lines.
    if (!StartDecompress(d) || d->info.output_components != 4) return E_FAIL;
    const int width = static_cast<int>(d->info.output_width);
    const int height = static_cast<int>(d->info.output_height);

    ref_ptr<IGBg> image;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, image.ReceiveUnknown())) || !image.Get()) return E_FAIL;
    // The picture is created at the output size before any row is read.
    if (FAILED(image->Create(width, height, false, dibSection))) return E_FAIL;

    // Every APP15 segment replaces the blocks of the one before.
    std::vector<GearInfoBlock> blocks;
    for (jpeg_saved_marker_ptr m = d->info.marker_list; m; m = m->next) {
        if (m->marker != kApp15) continue;
        ref_ptr<GearMemStream> payload(new GearMemStream(m->data, m->data_length));
        // A broken section empties blocks, so a damaged last APP15 segment leaves the picture with
        // no blocks at all.
        GearReadInfoSection(payload.Get(), &blocks);
    }
    GearSetInfoBlocks(image.Get(), blocks);

    uint32_t* const* lines = image->GetLineTable();
    while (d->info.output_scanline < d->info.output_height) {
        // Each row is decoded straight into the picture's line at the library's current scanline.
        uint32_t* line = lines[d->info.output_scanline];
        if (!ReadRow(d, reinterpret_cast<JSAMPLE*>(line))) return E_FAIL;
        for (int x = 0; x < width; ++x) line[x] &= 0x00FFFFFFu;  // alpha 0
    }
    if (!FinishDecompress(d)) return E_FAIL;
    // The caller gets its own reference; the one held by image is released on return.
    IGBg* result = image.Get();
    result->AddRef();
    *out = result;
    return S_OK;
}

// The header of the stream at its position, which is put back.
bool PeekJpegHeader(IGStream* in, GearBgLoadInfo* out) {
    // A fresh Decoder is made for each peek; the inner scope destroys it before the stream is
    // rewound.
    const uint32_t start = in->Tell();
    bool ok;
    {
        auto d = std::make_unique<Decoder>(in);
        ok = ReadHeader(d.get(), false);
        if (ok && out) {
            out->width = static_cast<int32_t>(d->info.image_width);
            out->height = static_cast<int32_t>(d->info.image_height);
            // Plain JPEG carries no alpha.
            out->alpha = false;
        }
    }
    in->Seek(start);
    return ok;
}

// ---- writing

struct DestinationManager {
    jpeg_destination_mgr pub;
    IGStream* stream;
    bool failed;
    JOCTET buffer[kDestinationBuffer];
};

DestinationManager* DestinationOf(j_compress_ptr info) { return reinterpret_cast<DestinationManager*>(info->dest); }

void InitDestination(j_compress_ptr info) {
    DestinationManager* dest = DestinationOf(info);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBuffer;
}

boolean EmptyOutput(j_compress_ptr info) {
    DestinationManager* dest = DestinationOf(info);
    // A short write only sets failed; returning TRUE lets compression go on, and the savers check
    // failed at the end.
    if (dest->stream->Write(dest->buffer, kDestinationBuffer) != kDestinationBuffer) dest->failed = true;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBuffer;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    DestinationManager* dest = DestinationOf(info);
    // Flushes the bytes the library put into the buffer since it was last emptied.
    const uint32_t left = kDestinationBuffer - static_cast<uint32_t>(dest->pub.free_in_buffer);
    if (left && dest->stream->Write(dest->buffer, left) != left) dest->failed = true;
}

struct Encoder {
    jpeg_compress_struct info;
    ErrorManager err;
    DestinationManager dest;
    bool created = false;

    // As with Decoder, dest is attached only after jpeg_create_compress, in StartCompress.
    explicit Encoder(IGStream* out) {
        std::memset(&info, 0, sizeof info);
        InstallErrors(&err);
        info.err = &err.pub;
        std::memset(&dest.pub, 0, sizeof dest.pub);
        dest.stream = out;
        dest.failed = false;
        dest.pub.init_destination = InitDestination;
        dest.pub.empty_output_buffer = EmptyOutput;
        dest.pub.term_destination = TermDestination;
    }
    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

struct EncoderSettings {
    int width;
    int height;
    int quality;
    bool baseline;
    int method;
};

bool StartCompress(Encoder* e, const EncoderSettings* s) {
    if (setjmp(e->err.jump)) return false;
    jpeg_create_compress(&e->info);
    e->created = true;
    e->info.image_width = static_cast<JDIMENSION>(s->width);
    e->info.image_height = static_cast<JDIMENSION>(s->height);
    // Three-component RGB input, the order WriteRows produces.
    e->info.input_components = 3;
    e->info.in_color_space = JCS_RGB;
    // jpeg_set_defaults uses in_color_space, so it must come after it; quality and DCT method are
    // set after the defaults, which would otherwise reset them.
    jpeg_set_defaults(&e->info);
    e->info.dest = &e->dest.pub;
    jpeg_set_quality(&e->info, s->quality, s->baseline ? TRUE : FALSE);
    // 0 selects the slow integer DCT, 1 the fast integer DCT, and any other value floating point.
    e->info.dct_method = s->method == 0 ? JDCT_ISLOW : s->method == 1 ? JDCT_IFAST : JDCT_FLOAT;
    jpeg_start_compress(&e->info, TRUE);
    return true;
}

bool WriteMarker(Encoder* e, int code, const uint8_t* data, unsigned length) {
    if (setjmp(e->err.jump)) return false;
    jpeg_write_marker(&e->info, code, data, length);
    return true;
}

bool WriteRow(Encoder* e, JSAMPLE* row) {
    if (setjmp(e->err.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_write_scanlines(&e->info, rows, 1) == 1;
}

bool FinishCompress(Encoder* e) {
    if (setjmp(e->err.jump)) return false;
    jpeg_finish_compress(&e->info);
    return true;
}

// The picture's rows as scanlines, blue-green-red turned to red-green-blue.
bool WriteRows(Encoder* e, IGBg* image, int width, int height) {
    std::vector<JSAMPLE> row(size_t(width) * 3);
    const uint32_t* const* lines = image->GetLineTableConst();
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel = reinterpret_cast<const uint8_t*>(lines[y]);
        for (int x = 0; x < width; ++x, pixel += 4) {
            // Picture bytes are blue, green, red and a fourth byte; the fourth is dropped.
            row[size_t(x) * 3] = pixel[2];
            row[size_t(x) * 3 + 1] = pixel[1];
            row[size_t(x) * 3 + 2] = pixel[0];
        }
        if (!WriteRow(e, row.data())) return false;
    }
    return true;
}

const GearTagInfo* LastTag(const std::vector<GearTagInfo>& tags, const char* name) {
    const GearTagInfo* found = nullptr;
    for (const GearTagInfo& tag : tags)
        if (tag.name == name) found = &tag;
    return found;
}

// An attribute's value when it is given and not empty.
const char* Given(const GearTagInfo* tag, const char* attribute) {
    const char* value = tag ? tag->GetAttribute(attribute) : nullptr;
    return value && *value ? value : nullptr;
}

std::string AttributeText(const GearTagInfo& tag, const char* attribute) {
    const char* value = tag.GetAttribute(attribute);
    return value ? value : "";
}

int Decimal(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    // Parsed as base 10 and clamped to ±1000; text that is not a number reads as 0.
    return value < -1000 ? -1000 : value > 1000 ? 1000 : static_cast<int>(value);
}

}  // namespace

// ---- loaders

bool GearJPEGLoader::ForcedJpeg() const {
    const std::vector<GearTagInfo> tags = option_.Tags();
    const char* force = Given(LastTag(tags, "jgx"), "force");
    return force && std::strcmp(force, "jpeg") == 0;
}

HRESULT GearJPEGLoader::CanLoad(IGStream* in) {
    if (!in) return E_FAIL;
    // Unless JPEG is forced, a JGX stream is looked for first, and only then plain JPEG.
    if (!ForcedJpeg()) {
        GearJGXLoader jgx;
        if (SUCCEEDED(jgx.CanLoad(in))) return S_OK;
    }
    return PeekJpegHeader(in, nullptr) ? S_OK : E_FAIL;
}

HRESULT GearJPEGLoader::GetInfo(IGStream* in, GearBgLoadInfo* out) {
    if (!in || !out) return E_FAIL;
    if (!ForcedJpeg()) {
        GearJGXLoader jgx;
        if (SUCCEEDED(jgx.CanLoad(in))) return jgx.GetInfo(in, out);
    }
    return PeekJpegHeader(in, out) ? S_OK : E_FAIL;
}

HRESULT GearJPEGLoader::Load(IGStream* in, IGBg** out, bool dibSection) {
    if (!in || !out) return E_FAIL;
    if (!ForcedJpeg()) {
        GearJGXLoader jgx;
        if (SUCCEEDED(jgx.CanLoad(in))) return jgx.Load(in, out, dibSection);
    }
    // The stream is rewound after decoding, on success or failure alike.
    const uint32_t start = in->Tell();
    HRESULT hr;
    {
        auto decoder = std::make_unique<Decoder>(in);
        hr = Decode(decoder.get(), dibSection, out);
    }
    in->Seek(start);
    return hr;
}

HRESULT GearJGXLoader::CanLoad(IGStream* in) {
    if (!in) return E_FAIL;
    // The stream is read through a JPEGStream made with the APP3 marker, and the PGX loader is
    // asked about that.
    ref_ptr<JPEGStream> pgx(new JPEGStream(in, kApp3));
    return GearPGXLoader().CanLoad(pgx.Get());
}

HRESULT GearJGXLoader::GetInfo(IGStream* in, GearBgLoadInfo* out) {
    if (!in) return E_FAIL;
    ref_ptr<JPEGStream> pgx(new JPEGStream(in, kApp3));
    return GearPGXLoader().GetInfo(pgx.Get(), out);
}

HRESULT GearJGXLoader::Load(IGStream* in, IGBg** out, bool dibSection) {
    if (!in) return E_FAIL;
    ref_ptr<JPEGStream> pgx(new JPEGStream(in, kApp3));
    return GearPGXLoader().Load(pgx.Get(), out, dibSection);
}

// ---- savers

GearJPEGSaver::Settings GearJPEGSaver::JpegSettings(const std::vector<GearTagInfo>& tags, int quality) {
    Settings s;
    s.quality = quality;
    const GearTagInfo* jpeg = LastTag(tags, "jpeg");
    // Clamped by Decimal; the library itself further limits quality to 1..100.
    if (const char* q = Given(jpeg, "quality")) s.quality = Decimal(q);
    // Baseline is on only for "enable"; any other given value turns it off.
    if (const char* b = Given(jpeg, "baseline")) s.baseline = std::strcmp(b, "enable") == 0;
    // An unknown method name selects the floating-point DCT.
    if (const char* m = Given(jpeg, "method")) s.method = std::strcmp(m, "slow") == 0 ? 0 : std::strcmp(m, "fast") == 0 ? 1 : 2;
    return s;
}

HRESULT GearJPEGSaver::Save(IGStream* out, IGBg* image) {
    if (!out || !image || !image->GetBitsConst()) return E_FAIL;
    const std::vector<GearTagInfo> tags = option_.Tags();
    // An option without any tag is refused; quality defaults to 100.
    if (tags.empty()) return E_FAIL;
    const Settings s = JpegSettings(tags, 100);
    int width = 0, height = 0;
    image->GetWidthHeight(&width, &height);
    if (width < 1 || height < 1) return E_FAIL;

    // Every segment is made, and measured, before anything is written.
    std::vector<std::pair<int, std::vector<uint8_t>>> segments;
    for (const GearTagInfo& tag : tags) {
        if (tag.name != "exif") continue;
        const std::string comment =
            AttributeText(tag, "usercomment") + "\n" + AttributeText(tag, "artist") + "\n" + AttributeText(tag, "copyright");
        segments.emplace_back(JPEG_COM, std::vector<uint8_t>(comment.begin(), comment.end()));
        const std::string time = TimeText(std::strtoll(AttributeText(tag, "time").c_str(), nullptr, 10));
        segments.emplace_back(JPEG_APP0 + 1,
                              BuildExif(AttributeText(tag, "description"), AttributeText(tag, "maker"),
                                        AttributeText(tag, "software"), AttributeText(tag, "copyright"),
                                        AttributeText(tag, "artist"), AttributeText(tag, "usercomment"), time));
    }
    // A segment too large for one marker is refused here, before anything has reached out.
    for (const auto& segment : segments)
        if (segment.second.size() > kMaxSegment) return E_FAIL;

    auto encoder = std::make_unique<Encoder>(out);
    const EncoderSettings settings{width, height, s.quality, s.baseline, s.method};
    if (!StartCompress(encoder.get(), &settings)) return E_FAIL;
    // Markers are written after the compressor has started and before the first scanline, the only
    // place the library accepts them.
    for (const auto& [code, bytes] : segments)
        if (!WriteMarker(encoder.get(), code, bytes.data(), static_cast<unsigned>(bytes.size()))) return E_FAIL;
    if (!WriteRows(encoder.get(), image, width, height) || !FinishCompress(encoder.get()) || encoder->dest.failed)
        return E_FAIL;
    // Success is reported as 1, not S_OK.
    return 1;
}

HRESULT GearJGXSaver::Save(IGStream* out, IGBg* image) {
    if (!out || !image || !image->GetBitsConst()) return E_FAIL;
    const std::vector<GearTagInfo> tags = option_.Tags();
    if (tags.empty()) return E_FAIL;
    // JGX quality defaults to 30; a jgx tag without a quality reads as empty text, which Decimal
    // makes 0, and a jpeg tag's quality overrides both.
    int quality = 30;
    if (const GearTagInfo* jgx = LastTag(tags, "jgx")) {
        const char* q = jgx->GetAttribute("quality");
        quality = Decimal(q ? q : "");
    }
    const Settings s = JpegSettings(tags, quality);
    int width = 0, height = 0;
    image->GetWidthHeight(&width, &height);
    // The preview is half size, rounded down, so a picture with a side of 1 is refused.
    const int halfWidth = width / 2, halfHeight = height / 2;
    if (halfWidth < 1 || halfHeight < 1) return E_FAIL;

    ref_ptr<IGBg> preview;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, preview.ReceiveUnknown())) || !preview.Get() ||
        FAILED(preview->Create(halfWidth, halfHeight, false, false)))
        return E_FAIL;
    const SIZE half{halfWidth, halfHeight};
    preview->Blt(image, 0, 0, 255, nullptr, &half, nullptr, GEAR_BLT_SMOOTH);

    // The full picture is made before the file is begun, so a failure writes nothing.
    ref_ptr<GearMemStream> pgx(new GearMemStream());
    // The PGX saver reports success as 1; any other result stops before out is touched.
    if (GearPGXSaver().Save(pgx.Get(), image) != 1) return E_FAIL;
    std::vector<uint8_t> pgxBytes(pgx->GetSize());
    pgx->Seek(0);
    if (!pgxBytes.empty() && pgx->Read(pgxBytes.data(), uint32_t(pgxBytes.size())) != pgxBytes.size()) return E_FAIL;

    auto encoder = std::make_unique<Encoder>(out);
    const EncoderSettings settings{halfWidth, halfHeight, s.quality, s.baseline, s.method};
    if (!StartCompress(encoder.get(), &settings)) return E_FAIL;
    // The PGX bytes are cut into as many APP3 segments as needed, e.g. 150000 bytes become 65533 +
    // 65533 + 18934.
    for (size_t at = 0; at < pgxBytes.size(); at += kMaxSegment) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(kMaxSegment, pgxBytes.size() - at));
        if (!WriteMarker(encoder.get(), JPEG_APP0 + 3, pgxBytes.data() + at, piece)) return E_FAIL;
    }
    if (!WriteRows(encoder.get(), preview.Get(), halfWidth, halfHeight) || !FinishCompress(encoder.get()) ||
        encoder->dest.failed)
        return E_FAIL;
    return 1;
}
