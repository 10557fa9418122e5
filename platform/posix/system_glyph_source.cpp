// The system's glyphs: fontconfig finds the file of a family, FreeType renders it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/font_config.h"
#include "platform/glyph_source.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

// The faces game data names, and the families that stand for them here.
struct FaceAlias {
    const char* face;  // UTF-8
    const char* family;
};
// Open converts the requested face from CP932 to UTF-8, compares it with each face here and asks
// fontconfig for the matching family instead.
constexpr FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};

// Bitmaps well inside what the renderer takes (it refuses boxes beyond ±0x8000).
constexpr int kSafeExtent = 0x2000;

using Library = std::shared_ptr<std::remove_pointer_t<FT_Library>>;

// One opened FreeType face sized to a requested cell height. It turns Shift-JIS codes into
// monochrome bitmaps and synthesizes bold or italic when the file itself lacks them.
class FreeTypeFace final : public GlyphFace {
public:
    FreeTypeFace(Library library, FT_Face face, std::string family, const FontRequest& request)
        : library_(std::move(library)), face_(face), family_(std::move(family)) {
        // A height of 0 or less is taken as 1.
        const int height = std::max(request.height, 1);
        // The cell is the font's ascender and descender: for the IPA faces that is the em,
        // as it is for the faces the game was made with.
        long ascentUnits = face->ascender, cellUnits = face->ascender - face->descender;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // When ascender and descender give no positive cell, the OS/2 table's Windows ascent and
        // descent stand in.
        if (cellUnits <= 0 && os2) {
            ascentUnits = os2->usWinAscent;
            cellUnits = os2->usWinAscent + os2->usWinDescent;
        }
        if (os2 && cellUnits > 0) {
            // This scales font units to pixels with rounding: xAvgCharWidth 512, cell 1000 and
            // height 16 give (8192 + 500) / 1000 = 8.
            metrics_.aveCharWidth = static_cast<int>((os2->xAvgCharWidth * static_cast<long>(height) + cellUnits / 2) /
                                                     cellUnits);
            // In PANOSE, a proportion value of 9 marks a monospaced face.
            metrics_.fixedPitch = os2->panose[3] == 9;
        }
        // The last resort is the em itself, which also keeps every later division by cellUnits
        // away from zero.
        if (cellUnits <= 0) ascentUnits = cellUnits = face->units_per_EM;
        FT_Size_RequestRec size{};
        size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        // The em is sized in 26.6 units so that the whole cell, not the em, is height pixels. With
        // 1000 units per em, a cell of 1200 and height 16, this gives (1024000 + 600) / 1200 =
        // 853, about 13.3 pixels.
        size.height = (static_cast<FT_Long>(height) * 64 * face->units_per_EM + cellUnits / 2) / cellUnits;
        FT_Request_Size(face, &size);
        metrics_.height = height;
        // With ascender 880, cell 1000 and height 16, the ascent is (14080 + 500) / 1000 = 14, so
        // the descent is 2.
        metrics_.ascent = static_cast<int>((ascentUnits * height + cellUnits / 2) / cellUnits);
        metrics_.descent = height - metrics_.ascent;
        metrics_.maxCharWidth = static_cast<int>((face->size->metrics.max_advance + 32) >> 6);
        metrics_.fixedPitch = metrics_.fixedPitch || FT_IS_FIXED_WIDTH(face);
        // This falls back to half the widest advance when OS/2 gave no usable average.
        if (metrics_.aveCharWidth <= 0) metrics_.aveCharWidth = metrics_.maxCharWidth / 2;
        // Emboldening and slanting are applied only when the request asks for them and the face's
        // own style does not already provide them.
        bold_ = request.weight >= 700 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
        italic_ = request.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    }
    ~FreeTypeFace() override { FT_Done_Face(face_); }

    const FontMetrics& Metrics() const override { return metrics_; }
    const std::string& Family() const override { return family_; }

    // Returns false when the code has no Unicode mapping, the font has no glyph for it (index 0),
    // or loading or rendering fails.
    bool Glyph(uint16_t code, bool withBits, GlyphBitmap* out) override {
        char32_t c;
        if (!SjisCodeToUnicode(code, &c)) return false;
        FT_UInt index = FT_Get_Char_Index(face_, c);
        if (index == 0) return false;
        // Embedded bitmaps are skipped, so the slot always starts from the outline that
        // emboldening, slanting and the mono renderer work on.
        if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (bold_) FT_GlyphSlot_Embolden(slot);
        if (italic_) FT_GlyphSlot_Oblique(slot);
        // Loading an outline already sizes the bitmap its rendering would make; for the
        // metrics alone the rendering, the dearest step, is skipped. Not when the outline
        // was changed after loading, nor for a box at the edge of what can be rendered.
        const bool sized = !bold_ && !italic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE &&
                           std::abs(slot->bitmap_left) < kSafeExtent && std::abs(slot->bitmap_top) < kSafeExtent &&
                           slot->bitmap.width < unsigned(kSafeExtent) && slot->bitmap.rows < unsigned(kSafeExtent);
        // The glyph is rendered unless only metrics are wanted and the loaded outline already
        // gives them.
        if (!(sized && !withBits) && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The bits' storage is kept for the next glyph.
        std::vector<uint8_t> storage = std::move(out->bits);
        storage.clear();
        *out = GlyphBitmap{};
        out->bits = std::move(storage);
        // The 26.6 advance is rounded to whole pixels; for example, 1000 becomes (1000 + 32) >> 6
        // = 15.
        out->cellIncX = static_cast<int>((slot->advance.x + 32) >> 6);
        // A glyph without ink, such as a space, reports only its advance.
        if (bitmap.width == 0 || bitmap.rows == 0) return true;
        out->originX = slot->bitmap_left;
        out->originY = slot->bitmap_top;
        out->blackBoxX = static_cast<int>(bitmap.width);
        out->blackBoxY = static_cast<int>(bitmap.rows);
        if (!withBits) return true;
        const int rowBytes = GlyphBitmap::RowBytes(out->blackBoxX);
        const size_t used = (bitmap.width + 7) / 8;
        // Only the bytes the bitmap uses are copied per row; the rest of each row stays zero.
        out->bits.assign(static_cast<size_t>(rowBytes) * bitmap.rows, 0);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            // FreeType's pitch may differ from the row stride kept here, so rows are copied one at
            // a time.
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            std::memcpy(out->bits.data() + static_cast<size_t>(y) * rowBytes, row, used);
        }
        return true;
    }

private:
    // This holds the library so it outlives the face. Members are destroyed after the destructor
    // body, so FT_Done_Face runs first.
    Library library_;
    FT_Face face_;
    std::string family_;
    FontMetrics metrics_;
    bool bold_ = false;
    bool italic_ = false;
};

// Returns the first string value of the object, or an empty string when the pattern has none.
std::string PatternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

class SystemGlyphSource final : public GlyphSource {
public:
    SystemGlyphSource() : config_(SharedFontConfig()) {
        FT_Library library = nullptr;
        // If initialization fails, library_ stays empty, and Open and Families then return
        // nothing.
        if (FT_Init_FreeType(&library) == 0) library_ = Library(library, FT_Done_FreeType);
    }
    ~SystemGlyphSource() override {
        if (config_) FcConfigDestroy(config_);
    }

    std::unique_ptr<GlyphFace> Open(const FontRequest& request) override {
        if (!config_ || !library_) return nullptr;
        std::string family = Cp932ToUtf8(request.face);
        for (const FaceAlias& alias : kAliases)
            if (family == alias.face) family = alias.family;
        // Any other name goes to fontconfig, which falls back to a Japanese face.
        FcPattern* pattern = FcPatternCreate();
        // With no name, fontconfig matches on language and scalability alone.
        if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig's substitutions must run on the pattern before FcFontMatch.
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return nullptr;
        const std::string file = PatternString(match, FC_FILE);
        std::string matched = PatternString(match, FC_FAMILY);
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
        // The family fontconfig actually chose, back in CP932, becomes the face's Family().
        return OpenFile(file, index, Utf8ToCp932(matched), request);
    }

    std::vector<FontFamilyInfo> Families() override {
        std::vector<FontFamilyInfo> families;
        if (!config_ || !library_) return families;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(config_, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!set) return families;
        // emplace keeps the first file seen for a family; later files of the same family are
        // ignored.
        std::map<std::string, std::pair<std::string, int>> files;  // family → first file
        for (int i = 0; i < set->nfont; ++i) {
            const std::string family = PatternString(set->fonts[i], FC_FAMILY);
            int index = 0;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            if (!family.empty()) files.emplace(family, std::make_pair(PatternString(set->fonts[i], FC_FILE), index));
        }
        FcFontSetDestroy(set);
        FontRequest request;
        // Each family is opened at height 16 to read its pitch and widths.
        request.height = 16;
        for (const auto& [family, file] : files) {
            std::string name = Utf8ToCp932(family);
            std::unique_ptr<GlyphFace> face = OpenFile(file.first, file.second, name, request);
            // Files FreeType cannot open, or that are not scalable, are left out of the list.
            if (!face) continue;
            const FontMetrics& m = face->Metrics();
            families.push_back({name, m.fixedPitch, m.height, m.aveCharWidth, m.maxCharWidth});
        }
        // The map is ordered by UTF-8 bytes; the list is re-sorted by the CP932 names it reports.
        std::sort(families.begin(), families.end(),
                  [](const FontFamilyInfo& a, const FontFamilyInfo& b) { return a.name < b.name; });
        return families;
    }

private:
    std::unique_ptr<GlyphFace> OpenFile(const std::string& file, int index, std::string family,
                                        const FontRequest& request) {
        if (file.empty()) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), file.c_str(), index, &face) != 0) return nullptr;
        // Bitmap-only faces are rejected, because FreeTypeFace sizes and renders outlines only.
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        return std::make_unique<FreeTypeFace>(library_, face, std::move(family), request);
    }

    FcConfig* config_;
    Library library_;
};

}  // namespace

std::unique_ptr<GlyphSource> MakeSystemGlyphSource() { return std::make_unique<SystemGlyphSource>(); }

}  // namespace plat
