/*
 * Builds a layered standing-picture archive from a text description. MakeStxFile reads the
 * description file whole, parses it and passes the result to WriteStxArchive along with the
 * description's folder. WriteStxArchive fills an engine configuration tree from the description,
 * then turns every layer's picture into PGX bytes through LayerPgx before the archive is created,
 * so a bad picture stops the run before any entry is added. The archive is assembled in a memory
 * stream and only reaches disk in the final save, after every step has succeeded. FileReadStream
 * lets the picture loaders read a file piece by piece, and OpenRegular decides which paths may be
 * opened.
 */
#include "tools/stx_tool/stx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/i_cdb_node.h"
#include "engine/registry/new_instance.h"
#include "engine/stream/mem_stream.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sets *error only when a place for it was given, and always returns false, so callers can write
// "return Fail(...)" or "ok || Fail(...)".
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// The file open for reading, and its size, or why not. Only a regular file is read: a
// folder cannot be, and a FIFO or a device would wait or never end; the archive holds
// entries below 4 GiB.
bool OpenRegular(const std::filesystem::path& path, int* fd, uint32_t* size, std::string* why) {
    *fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, so fstat
    // below can reject it; errno here is from open.
    if (*fd < 0) return Fail(why, std::strerror(errno));
    struct stat st {};
    const bool regular = ::fstat(*fd, &st) == 0 && S_ISREG(st.st_mode);
    // The limit is inclusive: a 4294967295-byte file passes, while a 4294967296-byte file fails.
    if (regular && uint64_t(st.st_size) <= UINT32_MAX) {
        *size = uint32_t(st.st_size);
        return true;
    }
    ::close(*fd);
    *fd = -1;
    // If fstat itself failed, st is still zeroed, S_ISDIR is false and the message is "it is not a
    // regular file".
    if (!regular) return Fail(why, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    return Fail(why, "it is 4 GiB or larger");
}

// An open file as a stream that reads only where its reader asks, so a picture's header
// is looked at before anything more of the file is read.
class FileReadStream final : public GearUnknownImpl<IGStream> {
public:
    FileReadStream(int fd, uint32_t size) : fd_(fd), size_(size) {}
    // The stream owns the descriptor and closes it; OpenRegular hands one over only on success,
    // having closed it otherwise.
    ~FileReadStream() override { ::close(fd_); }
    FileReadStream(const FileReadStream&) = delete;
    FileReadStream& operator=(const FileReadStream&) = delete;

    // Reads from at_ with pread, never past size_ even if the file has grown since; EINTR is
    // retried, end of file or any other error stops the loop, and the count so far is returned.
    // With size_ 10, at_ 8 and length 5, only 2 bytes are asked for and returned.
    uint32_t Read(void* buffer, uint32_t length) override {
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t got = 0;
        while (got < length && at_ < size_) {
            const ssize_t n = ::pread(fd_, out + got, std::min(length - got, size_ - at_), off_t(at_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += uint32_t(n);
            at_ += uint32_t(n);
        }
        return got;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // The position is not checked: past size_, Read's loop does not run and it returns 0.
    int32_t Seek(uint32_t position) override {
        at_ = position;
        return int32_t(position);
    }
    uint32_t GetSize() override { return size_; }
    uint32_t Tell() override { return at_; }

private:
    int fd_;
    uint32_t size_;
    uint32_t at_ = 0;
};

// The whole file, or why not.
bool ReadFile(const std::filesystem::path& path, Bytes* out, std::string* why) {
    int fd = -1;
    uint32_t size = 0;
    if (!OpenRegular(path, &fd, &size, why)) return false;
    ref_ptr<IGStream> in(new FileReadStream(fd, size));
    out->resize(size);
    // Shrinking to what was actually read lets the next line catch a short read, such as a file
    // truncated after it was opened.
    if (size > 0) out->resize(in->Read(out->data(), size));
    return out->size() == size || Fail(why, "it could not be read whole");
}

Bytes BytesOf(IGStream* stream) {
    Bytes bytes(stream->GetSize());
    stream->Seek(0);
    if (!bytes.empty()) bytes.resize(stream->Read(bytes.data(), uint32_t(bytes.size())));
    return bytes;
}

// The layer's picture as PGX bytes: a PGX file as it is, a PNG file encoded anew.
bool LayerPgx(const StxLayerLine& layer, const std::filesystem::path& folder, Bytes* pgx, std::string* error) {
    const std::string where = "line " + std::to_string(layer.line) + ": ";
    std::string why;
    int fd = -1;
    uint32_t size = 0;
    if (!OpenRegular(folder / layer.file, &fd, &size, &why))
        return Fail(error, where + "cannot read " + layer.file + ": " + why);
    ref_ptr<IGStream> in(new FileReadStream(fd, size));
    ref_ptr<IGBgLoader> pgxLoader = GearNewInstance<IGBgLoader>(CLSID_GearPGXLoader);
    ref_ptr<IGBgLoader> pngLoader = GearNewInstance<IGBgLoader>(CLSID_GearPNGLoader);
    IGBgLoader* loader = nullptr;
    // PGX is tried first, and the chosen loader decides below whether the file is copied as it is
    // or re-encoded.
    if (pgxLoader && SUCCEEDED(pgxLoader->CanLoad(in.Get()))) loader = pgxLoader.Get();
    else if (pngLoader && SUCCEEDED(pngLoader->CanLoad(in.Get()))) loader = pngLoader.Get();
    if (!loader) return Fail(error, where + layer.file + " is neither PNG nor PGX");
    // The header's size is checked before the picture is read.
    GearBgLoadInfo info;
    if (FAILED(loader->GetInfo(in.Get(), &info))) return Fail(error, where + layer.file + " cannot be decoded");
    // Only the header is needed for this, so a picture of the wrong size is never decoded. A
    // 100x200 file for a rectangle 100 wide and 150 high fails with "is 100x200 but the layer's
    // rectangle is 100x150".
    if (info.width != layer.rect.Width() || info.height != layer.rect.Height())
        return Fail(error, where + layer.file + " is " + std::to_string(info.width) + "x" +
                               std::to_string(info.height) + " but the layer's rectangle is " +
                               std::to_string(layer.rect.Width()) + "x" + std::to_string(layer.rect.Height()));
    ref_ptr<IGBg> picture;
    // A success code that leaves the picture null still counts as failure.
    if (FAILED(loader->Load(in.Get(), reinterpret_cast<IGBg**>(picture.Receive()), false)) || !picture)
        return Fail(error, where + layer.file + " cannot be decoded");
    if (loader == pgxLoader.Get()) {
        // Checked whole: the file goes in as it is.
        pgx->resize(size);
        // The loaders have moved the position, so the whole file is read again from the start as
        // raw bytes.
        in->Seek(0);
        if (size > 0 && in->Read(pgx->data(), size) != size)
            return Fail(error, where + "cannot read " + layer.file + ": it could not be read whole");
        return true;
    }
    ref_ptr<IGBgSaver> saver = GearNewInstance<IGBgSaver>(CLSID_GearPGXSaver);
    ref_ptr<IGStream> out(new GearMemStream());
    // Only a return of exactly 1 from Save counts as success.
    if (!saver || saver->Save(out.Get(), picture.Get()) != 1) return Fail(error, where + "cannot encode " + layer.file);
    *pgx = BytesOf(out.Get());
    return true;
}

void SetRect(IGCDBNode* tree, const std::string& path, const StxRect& rect) {
    IGCDBDataLongArray* a = tree->CreateLongArray(path.c_str());
    for (int i = 0; i < 4; ++i) a->SetValue(rect.v[size_t(i)], i);
}

// Used both for the tree's filename value and the archive entry's name, so the two always agree:
// layer "arm" gives "arm.pgx".
std::string EntryName(const std::string& layer) { return layer + ".pgx"; }

// Canvas goes to StxInfo/rect, each layer under LayerInfo/NAME/0/, each cloth to
// StxInfo/base/B/cloth/NAME. Face 2 on base 1 with layers "eye" and "mouth" gives StxInfo/face/2 =
// 1 and StxInfo/base/1/face/2 = ["eye", "mouth"].
bool FillTree(const StxDescription& d, IGCDBNode* tree) {
    if (!tree->CreateNode("StxInfo")) return false;
    // The description is taken as checked: the canvas is dereferenced without a test.
    SetRect(tree, "StxInfo/rect", *d.canvas);
    if (d.set) SetRect(tree, "LayerInfo/%set/0/rect", *d.set);
    for (const StxLayerLine& l : d.layers) {
        const std::string node = "LayerInfo/" + l.name + "/0/";
        tree->CreateString((node + "filename").c_str())->SetValue(EntryName(l.name).c_str());
        SetRect(tree, node + "rect", l.rect);
        if (l.option) tree->CreateString((node + "option").c_str())->SetValue(l.option->c_str());
    }
    for (const StxClothLine& c : d.cloths) {
        const std::string path = "StxInfo/base/" + std::to_string(c.base) + "/cloth/" + c.name;
        tree->CreateStringArray(path.c_str())->SetValue(c.layer.c_str(), 0);
    }
    for (const StxFaceLine& f : d.faces) {
        tree->CreateLong(("StxInfo/face/" + std::to_string(f.face)).c_str())->SetValue(f.base);
        const std::string path = "StxInfo/base/" + std::to_string(f.base) + "/face/" + std::to_string(f.face);
        IGCDBDataStringArray* a = tree->CreateStringArray(path.c_str());
        for (size_t i = 0; i < f.layers.size(); ++i) a->SetValue(f.layers[i].c_str(), int32_t(i));
    }
    return true;
}

}  // namespace

bool WriteStxArchive(const StxDescription& description, const std::string& folder, IGStream* out, std::string* error) {
    ref_ptr<IGCDBNode> tree = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    ref_ptr<IGArchive> archive = GearNewInstance<IGArchive>(CLSID_GearArchive2);
    if (!tree || !archive) return Fail(error, "the engine's tree or archive cannot be made");
    if (!FillTree(description, tree.Get())) return Fail(error, "cannot build the description tree");
    // Every picture is checked before anything is written.
    std::vector<Bytes> pictures;
    // Pictures are kept in layer order, so pictures[i] below belongs to description.layers[i].
    for (const StxLayerLine& l : description.layers) {
        pictures.emplace_back();
        if (!LayerPgx(l, folder, &pictures.back(), error)) return false;
    }
    ref_ptr<IGStream> info(new GearMemStream());
    // Any result of zero or less from Save is taken as failure.
    if (tree->Save(info.Get()) <= 0) return Fail(error, "cannot store the description tree");
    const Bytes infoBytes = BytesOf(info.Get());
    // The "info" entry comes first, then the pictures in layer order; once a step fails the later
    // ones are skipped, and Finish runs only if every entry was added.
    bool ok = SUCCEEDED(archive->Create(out)) &&
              SUCCEEDED(archive->AddData("info", infoBytes.data(), uint32_t(infoBytes.size())));
    for (size_t i = 0; ok && i < pictures.size(); ++i)
        ok = SUCCEEDED(archive->AddData(EntryName(description.layers[i].name).c_str(), pictures[i].data(),
                                        uint32_t(pictures[i].size())));
    ok = ok && SUCCEEDED(archive->Finish());
    return ok || Fail(error, "cannot write the archive");
}

bool MakeStxFile(const std::string& descriptionPath, const std::string& outPath, std::string* error) {
    Bytes text;
    std::string why;
    if (!ReadFile(descriptionPath, &text, &why)) return Fail(error, "cannot read " + descriptionPath + ": " + why);
    StxDescription description;
    std::string reason;
    if (!ParseStxDescription(std::string(text.begin(), text.end()), &description, &reason))
        return Fail(error, descriptionPath + ": " + reason);
    ref_ptr<IGStream> archive(new GearMemStream());
    // Pictures are found relative to the description file; for a bare name such as "a.txt" the
    // folder is empty and they resolve against the current directory.
    const std::filesystem::path folder = std::filesystem::path(descriptionPath).parent_path();
    if (!WriteStxArchive(description, folder.string(), archive.Get(), &reason))
        return Fail(error, descriptionPath + ": " + reason);
    const Bytes bytes = BytesOf(archive.Get());
    // Nothing has touched the disk before this point, so every earlier failure leaves outPath as
    // it was.
    if (!plat::SaveFileAtomicallyAt(outPath, bytes.data(), bytes.size())) return Fail(error, "cannot write " + outPath);
    return true;
}
