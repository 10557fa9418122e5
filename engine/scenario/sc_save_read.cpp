// Reading saved games, the search of the save folder, and the game chosen for loading.
// Every length a file states is checked against the bytes the stream has left before
// anything is allocated, so a damaged or cut file is refused, never followed.
#include <cstring>
#include <memory>

#include "engine/archive/i_secure_mng.h"
#include "engine/base/buffer.h"
#include "engine/base/format_string.h"
#include "engine/codec/bg_codec.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "platform/file_system.h"
#include "platform/sjis_text.h"

namespace {

uint32_t Remaining(IGStream* in) {
    // Returns 0 when the position is at or past the end, so a seek beyond the end never becomes a
    // huge unsigned count.
    const uint32_t size = in->GetSize();
    const uint32_t at = in->Tell();
    return size > at ? size - at : 0;
}

// Reads exactly length bytes into a new buffer; empty when the stream holds fewer.
ref_ptr<IGBuffer> ReadBlock(IGStream* in, uint32_t length) {
    // The length is checked against the bytes left before allocating, so a forged length costs no
    // memory. A zero length also gives empty, which callers read as "no block".
    if (length == 0 || length > Remaining(in)) return {};
    ref_ptr<IGBuffer> buffer(new GearBuffer());
    buffer->Alloc(length);
    if (in->Read(buffer->GetData(), length) != length) return {};
    return buffer;
}

bool ReadU32(IGStream* in, uint32_t* value) {
    uint8_t bytes[4];
    // Fails without reading when fewer than four bytes remain.
    if (Remaining(in) < 4 || in->Read(bytes, 4) != 4) return false;
    *value = ScGetU32(bytes);
    return true;
}

// The most bytes an LZSS stream can unpack to: a flag byte and eight two-byte matches
// of 18 bytes each give 144 bytes from 17.
uint64_t MostUnpacked(uint32_t packed) { return uint64_t{packed} * 9 + 18; }
// And the most it packs to: all literals, a flag byte for every eight.
uint64_t MostPacked(uint32_t unpacked) { return uint64_t{unpacked} / 8 * 9 + 9; }

// Lengths a save could have been written with, checked before a block is read.
bool SizesHeld(const ScSaveHeader& header) {
    // Worked example: a dataSize of 1000 allows packedSize up to 1000 / 8 × 9 + 9 = 1134. A
    // packedSize of 100 allows dataSize up to 100 × 9 + 18 = 918. Zero data or packed sizes are
    // refused, while an infoSize of 0 is allowed.
    return header.infoSize <= ScSaveHeader::kBlockMax && header.dataSize != 0 &&
           header.dataSize <= ScSaveHeader::kBlockMax && header.packedSize != 0 &&
           header.packedSize <= MostPacked(header.dataSize) && header.dataSize <= MostUnpacked(header.packedSize);
}

bool HasThumbnail(const ScSaveHeader& header) {
    // A picture counts only when the header also states an information block.
    return header.infoSize != 0 && header.thumbnailWidth != 0 && header.thumbnailHeight != 0;
}

template <class T>
void HandOut(ref_ptr<T>& held, T** out) {
    // The held pointer keeps its own reference, so the caller's copy gets an AddRef of its own.
    // Null stays null, and a null out does nothing.
    if (!out) return;
    *out = held.Get();
    if (*out) (*out)->AddRef();
}

}  // namespace

// Checks in order: enough bytes, the magic, the application's "app/name" against the name field,
// then the checksum recomputed over bytes 0 to 531. Any mismatch returns E_FAIL and leaves out
// untouched. On success the stream stands at the start of the information block, 620 bytes in.
HRESULT ScSaves::ReadSaveHeader(IGStream* in, ScSaveHeader* out) {
    uint8_t bytes[ScSaveHeader::kSize];
    if (!in || Remaining(in) < ScSaveHeader::kSize || in->Read(bytes, ScSaveHeader::kSize) != ScSaveHeader::kSize)
        return E_FAIL;
    if (std::strncmp(reinterpret_cast<const char*>(bytes), ScSaveHeader::kMagic, ScSaveHeader::kMagicSize) != 0)
        return E_FAIL;
    const std::string name = ScSettingText(system_.Peek(), "app/name");
    // strncmp stops at the first zero or after 256 bytes, so the whole name must match and a save
    // made by another application is refused here.
    if (std::strncmp(reinterpret_cast<const char*>(bytes + 20), name.c_str(), ScSaveHeader::kTextSize) != 0)
        return E_FAIL;
    const ScSaveHeader header = ScSaveHeader::Parse(bytes);
    if (ScSaveHeader::Checksum(bytes) != header.checksum) return E_FAIL;
    if (out) *out = header;
    return S_OK;
}

ref_ptr<IGCDBNode> ScSaves::ReadInfoBlock(IGStream* in, const ScSaveHeader& header, bool skip) {
    if (skip) {
        // A block running past the end leaves the stream at its end, where the next read fails.
        in->Seek(in->Tell() + std::min(header.infoSize, Remaining(in)));
        return {};
    }
    // An infoSize of 0 gives no tree. ReadSaveInfo treats that as a save without information, not
    // as an error.
    ref_ptr<IGBuffer> bytes = ReadBlock(in, header.infoSize);
    if (!bytes.Get()) return {};
    ref_ptr<IGCDBNode> tree = ScNewTree();
    // LoadFromBuffer returning 0 is taken as failure.
    if (tree->LoadFromBuffer(bytes.Get()) == 0) return {};
    return tree;
}

// sound reports whether the stream could be followed past the thumbnail, whatever picture comes
// back. It is false only when the length word is cut or over kBlockMax, or the picture bytes run
// past the end.
ref_ptr<IGBg> ScSaves::ReadThumbnailBlock(IGStream* in, const ScSaveHeader& header, bool skip, bool* sound) {
    if (sound) *sound = false;
    uint32_t length = 0;
    if (skip) {
        // The length is checked before seeking, so a cut file reports false instead of seeking
        // past its end.
        if (!ReadU32(in, &length) || length > ScSaveHeader::kBlockMax || length > Remaining(in)) return {};
        in->Seek(in->Tell() + length);
        if (sound) *sound = true;
        return {};
    }
    if (!HasThumbnail(header)) {
        if (sound) *sound = true;
        return {};
    }
    if (!ReadU32(in, &length) || length > ScSaveHeader::kBlockMax || length > Remaining(in)) return {};
    // A length word of 0 is how a save without a picture is written.
    if (length == 0) {
        if (sound) *sound = true;
        return {};
    }
    ref_ptr<IGBuffer> bytes = ReadBlock(in, length);
    if (!bytes.Get()) return {};
    // The file is whole from here on: a picture that cannot be shown leaves the save
    // listed without one.
    if (sound) *sound = true;
    ref_ptr<IGBgLoader> loader;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearJPEGLoader, loader.ReceiveUnknown())) || !loader.Get())
        return {};
    ref_ptr<GearMemStream> picture(new GearMemStream());
    // The bytes are copied into a rewound memory stream, which the loader reads from the start.
    picture->Write(bytes->GetData(), length);
    picture->Seek(0);
    // A picture of another size than the header states is not decoded at all.
    GearBgLoadInfo probe;
    if (FAILED(loader->GetInfo(picture.Get(), &probe)) || probe.width != static_cast<int32_t>(header.thumbnailWidth) ||
        probe.height != static_cast<int32_t>(header.thumbnailHeight))
        return {};
    ref_ptr<IGBg> image;
    if (FAILED(loader->Load(picture.Get(), reinterpret_cast<IGBg**>(image.Receive()), false)) || !image.Get())
        return {};
    return image;
}

ref_ptr<IGCDBNode> ScSaves::ReadDataBlock(IGStream* in, const ScSaveHeader& header) {
    if (!SizesHeld(header)) return {};
    ref_ptr<IGBuffer> block = ReadBlock(in, header.packedSize);
    if (!block.Get()) return {};
    ref_ptr<IGSecureMng> keys = GearGetSecureMng();
    if (!keys.Get()) return {};
    // k runs 3, 2, 1, 0, which undoes the transforms from the last applied. The k-- > 0 form ends
    // without an unsigned wrap.
    for (uint32_t k = ScSaveHeader::kKeyCount; k-- > 0;) {
        IGSecure* raw = nullptr;
        // A key the key store does not know fails the whole load.
        if (FAILED(keys->GetSecure(&header.keys[k], &raw)) || !raw) return {};
        block = GearSecureDecode(raw, block.Get());
        raw->Release();
        // Each transform must keep the block's size, which matches the writer's check.
        if (!block.Get() || block->GetSize() != header.packedSize) return {};
    }
    auto lzss = std::make_unique<GearLZSS>();
    uint8_t* unpacked = nullptr;
    // A nonzero return from DecodeToSize is failure. On success, unpacked holds dataSize bytes and
    // is freed here with delete[].
    if (lzss->DecodeToSize(block->GetData(), block->GetSize(), &unpacked, header.dataSize, nullptr, true) != 0)
        return {};
    ref_ptr<IGBuffer> image(new GearBuffer());
    image->Alloc(header.dataSize);
    std::memcpy(image->GetData(), unpacked, header.dataSize);
    delete[] unpacked;
    ref_ptr<IGCDBNode> tree = ScNewTree();
    if (tree->LoadFromBuffer(image.Get()) == 0) return {};
    return tree;
}

// Reads the header, the information tree and the thumbnail. It only checks that the data block's
// bytes are present, without unpacking them. Both out pointers are nulled first and set only on
// success.
HRESULT ScSaves::ReadSaveInfo(IGStream* in, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) {
    if (thumbnail) *thumbnail = nullptr;
    if (info) *info = nullptr;
    ScSaveHeader h;
    if (FAILED(ReadSaveHeader(in, &h)) || !SizesHeld(h)) return E_FAIL;
    ref_ptr<IGCDBNode> tree;
    if (info) {
        tree = ReadInfoBlock(in, h, false);
        // An information block that is stated but will not load fails the read. A size of 0
        // succeeds with info left null.
        if (h.infoSize != 0 && !tree.Get()) return E_FAIL;
    } else {
        ReadInfoBlock(in, h, true);
    }
    // The thumbnail is read only when wanted, but a cut or damaged file is refused either way.
    bool sound = false;
    ref_ptr<IGBg> picture = ReadThumbnailBlock(in, h, !thumbnail || !HasThumbnail(h), &sound);
    // A file cut inside the data block is refused here. A damaged data block is found only by
    // ReadSaveData.
    if (!sound || h.packedSize == 0 || Remaining(in) < h.packedSize) return E_FAIL;
    if (header) *header = h;
    HandOut(picture, thumbnail);
    HandOut(tree, info);
    return S_OK;
}

HRESULT ScSaves::ReadSaveInfoFile(const char* path, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) {
    ref_ptr<GearFileStream> file(new GearFileStream());
    // A null path or a file that will not open fails before any read.
    if (!path || !file->Open(path, "rb")) return E_FAIL;
    return ReadSaveInfo(file.Get(), header, thumbnail, info);
}

// Skips the information and thumbnail blocks and unpacks only the data tree. SizesHeld is applied
// inside ReadDataBlock.
HRESULT ScSaves::ReadSaveData(IGStream* in, ScSaveHeader* header, IGCDBNode** data) {
    if (data) *data = nullptr;
    ScSaveHeader h;
    if (FAILED(ReadSaveHeader(in, &h))) return E_FAIL;
    // A cut information block leaves the stream at its end, where the thumbnail's length read then
    // fails.
    ReadInfoBlock(in, h, true);
    bool sound = false;
    ReadThumbnailBlock(in, h, true, &sound);
    if (!sound) return E_FAIL;
    ref_ptr<IGCDBNode> tree = ReadDataBlock(in, h);
    if (!tree.Get()) return E_FAIL;
    if (header) *header = h;
    HandOut(tree, data);
    return S_OK;
}

HRESULT ScSaves::ReadSaveDataFile(const char* path, ScSaveHeader* header, IGCDBNode** data) {
    ref_ptr<GearFileStream> file(new GearFileStream());
    if (!path || !file->Open(path, "rb")) return E_FAIL;
    return ReadSaveData(file.Get(), header, data);
}

HRESULT ScSaves::SetSaveFilter(const char* title) {
    // With no save folder the filter keeps its value. A null title clears it, which lists every
    // save.
    if (!saveFolder_.empty()) saveFilter_ = title ? title : "";
    return S_OK;
}

bool ScSaves::FindNextSave(ScSaveFindData* out) {
    // The first call after EndFindSave lists the folder once, and later calls walk that list.
    // Files added meanwhile are not seen until EndFindSave resets it.
    if (!findOpen_) {
        findOpen_ = true;
        findNames_ = saveFolder_.empty() ? std::vector<std::string>() : plat::ListFolder(saveFolder_);
        findNext_ = 0;
    }
    while (findNext_ < findNames_.size()) {
        const std::string& name = findNames_[findNext_++];
        // Matches ".sav" in any letter case. Names shorter than four characters are skipped before
        // substr.
        if (name.size() < 4 || plat::SjisCompareNoCase(name.substr(name.size() - 4), ".sav") != 0) continue;
        const std::string path = saveFolder_ + name;
        // Leaves room for the terminating zero: a 2047-byte path fits, a 2048-byte one is skipped.
        if (path.size() >= sizeof(out->path)) continue;
        ref_ptr<GearFileStream> file(new GearFileStream());
        ScSaveHeader header;
        // A file that will not open or has a bad header, including one from another application,
        // is skipped without ending the search.
        if (!file->Open(path.c_str(), "rb") || FAILED(ReadSaveHeader(file.Get(), &header))) continue;
        if (!saveFilter_.empty() && header.Title() != saveFilter_) continue;
        if (out) {
            *out = ScSaveFindData{};
            std::memcpy(out->path, path.data(), path.size());
            uint64_t written = 0;
            if (plat::GetWriteTime(path, &written)) {
                out->writeTimeLow = static_cast<uint32_t>(written);
                out->writeTimeHigh = static_cast<uint32_t>(written >> 32);
            }
        }
        // Returns true even with a null out, so a caller can count matches.
        return true;
    }
    return false;
}

HRESULT ScSaves::EndFindSave() {
    findOpen_ = false;
    findNames_.clear();
    findNext_ = 0;
    return S_OK;
}

HRESULT ScSaves::SetLoadStream(IGStream* stream) {
    loadStream_.Release();
    // Holds a reference for a load chosen elsewhere. A null stream only clears it.
    if (stream) loadStream_ = ref_ptr<IGStream>(stream);
    return S_OK;
}

HRESULT ScSaves::GetLoadStream(IGStream** out) {
    IGStream* stream = loadStream_.Get();
    // Fails when no stream is set, leaving out unchanged. Otherwise the caller receives its own
    // reference.
    if (!stream || !out) return E_FAIL;
    stream->AddRef();
    *out = stream;
    return S_OK;
}

HRESULT ScSaves::ClearLoadStream() {
    loadStream_.Release();
    return S_OK;
}
