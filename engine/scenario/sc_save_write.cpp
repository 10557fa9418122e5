// Writing saved games: the header, the information tree, the thumbnail and the packed,
// transformed data block, built whole in memory before anything reaches a file.
#include <cstring>
#include <memory>

#include "engine/archive/i_secure_mng.h"
#include "engine/base/format_string.h"
#include "engine/codec/bg_codec.h"
#include "engine/image/bg_info.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "platform/file.h"

std::string ScSettingText(IGCDBNode* node, const char* path) {
    // A null node and a missing string both give "".
    IGCDBDataString* value = node ? node->FindString(path) : nullptr;
    return value ? value->GetValue() : "";
}

HRESULT ScEncodePicture(const GUID& saverClass, const std::string& options, IGBg* image, std::vector<uint8_t>* out) {
    ref_ptr<IGBgSaver> saver;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!image || !registry || FAILED(registry->CreateInstance(saverClass, saver.ReceiveUnknown())) || !saver.Get())
        return E_FAIL;
    saver->SetOption(options);
    ref_ptr<GearMemStream> stream(new GearMemStream());
    // Save returning 1 is success. Anything else fails with out untouched.
    if (saver->Save(stream.Get(), image) != 1) return E_FAIL;
    out->assign(stream->GetSize(), 0);
    stream->Seek(0);
    // out is sized first and then filled. On a short read it is left partly filled, and
    // BuildSaveFile then clears it.
    if (!out->empty() && stream->Read(out->data(), static_cast<uint32_t>(out->size())) != out->size()) return E_FAIL;
    return S_OK;
}

// Zeroes all 620 bytes, then lays out: magic 0–19, name 20–275, title 276–531, checksum 532, data
// size 536, packed size 540, four 16-byte GUIDs 544–607, info size 608, thumbnail width 612 and
// height 616.
void ScSaveHeader::Write(uint8_t* bytes) const {
    std::memset(bytes, 0, kSize);
    std::memcpy(bytes, magic.data(), kMagicSize);
    std::memcpy(bytes + 20, name.data(), kTextSize);
    std::memcpy(bytes + 276, title.data(), kTextSize);
    ScPutU32(bytes + kChecksumOffset, checksum);
    ScPutU32(bytes + 536, dataSize);
    ScPutU32(bytes + 540, packedSize);
    for (uint32_t k = 0; k < kKeyCount; ++k) {
        uint8_t* g = bytes + 544 + 16 * k;
        // The GUID's numeric fields are stored little-endian and Data4's eight bytes as they
        // stand. Parse reads them back the same way.
        ScPutU32(g, keys[k].Data1);
        g[4] = uint8_t(keys[k].Data2);
        g[5] = uint8_t(keys[k].Data2 >> 8);
        g[6] = uint8_t(keys[k].Data3);
        g[7] = uint8_t(keys[k].Data3 >> 8);
        std::memcpy(g + 8, keys[k].Data4, 8);
    }
    ScPutU32(bytes + 608, infoSize);
    ScPutU32(bytes + 612, thumbnailWidth);
    ScPutU32(bytes + 616, thumbnailHeight);
}

// Lays fields out as Write does and checks nothing. ReadSaveHeader does the checking.
ScSaveHeader ScSaveHeader::Parse(const uint8_t* bytes) {
    ScSaveHeader h;
    std::memcpy(h.magic.data(), bytes, kMagicSize);
    std::memcpy(h.name.data(), bytes + 20, kTextSize);
    std::memcpy(h.title.data(), bytes + 276, kTextSize);
    h.checksum = ScGetU32(bytes + kChecksumOffset);
    h.dataSize = ScGetU32(bytes + 536);
    h.packedSize = ScGetU32(bytes + 540);
    for (uint32_t k = 0; k < kKeyCount; ++k) {
        const uint8_t* g = bytes + 544 + 16 * k;
        h.keys[k].Data1 = ScGetU32(g);
        h.keys[k].Data2 = uint16_t(g[4] | g[5] << 8);
        h.keys[k].Data3 = uint16_t(g[6] | g[7] << 8);
        std::memcpy(h.keys[k].Data4, g + 8, 8);
    }
    h.infoSize = ScGetU32(bytes + 608);
    h.thumbnailWidth = ScGetU32(bytes + 612);
    h.thumbnailHeight = ScGetU32(bytes + 616);
    return h;
}

uint32_t ScSaveHeader::Checksum(const uint8_t* bytes) {
    uint32_t sum = 0;
    // Worked example: a byte of 3 at offset 2 and a byte of 5 at offset 10, all others zero, give
    // 2 × 3 + 10 × 5 = 56.
    for (uint32_t i = 0; i < kChecksumOffset; ++i) sum += i * static_cast<uint32_t>(bytes[i]);
    return sum;
}

std::string ScSaveHeader::FieldText(const char* field, uint32_t size) {
    // strnlen stops at size, so a full field without a zero gives all 256 bytes.
    return std::string(field, strnlen(field, size));
}

namespace {

std::vector<uint8_t> TreeImage(IGCDBNode* tree) {
    IGBuffer* raw = nullptr;
    // The result is empty when the tree is null, no buffer comes back, or the size is zero or
    // less. The buffer is released here in every case.
    const int32_t size = tree ? tree->SaveToBuffer(&raw) : 0;
    std::vector<uint8_t> bytes;
    if (raw) {
        if (size > 0) bytes.assign(static_cast<uint8_t*>(raw->GetData()), static_cast<uint8_t*>(raw->GetData()) + size);
        raw->Release();
    }
    return bytes;
}

void CopyField(char* field, const std::string& text) {
    // Text over 256 bytes is cut. The field is zero-filled beforehand, so shorter text ends in
    // zeros.
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), ScSaveHeader::kTextSize));
}

}  // namespace

HRESULT ScSaves::BuildSaveFile(const char* title, std::vector<uint8_t>* out, IGScDirector* director) {
    // Fails before the first page of a game. Then it builds the data tree and its image, the
    // information tree from the director, and the thumbnail. It packs and transforms the data and
    // lays out the header, the information, the length-prefixed thumbnail and the block, in that
    // order.
    if (!savePoint_.page.Get()) return E_FAIL;

    ref_ptr<IGCDBNode> data = ScNewTree();
    data->CreateNode("page")->CopyFrom(savePoint_.page.Get());
    IGCDBNode* local = data->CreateNode("local");
    if (GearMemStream* snapshot = savePoint_.local.Get()) {
        // Rewound on every build, because the same snapshot serves every save made on this page.
        snapshot->Seek(0);
        local->Load(snapshot);
    }
    const size_t n = savePoint_.history.size();
    // The oldest entry is numbered 0. With three entries held newest first, the newest goes to
    // history/2 and the oldest to history/0.
    for (size_t i = 0; i < n; ++i)
        data->CreateNode(GearFormatString("history/%d", static_cast<int>(n - 1 - i)).c_str())
            ->CopyFrom(savePoint_.history[i].Get());
    IGCDBNode* sequence = data->CreateNode("sequence");
    if (savePoint_.sequence.Get()) sequence->CopyFrom(savePoint_.sequence.Get());
    const std::vector<uint8_t> image = TreeImage(data.Get());
    // A save the reader would refuse as too large is not written as if it had worked.
    if (image.empty() || image.size() > ScSaveHeader::kBlockMax) return E_FAIL;

    ScSaveHeader header;
    std::memcpy(header.magic.data(), ScSaveHeader::kMagic, ScSaveHeader::kMagicSize);
    CopyField(header.name.data(), ScSettingText(system_.Peek(), "app/name"));
    // The title is what FindNextSave's filter compares against.
    CopyField(header.title.data(), title ? title : "SaveData");
    header.dataSize = static_cast<uint32_t>(image.size());

    ref_ptr<IGCDBNode> info = ScNewTree();
    // Without a director, the information tree holds nothing the director would have added.
    if (director) director->SaveState(info.Get());
    const std::vector<uint8_t> infoBytes = TreeImage(info.Get());
    if (infoBytes.size() > ScSaveHeader::kBlockMax) return E_FAIL;
    header.infoSize = static_cast<uint32_t>(infoBytes.size());

    // A thumbnail that cannot be encoded leaves the save without one; the game is what counts.
    std::vector<uint8_t> thumbnail;
    if (IGBg* shot = savePoint_.thumbnail.Get()) {
        int w = 0, h = 0;
        shot->GetWidthHeight(&w, &h);
        IGCDBDataLong* cxValue = system_ ? system_.Peek()->FindLong("savedata/thumbnail_size_cx") : nullptr;
        IGCDBDataLong* cyValue = system_ ? system_.Peek()->FindLong("savedata/thumbnail_size_cy") : nullptr;
        int cx = cxValue ? cxValue->GetValue() : 0;
        if (cx <= 0) cx = w;
        int cy = cyValue ? cyValue->GetValue() : 0;
        // Worked example: an 800×600 screen with cx 160 and no cy gives cy = 600 × 160 / 800 =
        // 120. A missing or nonpositive cx keeps the screen width. The product is taken in 64 bits
        // so that h × cx cannot overflow int.
        if (cy <= 0 && w > 0) cy = static_cast<int>(static_cast<int64_t>(h) * cx / w);
        ref_ptr<IGBg> picture;
        // At the screen's own size the held picture is encoded without resampling.
        if (cx == w && cy == h) {
            picture = savePoint_.thumbnail;
        } else if (cx > 0 && cy > 0) {
            const SIZE size{cx, cy};
            ResampleBg(shot, &size, reinterpret_cast<IGBg**>(picture.Receive()));
        }
        const std::string options =
            GearFormatString("<jpeg quality=%d baseline=enable method=fast>", savePoint_.thumbnailQuality);
        // Width and height reach the header only when a JPEG was made, so a save without one
        // states 0×0.
        if (picture.Get() && SUCCEEDED(ScEncodePicture(CLSID_GearJPEGSaver, options, picture.Get(), &thumbnail))) {
            header.thumbnailWidth = static_cast<uint32_t>(cx);
            header.thumbnailHeight = static_cast<uint32_t>(cy);
        } else {
            thumbnail.clear();
        }
    }

    ref_ptr<IGBuffer> block = GearLZSSEncodeToBuffer(image.data(), static_cast<uint32_t>(image.size()));
    if (!block.Get() || block->GetSize() == 0) return E_FAIL;
    header.packedSize = block->GetSize();
    ref_ptr<IGSecureMng> keys = GearGetSecureMng();
    if (!keys.Get()) return E_FAIL;
    // Four keys are picked from the key store and recorded in the order applied, and the reader
    // undoes them last first. Each transform must keep the size, so packedSize stays the LZSS size
    // that SizesHeld checks.
    for (uint32_t k = 0; k < ScSaveHeader::kKeyCount; ++k) {
        const GUID* guid = keys->PickSecondaryGUID();
        IGSecure* raw = nullptr;
        if (!guid || FAILED(keys->GetSecure(guid, &raw)) || !raw) return E_FAIL;
        header.keys[k] = *guid;
        block = GearSecureEncode(raw, block.Get());
        raw->Release();
        if (!block.Get() || block->GetSize() != header.packedSize) return E_FAIL;
    }

    out->assign(ScSaveHeader::kSize, 0);
    header.Write(out->data());
    // The sum covers bytes 0 to 531 only. The checksum field at 532 is outside it, so writing the
    // value there afterwards leaves the sum unchanged.
    header.checksum = ScSaveHeader::Checksum(out->data());
    ScPutU32(out->data() + ScSaveHeader::kChecksumOffset, header.checksum);
    out->insert(out->end(), infoBytes.begin(), infoBytes.end());
    uint8_t length[4];
    // The length word is always written, and it is 0 when there is no thumbnail.
    ScPutU32(length, static_cast<uint32_t>(thumbnail.size()));
    out->insert(out->end(), length, length + 4);
    out->insert(out->end(), thumbnail.begin(), thumbnail.end());
    const auto* packed = static_cast<const uint8_t*>(block->GetData());
    out->insert(out->end(), packed, packed + block->GetSize());
    return S_OK;
}

HRESULT ScSaves::SaveGameToStream(IGStream* out, const char* title, IGScDirector* director) {
    std::vector<uint8_t> bytes;
    if (!out || FAILED(BuildSaveFile(title, &bytes, director))) return E_FAIL;
    const auto size = static_cast<uint32_t>(bytes.size());
    // A write of fewer bytes than the file holds is reported as failure.
    return out->Write(bytes.data(), size) == size ? S_OK : E_FAIL;
}

// The old file stays whole unless the new one was written completely.
HRESULT ScSaves::SaveGame(const char* path, const char* title, IGScDirector* director) {
    std::vector<uint8_t> bytes;
    if (!path || !*path || FAILED(BuildSaveFile(title, &bytes, director))) return E_FAIL;
    if (plat::SaveFileAtomically(path, bytes.data(), bytes.size())) return S_OK;
    // The save folder has gone since the game found it (a drive taken out): the player is
    // told which folder, as its absence is nothing the save itself can say.
    const std::string folder = plat::ToFileSystemPath(saveFolder_);
    // Reports only when the path lies inside the save folder and that folder is no longer there.
    // Other write failures return E_FAIL without a message.
    if (!saveFolder_.empty() && plat::ToFileSystemPath(path).compare(0, folder.size(), folder) == 0 &&
        !plat::IsFolder(saveFolder_)) {
        // The format text is converted once, on the first use, and takes the folder as shown to
        // the player.
        static const std::string format = GearSjis("セーブデータの保存先 %s を使えません。");
        ScReportError(format.c_str(), ScShownPath(saveFolder_).c_str());
    }
    return E_FAIL;
}
