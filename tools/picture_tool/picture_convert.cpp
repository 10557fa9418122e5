/*
 * Converts between PNG files and the engine's picture formats through engine objects made with
 * GearNewInstance. Input files are read whole into memory streams for the PGX loader or the alpha
 * map. Encoders write into a memory stream that WriteFile copies to disk. Going to PGX, the PNG's
 * pixels are copied into a picture, named raw blocks and an "info" tree are attached, and the PGX
 * saver encodes it. The reverse path loads a PGX or AMAP and writes a PNG. Each failure returns
 * false, with a message set through Fail.
 */
#include "tools/picture_tool/picture_convert.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/codec/alpha_map.h"
#include "engine/codec/info_section.h"
#include "engine/codec/pgx_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/new_instance.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"
#include "tools/picture_tool/png_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// An empty file reads as success with no bytes; failure means it could not be opened or a read
// went bad.
bool ReadFile(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, IGStream* stream) {
    // Copies the stream from its start, whatever its position, and fails if fewer bytes than its
    // size come back.
    Bytes bytes(stream->GetSize());
    stream->Seek(0);
    if (!bytes.empty() && stream->Read(bytes.data(), uint32_t(bytes.size())) != bytes.size()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return bool(out.flush());
}

ref_ptr<IGBg> PictureFromPng(const std::string& path, PgxOptions::Alpha alpha, std::string* error) {
    PngPicture png;
    if (!ReadPng(path, &png, error)) return {};
    // FromPng follows the PNG's own alpha; On and Off force it either way.
    const bool hasAlpha = alpha == PgxOptions::Alpha::FromPng ? png.alpha : alpha == PgxOptions::Alpha::On;
    ref_ptr<IGBg> image = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!image.Get() || FAILED(image->Create(png.width, png.height, hasAlpha, false))) {
        Fail(error, "cannot make a picture of that size");
        return {};
    }
    std::memcpy(image->GetBits(), png.pixels.data(), png.pixels.size());
    return image;
}

ref_ptr<IGStream> StreamOf(const Bytes& bytes) {
    ref_ptr<IGStream> s(new GearMemStream());
    if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
    // Rewound so a loader reads from the first byte.
    s->Seek(0);
    return s;
}

bool AddInfoTree(IGBg* image, const PgxOptions& options, std::string* error) {
    if (options.info.empty()) return true;
    ref_ptr<IGCDBNode> tree = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    if (!tree.Get()) return Fail(error, "no configuration tree");
    for (const auto& [path, value] : options.info) {
        const std::string sjisPath = plat::Utf8ToCp932(path);
        int32_t number = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // A value becomes a number only when all of it parses as a signed 32-bit decimal: "12" and
        // "-3" do, but "+3", "12px", "" and out-of-range values are stored as strings. Paths and
        // strings go to CP932.
        if (ec == std::errc() && end == value.data() + value.size() && !value.empty())
            tree->CreateLong(sjisPath.c_str())->SetValue(number);
        else
            tree->CreateString(sjisPath.c_str())->SetValue(plat::Utf8ToCp932(value).c_str());
    }
    IGBuffer* bytes = nullptr;
    if (tree->SaveToBuffer(&bytes) <= 0 || !bytes) return Fail(error, "cannot store the info tree");
    image->AddInfoBuffer("info", bytes);
    bytes->Release();
    return true;
}

bool SaveWith(const GUID& saverClass, IGBg* image, const std::string& path, std::string* error) {
    ref_ptr<IGBgSaver> saver = GearNewInstance<IGBgSaver>(saverClass);
    ref_ptr<IGStream> out(new GearMemStream());
    // The saver must report exactly 1; anything else, as well as a missing saver, counts as an
    // encoding failure.
    if (!saver.Get() || saver->Save(out.Get(), image) != 1) return Fail(error, "cannot encode the picture");
    // A failed write goes through Fail, which sets the message and yields false.
    return WriteFile(path, out.Get()) || Fail(error, "cannot write " + path);
}

}  // namespace

bool PngToPgx(const std::string& png, const std::string& pgx, const PgxOptions& options, std::string* error) {
    ref_ptr<IGBg> image = PictureFromPng(png, options.alpha, error);
    if (!image.Get()) return false;
    // Blocks are added in option order before the info tree; an unreadable block file stops
    // everything before the output is written.
    for (const auto& [name, file] : options.blocks) {
        Bytes data;
        if (!ReadFile(file, &data)) return Fail(error, "cannot read " + file);
        ref_ptr<IGBuffer> buffer = GearMakeBuffer(data.data(), uint32_t(data.size()));
        image->AddInfoBuffer(plat::Utf8ToCp932(name).c_str(), buffer.Get());
    }
    if (!AddInfoTree(image.Get(), options, error)) return false;
    return SaveWith(CLSID_GearPGXSaver, image.Get(), pgx, error);
}

bool SavePicture(const PngPicture& picture, IGCDBNode* info, const std::string& path, std::string* error) {
    // The ending is the last four characters compared exactly, so ".PNG" is refused, and so is any
    // name shorter than four characters.
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    if (ext == ".png") return WritePng(path, picture, error);
    if (ext != ".pgx" && ext != ".jpg") return Fail(error, path + ": the name must end in .pgx, .png or .jpg");
    ref_ptr<IGBg> image = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!image.Get() || FAILED(image->Create(picture.width, picture.height, picture.alpha, false)))
        return Fail(error, "cannot make a picture of that size");
    std::memcpy(image->GetBits(), picture.pixels.data(), picture.pixels.size());
    // The info tree is stored only in PGX output; for JPEG it is ignored.
    if (info && ext == ".pgx") {
        IGBuffer* bytes = nullptr;
        if (info->SaveToBuffer(&bytes) <= 0 || !bytes) return Fail(error, "cannot store the info tree");
        image->AddInfoBuffer("info", bytes);
        bytes->Release();
    }
    return SaveWith(ext == ".pgx" ? CLSID_GearPGXSaver : CLSID_GearJPEGSaver, image.Get(), path, error);
}

bool PngToAmap(const std::string& png, const std::string& amap, std::string* error) {
    ref_ptr<IGBg> image = PictureFromPng(png, PgxOptions::Alpha::FromPng, error);
    if (!image.Get()) return false;
    ref_ptr<IGAlphaMap> map = GearNewInstance<IGAlphaMap>(CLSID_GearAlphaMap);
    ref_ptr<IGStream> out(new GearMemStream());
    if (!map.Get() || FAILED(map->CreateFromBg(image.Get())) || FAILED(map->Save(out.Get())))
        return Fail(error, "cannot make the alpha map (sides up to 65535)");
    return WriteFile(amap, out.Get()) || Fail(error, "cannot write " + amap);
}

bool PictureToPng(const std::string& in, const std::string& png, std::string* error) {
    Bytes bytes;
    if (!ReadFile(in, &bytes)) return Fail(error, "cannot read " + in);
    ref_ptr<IGStream> stream = StreamOf(bytes);
    ref_ptr<IGBgLoader> loader = GearNewInstance<IGBgLoader>(CLSID_GearPGXLoader);
    // PGX is tried first; if the loader does not accept the stream, the same stream goes to the
    // alpha map.
    if (loader.Get() && SUCCEEDED(loader->CanLoad(stream.Get()))) {
        IGBg* raw = nullptr;
        if (FAILED(loader->Load(stream.Get(), &raw, false))) return Fail(error, in + ": damaged PGX file");
        ref_ptr<IGBg> image(raw);
        raw->Release();
        PngPicture picture;
        image->GetWidthHeight(&picture.width, &picture.height);
        picture.alpha = image->HasAlpha();
        const uint8_t* p = reinterpret_cast<const uint8_t*>(image->GetBitsConst());
        // Four bytes per pixel, so width × height × 4 bytes in all.
        picture.pixels.assign(p, p + size_t(picture.width) * size_t(picture.height) * 4);
        return WritePng(png, picture, error);
    }
    ref_ptr<IGAlphaMap> map = GearNewInstance<IGAlphaMap>(CLSID_GearAlphaMap);
    if (map.Get() && map->CanLoad(stream.Get())) {
        if (FAILED(map->Load(stream.Get()))) return Fail(error, in + ": damaged AMAP file");
        // An alpha map comes out as a grey PNG of its own size.
        return WriteGreyPng(png, map->GetSize()->cx, map->GetSize()->cy, map->GetBits(), error);
    }
    return Fail(error, in + ": neither PGX nor AMAP");
}

bool DescribePicture(const std::string& in, std::ostream& out, std::string* error) {
    Bytes bytes;
    if (!ReadFile(in, &bytes)) return Fail(error, "cannot read " + in);
    ref_ptr<IGStream> stream = StreamOf(bytes);
    ref_ptr<IGAlphaMap> map = GearNewInstance<IGAlphaMap>(CLSID_GearAlphaMap);
    if (map.Get() && map->CanLoad(stream.Get())) {
        if (FAILED(map->Load(stream.Get()))) return Fail(error, in + ": damaged AMAP file");
        // The packed size shown is the file size less 20 bytes.
        out << "AMAP " << map->GetSize()->cx << " x " << map->GetSize()->cy << ", " << bytes.size() - 20
            << " packed bytes\n";
        return true;
    }
    if (bytes.size() < GearPGXHeader::kSize || !GearPGXHeader::HasMagic(bytes.data()))
        return Fail(error, in + ": neither PGX nor AMAP");
    // The header is parsed from the raw bytes before loading, so a file with a damaged body still
    // prints its header line before failing.
    const GearPGXHeader h = GearPGXHeader::Parse(bytes.data());
    out << "PGX " << h.width << " x " << h.height << ", flags 0x" << std::hex << h.flags << std::dec
        << ((h.flags & GearPGXHeader::kAlpha) ? " (alpha)" : "") << ", " << h.packedSize << " packed bytes\n";
    ref_ptr<IGBgLoader> loader = GearNewInstance<IGBgLoader>(CLSID_GearPGXLoader);
    IGBg* raw = nullptr;
    if (!loader.Get() || FAILED(loader->Load(stream.Get(), &raw, false))) return Fail(error, in + ": damaged PGX file");
    ref_ptr<IGBg> image(raw);
    raw->Release();
    // Every block is listed with its CP932 name converted to UTF-8; the "info" block is also
    // dumped as text when the picture has a tree.
    for (const GearInfoBlock& block : GearInfoBlocksOf(image.Get())) {
        out << "block \"" << plat::Cp932ToUtf8(block.name) << "\": " << block.data.Peek()->GetSize() << " bytes\n";
        if (block.name == "info" && image->GetInfo()) {
            ref_ptr<GearMemStream> text(new GearMemStream());
            image->GetInfo()->Dump(text.Get(), 1);
            std::string dump(text->GetSize(), '\0');
            text->Seek(0);
            text->Read(dump.data(), uint32_t(dump.size()));
            out << plat::Cp932ToUtf8(dump);
        }
    }
    return true;
}
