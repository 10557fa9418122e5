/*
 * Decodes PNG streams into engine pictures through the PNG library, keeping the library calls that
 * read or transform data inside small setjmp-guarded helpers. Each public entry first runs
 * ChunksInside over the raw chunk layout. A heap-held Reader then drives ReadInfo for the size and
 * colour type. Load goes on through Decode, which makes the picture, copies the text chunks into
 * its information blocks, sets the output format with SetTransforms and reads rows straight into
 * the picture's lines with ReadImage. The stream position is taken before reading and put back
 * afterwards, whatever the outcome.
 */
#include "engine/codec/png_loader.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "engine/codec/info_section.h"
#include "engine/codec/pgx_codec.h"
#include "engine/registry/interface_mng.h"

// The library reports errors through our handler, which jumps back into the small
// guarded functions below; their frames hold nothing with a destructor.

namespace {

// Cap on how much the library may allocate for one chunk's data: 8,000,000 bytes.
constexpr png_alloc_size_t kMaxChunk = 8 * 1000 * 1000;

// Every library error arrives here and jumps back to the setjmp of whichever guarded helper is
// running, which then returns false; warnings are dropped.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Feeds the library from the engine stream. A request over 32 bits, or a read that returns fewer
// bytes, raises a library error, so a truncated file fails inside the guarded helper.
void ReadData(png_structp png, png_bytep data, size_t length) {
    IGStream* in = static_cast<IGStream*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || in->Read(data, static_cast<uint32_t>(length)) != length) png_error(png, "short read");
}

// Owns one read struct and its info struct. ReadInfo fills the fields and the later steps use
// them. Copying is deleted so that the library structs are destroyed exactly once.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool transparency = false;

    Reader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~Reader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // Both library structs must exist before any other step touches them.
    bool Made() const { return png && info; }
};

// keepUnknown lets Decode ask the library to keep unknown chunks that are marked safe to copy; the
// peek leaves it off. Returns false on any library error, or when width times height exceeds
// kMaxPixels: 8192 by 8192 is exactly 2^26 and passes, while 8193 by 8192 does not.
bool ReadInfo(Reader* r, IGStream* in, bool keepUnknown) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_read_fn(r->png, in, ReadData);
    // The library refuses sides beyond kMaxSide while it reads the header.
    png_set_user_limits(r->png, GearPGXHeader::kMaxSide, GearPGXHeader::kMaxSide);
    // A damaged chunk length must not ask for gigabytes before the short read is seen.
    png_set_chunk_malloc_max(r->png, kMaxChunk);
    if (keepUnknown) png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    png_read_info(r->png, r->info);
    int interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->bitDepth, &r->colorType, &interlace, &compression,
                 &filter);
    // A transparency chunk counts as alpha even when the colour type has no alpha channel.
    r->transparency = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    return uint64_t(r->width) * r->height <= GearPGXHeader::kMaxPixels;
}

// Every picture to 8-bit blue, green, red and a fourth byte: its alpha, else filler.
bool SetTransforms(Reader* r, png_uint_32 filler) {
    // The steps are: palette to RGB, low-depth grey up to 8 bits, transparency to alpha, 16 bits
    // down to 8, grey to RGB, then a filler byte when no alpha came out. The final row-size check
    // confirms that each pixel ended as 4 bytes; for example, width 100 must give 400 bytes.
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_bgr(r->png);
    if (r->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
    if (r->colorType == PNG_COLOR_TYPE_GRAY && r->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
    if (r->transparency) png_set_tRNS_to_alpha(r->png);
    if (r->bitDepth == 16) png_set_strip_16(r->png);
    if (!(r->colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r->png);
    if (!(r->colorType & PNG_COLOR_MASK_ALPHA) && !r->transparency) png_set_filler(r->png, filler, PNG_FILLER_AFTER);
    // With interlaced files, png_read_image needs every row at once, which is how ReadImage hands
    // them over.
    png_set_interlace_handling(r->png);
    // Applies the transforms to the info, so that the row size checked below is the output
    // format's.
    png_read_update_info(r->png, r->info);
    return png_get_rowbytes(r->png, r->info) == size_t(r->width) * 4;
}

// rows must hold one pointer per image row, each with room for width * 4 bytes. png_read_end goes
// on through the chunks after the image data, so a damaged tail also fails.
bool ReadImage(Reader* r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_image(r->png, rows);
    png_read_end(r->png, nullptr);
    return true;
}

// The signature, then chunks that all lie inside the stream up to the end chunk: the
// library would allocate a chunk's whole length before finding the bytes missing.
bool ChunksInside(IGStream* in) {
    // Each chunk takes 12 bytes besides its data: length, type and CRC. For example, a 13-byte
    // chunk at offset 8 must end by 8 + 12 + 13 = 33 inside the stream. Reaching the end chunk
    // stops the walk; running out of stream before it fails.
    const uint32_t start = in->Tell();
    png_byte bytes[8];
    bool sound = in->Read(bytes, 8) == 8 && png_sig_cmp(bytes, 0, 8) == 0;
    const uint64_t size = in->GetSize();
    uint64_t at = uint64_t(start) + 8;
    while (sound) {
        in->Seek(static_cast<uint32_t>(at));
        // With fewer than 12 bytes left, a chunk cannot even have its frame.
        if (at + 12 > size || in->Read(bytes, 8) != 8) {
            sound = false;
            break;
        }
        const uint32_t length = png_get_uint_32(bytes);
        // Lengths above 2^31 - 1 are invalid in PNG. An end chunk that overruns still fails,
        // because sound is already false when the loop breaks.
        if (length > PNG_UINT_31_MAX || at + 12 + length > size) sound = false;
        if (std::memcmp(bytes + 4, "IEND", 4) == 0) break;
        at += 12 + uint64_t(length);
    }
    // Put back for both results, so the caller reads from the same start again.
    in->Seek(start);
    return sound;
}

// The header at the stream's position, which is put back.
bool PeekPngHeader(IGStream* in, GearBgLoadInfo* out) {
    // ChunksInside runs first, so ReadInfo never meets a chunk that lies past the stream's end.
    if (!in || !ChunksInside(in)) return false;
    const uint32_t start = in->Tell();
    bool ok;
    {
        auto r = std::make_unique<Reader>();
        ok = r->Made() && ReadInfo(r.get(), in, false);
        if (ok && out) {
            out->width = static_cast<int32_t>(r->width);
            out->height = static_cast<int32_t>(r->height);
            // The option tag is not applied here, so GetInfo can report a different alpha from the
            // picture that Load makes.
            out->alpha = (r->colorType & PNG_COLOR_MASK_ALPHA) || r->transparency;
        }
    }
    in->Seek(start);
    return ok;
}

// On any failure *out is left untouched and E_FAIL is returned; a picture made so far is dropped
// along with image.
HRESULT Decode(Reader* r, IGStream* in, const GearCodecOption& option, bool dibSection, IGBg** out) {
    if (!r->Made() || !ReadInfo(r, in, true)) return E_FAIL;
    bool alpha = (r->colorType & PNG_COLOR_MASK_ALPHA) || r->transparency;
    const GearTagInfo* tag = nullptr;
    const std::vector<GearTagInfo> tags = option.Tags();
    // Of several png tags, the last one wins. Alpha values other than enable or disable leave the
    // file's own answer in place.
    for (const GearTagInfo& t : tags)
        if (t.name == "png") tag = &t;
    if (const char* value = tag ? tag->GetAttribute("alpha") : nullptr) {
        if (std::strcmp(value, "enable") == 0) alpha = true;
        if (std::strcmp(value, "disable") == 0) alpha = false;
    }

    ref_ptr<IGBg> image;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, image.ReceiveUnknown())) || !image.Get() ||
        FAILED(image->Create(static_cast<int>(r->width), static_cast<int>(r->height), alpha, dibSection)))
        return E_FAIL;

    // The information blocks are cleared, then each text chunk is added as key and text, from the
    // last chunk to the first. A text length of zero falls back to the text's own terminator, and
    // a null text gives an empty block.
    image->ClearInfoBuffers();
    png_textp text = nullptr;
    int count = 0;
    png_get_text(r->png, r->info, &text, &count);
    for (int i = count - 1; i >= 0; --i) {
        const size_t length = text[i].text_length ? text[i].text_length : (text[i].text ? std::strlen(text[i].text) : 0);
        ref_ptr<IGBuffer> data = GearMakeBuffer(text[i].text, static_cast<uint32_t>(length));
        image->AddInfoBuffer(text[i].key, data.Get());
    }

    // A grey picture has no alpha of its own: its fourth byte says whether the picture
    // was made to carry alpha; colour ones get zero.
    const bool grey = !(r->colorType & PNG_COLOR_MASK_COLOR);
    if (!SetTransforms(r, grey && alpha ? 0xFF : 0)) return E_FAIL;
    uint32_t* const* lines = image->GetLineTable();
    std::vector<png_bytep> rows(r->height);
    // The rows point straight into the picture's lines, so the library writes the pixels in place.
    // The picture was made with the file's width and height, which matches the rows.
    for (png_uint_32 y = 0; y < r->height; ++y) rows[y] = reinterpret_cast<png_bytep>(lines[y]);
    if (!ReadImage(r, rows.data())) return E_FAIL;

    // The caller receives a reference of its own, taken before image goes out of scope.
    IGBg* result = image.Get();
    result->AddRef();
    *out = result;
    return S_OK;
}

}  // namespace

// Only the chunk layout and the header are checked; the image data is not decoded.
HRESULT GearPNGLoader::CanLoad(IGStream* in) { return PeekPngHeader(in, nullptr) ? S_OK : E_FAIL; }

HRESULT GearPNGLoader::GetInfo(IGStream* in, GearBgLoadInfo* out) {
    return out && PeekPngHeader(in, out) ? S_OK : E_FAIL;
}

// A failed chunk walk leaves the position unchanged, because ChunksInside restores it.
HRESULT GearPNGLoader::Load(IGStream* in, IGBg** out, bool dibSection) {
    if (!in || !out || !ChunksInside(in)) return E_FAIL;
    const uint32_t start = in->Tell();
    HRESULT hr;
    {
        auto reader = std::make_unique<Reader>();
        hr = Decode(reader.get(), in, option_, dibSection, out);
    }
    in->Seek(start);
    return hr;
}
