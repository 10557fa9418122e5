/*
 * Reads and writes a packed archive whose header, index and entry data each pass through the
 * secure transforms of the secure manager, found by GUID. Open decodes the fixed-size header, then
 * the index through four layered transforms named in the header, checks it as a tree image and
 * loads it into a CDB tree keyed by path. OpenStream looks a path up in that tree and wraps the
 * entry's byte range in a GearArchiveStream2. That stream decodes the entry block by block, each
 * block using one of four transforms in turn, and keeps recently used blocks in a small cache. The
 * creator writes a placeholder header, appends the encoded entries, then the encoded index, and
 * finally rewrites the header.
 */
#include "engine/archive/archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"

namespace {

// The two markers differ only in their last character; a 2.1 header means index keys are stored
// upper-cased, so lookups upper-case the path as well.
constexpr char kText21[] = "GearArchiveData2.1";
constexpr char kText20[] = "GearArchiveData2.0";
constexpr size_t kTextLength = 18;

// Header fields.
constexpr size_t kIndexGuids = 20;
// The header holds four 16-byte index transform GUIDs in bytes 20 to 83, then the index offset at
// 84 and the index size at 88.
constexpr size_t kIndexOffset = 84;
constexpr size_t kIndexSize = 88;
// Entry record fields.
constexpr size_t kEntrySize = 4;
// An entry record holds its size at byte 4, its offset at byte 8, and its four block transform
// GUIDs from byte 12, each 16 bytes apart.
constexpr size_t kEntryOffset = 8;
constexpr size_t kBlockGuids = 12;

// Little-endian, one byte at a time, so the result does not depend on the host's byte order or
// alignment.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Data1 to Data3 are read little-endian and Data4 is copied as raw bytes; PutGUIDAt writes the
// same layout back.
GUID GetGUIDAt(const uint8_t* p) {
    GUID g{};
    g.Data1 = GetU32(p);
    g.Data2 = static_cast<uint16_t>(p[4] | (p[5] << 8));
    g.Data3 = static_cast<uint16_t>(p[6] | (p[7] << 8));
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}
void PutGUIDAt(uint8_t* p, const GUID& g) {
    PutU32(p, g.Data1);
    p[4] = static_cast<uint8_t>(g.Data2);
    p[5] = static_cast<uint8_t>(g.Data2 >> 8);
    p[6] = static_cast<uint8_t>(g.Data3);
    p[7] = static_cast<uint8_t>(g.Data3 >> 8);
    std::memcpy(p + 8, g.Data4, 8);
}

// A new buffer of the given size; its contents are whatever Alloc leaves there.
ref_ptr<IGBuffer> NewBuffer(uint32_t size) {
    ref_ptr<IGBuffer> b(new GearBuffer());
    b->Alloc(size);
    return b;
}

ref_ptr<IGBuffer> CopyToBuffer(const void* data, uint32_t size) {
    ref_ptr<IGBuffer> b = NewBuffer(size);
    if (size > 0) std::memcpy(b->GetData(), data, size);
    return b;
}

// Null when there is no manager, GetSecure fails, or it gives back no object; callers treat null
// as failure.
ref_ptr<IGSecure> LookUp(IGSecureMng* mng, const GUID& guid) {
    ref_ptr<IGSecure> secure;
    IGSecure* raw = nullptr;
    if (mng && SUCCEEDED(mng->GetSecure(&guid, &raw)) && raw) {
        secure = ref_ptr<IGSecure>(raw);
        raw->Release();
    }
    return secure;
}

// Prefers the class registered for CLSID_GearCDBNode and falls back to constructing GearCDBNode
// directly.
ref_ptr<IGCDBNode> NewTree() {
    ref_ptr<IGCDBNode> tree;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (registry && SUCCEEDED(registry->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown())) && tree)
        return tree;
    return ref_ptr<IGCDBNode>(new GearCDBNode());
}

// Whether the bytes hold one well-formed "CDBD" image at their start: every count, offset,
// parent and value length lies inside the image, parents are nodes without cycles, and
// every type code is known. The tree reader is then never handed a damaged index.
bool IsWellFormedTreeImage(const uint8_t* p, size_t size) {
    // Layout: "CDBD", a node count n, a table size t (n 24-byte entries followed by names), and a
    // data size d, then the table and the data.
    if (size < 16 || std::memcmp(p, "CDBD", 4) != 0) return false;
    const uint64_t n = GetU32(p + 4), t = GetU32(p + 8), d = GetU32(p + 12);
    // The sizes are widened to 64 bits so a large count cannot wrap. Example: n = 2 needs t >= 48,
    // and the image must hold 16 + t + d bytes.
    if (n == 0 || n * 24 > t || 16 + t + d > size) return false;
    const uint8_t* names = p + 16 + n * 24;
    const uint64_t namesSize = t - n * 24;
    const uint8_t* data = p + 16 + t;
    auto entry = [&](uint64_t i) { return p + 16 + i * 24; };
    auto type = [&](uint64_t i) { return static_cast<int32_t>(GetU32(entry(i) + 12)); };
    auto parent = [&](uint64_t i) { return static_cast<int32_t>(GetU32(entry(i) + 8)); };

    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* e = entry(i);
        uint64_t nameOffset = GetU32(e);
        // The name must start inside the names area and end with a NUL before that area ends.
        if (nameOffset >= namesSize || !std::memchr(names + nameOffset, 0, namesSize - nameOffset)) return false;
        int32_t ty = type(i), pa = parent(i);
        // A parent is either -1 or another entry's index; an entry can never be its own parent.
        if (pa < -1 || pa >= static_cast<int64_t>(n) || pa == static_cast<int64_t>(i)) return false;
        // A parent must have type -1, so only nodes hold children.
        if (pa >= 0 && type(static_cast<uint64_t>(pa)) != -1) return false;
        if (ty == -1) continue;
        // Values (any type other than -1) must have a parent; only a node may sit at the top.
        if (pa < 0) return false;
        uint64_t at = GetU32(e + 16), len = GetU32(e + 20);
        if (at + len > d) return false;
        const uint8_t* v = data + at;
        // Bytes the value occupies by its own length fields must be exactly its size.
        uint64_t used = 0;
        // Type 0 is raw bytes, 1 a 4-byte word, 16 and 256 a length-prefixed run, 2 a count of
        // 4-byte words, and 32 a count of length-prefixed runs. Example: type 2 with count 3 must
        // have len 16.
        switch (ty) {
        case 0:
            used = len;
            break;
        case 1:
            used = 4;
            break;
        case 16:
        case 256:
            if (len < 4) return false;
            used = 4 + uint64_t{GetU32(v)};
            break;
        case 2:
            if (len < 4) return false;
            used = 4 + 4 * uint64_t{GetU32(v)};
            break;
        case 32: {
            if (len < 4) return false;
            uint64_t count = GetU32(v);
            used = 4;
            // Each item needs its 4-byte length inside len. Stopping once used passes len leaves
            // the final check to reject the value.
            for (uint64_t k = 0; k < count && used <= len; ++k) {
                if (used + 4 > len) return false;
                used += 4 + uint64_t{GetU32(v + used)};
            }
            break;
        }
        default:
            return false;
        }
        if (used != len) return false;
    }
    // Node parents must reach an entry without a parent: walk each chain once.
    std::vector<uint8_t> state(n, 0);  // 0 unseen, 1 on the walk, 2 known good
    // Every entry is marked at most once, so each chain is walked only once. Example: with 0 -> 1
    // and 1 -> 0, the walk from 0 marks 0 and 1, returns to 0 while it is still on the walk, and
    // the image is rejected.
    for (uint64_t i = 0; i < n; ++i) {
        std::vector<uint64_t> walk;
        uint64_t at = i;
        while (state[at] == 0) {
            state[at] = 1;
            walk.push_back(at);
            int32_t pa = parent(at);
            if (pa < 0) break;
            at = static_cast<uint64_t>(pa);
        }
        // A walk that ends at a parentless entry or at an entry already known good is accepted,
        // and its entries are marked good.
        if (state[at] == 1 && parent(at) >= 0) return false;  // came back to its own walk
        for (uint64_t w : walk) state[w] = 2;
    }
    return true;
}

}  // namespace

// Upper-cases only ASCII a to z; a null path gives an empty string.
std::string GearArchiveUpperPath(const char* path) {
    std::string s(path ? path : "");
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // The byte after a Shift-JIS lead byte is a trail byte that can fall in the a to z range,
        // so it is skipped and left unchanged.
        if (plat::IsSjisLeadByte(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// ---- reader ----

HRESULT GearArchive2::Open(IGStream* source) {
    // The reader is cleared first, so any failure below leaves the archive closed.
    index_.Release();
    source_.Release();
    if (!source) return E_FAIL;
    openPosition_ = source->Tell();
    secure_ = GearGetSecureMng();
    if (!secure_) return E_FAIL;
    ref_ptr<IGStream> held(source);

    ref_ptr<IGBuffer> header = NewBuffer(kGearArchiveHeaderSize);
    if (source->Read(header->GetData(), kGearArchiveHeaderSize) != kGearArchiveHeaderSize) return E_FAIL;
    // The decoded header must keep its size, because the fixed offsets below are read from it.
    header = GearSecureDecode(LookUp(secure_.Get(), kGearArchiveHeaderGUID).Get(), header.Get());
    if (!header || header->GetSize() != kGearArchiveHeaderSize) return E_FAIL;
    const auto* h = static_cast<const uint8_t*>(header->GetData());
    const char* version;
    // Only the first 18 bytes are compared, which is the marker without its terminating NUL.
    if (std::memcmp(h, kText21, kTextLength) == 0) {
        upperCase_ = true;
        version = "2.1";
    } else if (std::memcmp(h, kText20, kTextLength) == 0) {
        upperCase_ = false;
        version = "2.0";
    } else {
        return E_FAIL;
    }

    const uint32_t indexOffset = GetU32(h + kIndexOffset);
    const uint32_t indexSize = GetU32(h + kIndexSize);
    // The index must lie inside the stream and keep a sane size before a byte of it is allocated.
    if (indexSize > kGearArchiveMaxIndexSize) {
        static const std::string format = GearSjis("アーカイブの目録が大きすぎます (%u バイト)");
        g_gearDebugTrace.Print(format.c_str(), indexSize);
        return E_FAIL;
    }
    const uint32_t sourceSize = source->GetSize();
    // At least 16 bytes are needed for the tree image header. The sum is widened so that offset
    // plus size cannot wrap past the stream size.
    if (indexSize < 16 || uint64_t{indexOffset} + indexSize > sourceSize) return E_FAIL;
    ref_ptr<IGBuffer> index = NewBuffer(indexSize);
    source->Seek(indexOffset);
    if (source->Read(index->GetData(), indexSize) != indexSize) return E_FAIL;
    // The four index layers are undone from the last to the first, the reverse of the order Finish
    // applies them; each layer must keep the index's size.
    for (int k = 3; k >= 0; --k) {
        ref_ptr<IGSecure> secure = LookUp(secure_.Get(), GetGUIDAt(h + kIndexGuids + 16 * k));
        if (!secure) return E_FAIL;
        index = GearSecureDecode(secure.Get(), index.Get());
        if (!index || index->GetSize() != indexSize) return E_FAIL;
    }
    if (!IsWellFormedTreeImage(static_cast<const uint8_t*>(index->GetData()), indexSize)) return E_FAIL;

    ref_ptr<IGCDBNode> tree = NewTree();
    ref_ptr<IGStream> image(new GearMemStream(index->GetData(), indexSize));
    // Load is given only an image that IsWellFormedTreeImage accepted.
    if (tree->Load(image.Get()) == 0) return E_FAIL;
    // The tree also records which marker the file carried, as "2.1" or "2.0".
    IGCDBDataString* item = tree->CreateString(kGearArchiveVersionItem);
    if (!item) return E_FAIL;
    item->SetValue(version);

    index_ = tree;
    source_ = held;
    sourceSize_ = sourceSize;
    return S_OK;
}

HRESULT GearArchive2::OpenStream(const char* path, IGStream** out) {
    if (!out || !index_ || !source_) return E_FAIL;
    // Keys are upper-cased only for 2.1 archives, matching how the creator stored them.
    std::string key = upperCase_ ? GearArchiveUpperPath(path) : std::string(path ? path : "");
    IGCDBData* item = index_->FindData(key.c_str());
    if (!item || item->GetType() != GEAR_CDB_TYPE_BINARY) return E_FAIL;
    auto* binary = static_cast<IGCDBDataBinary*>(item);
    // The record must be long enough to hold the size, offset and four GUIDs read below.
    if (binary->GetSize() < static_cast<int32_t>(kGearArchiveEntrySize) || !binary->GetDataPtr()) return E_FAIL;
    const auto* record = static_cast<const uint8_t*>(binary->GetDataPtr());
    const uint32_t size = GetU32(record + kEntrySize);
    const uint32_t offset = GetU32(record + kEntryOffset);
    // An entry must lie inside the archive's stream (as it was opened: a file that shrinks
    // since gives short reads).
    if (uint64_t{offset} + size > sourceSize_) return E_FAIL;

    source_->Seek(openPosition_);
    ref_ptr<IGSecure> transforms[4];
    IGSecure* raw[4];
    // A GUID the manager does not know leaves a null transform; the stream then fails reads from
    // the blocks that use it, not the open.
    for (int k = 0; k < 4; ++k) {
        transforms[k] = LookUp(secure_.Get(), GetGUIDAt(record + kBlockGuids + 16 * k));
        raw[k] = transforms[k].Get();
    }
    // The caller receives one reference and must release it.
    auto* stream = new GearArchiveStream2(source_.Get(), raw, offset, size);
    stream->AddRef();
    *out = stream;
    return S_OK;
}

// Hands out a new reference to the loaded tree, which stays shared with the archive.
HRESULT GearArchive2::GetIndex(IGCDBNode** out) {
    if (!out || !index_) return E_FAIL;
    IGCDBNode* tree = index_.Get();
    tree->AddRef();
    *out = tree;
    return S_OK;
}

// ---- writer ----

HRESULT GearArchive2::SaveFile(const char* path) {
    ref_ptr<GearFileStream> file(new GearFileStream());
    if (!file->Open(path, "wb")) return E_FAIL;
    return Create(file.Get());
}

// Any earlier unfinished creator is dropped. The new creator is kept only if Begin succeeded, so
// AddData and AddStream fail until a Create succeeds.
HRESULT GearArchive2::Create(IGStream* out) {
    creator_.Release();
    ref_ptr<GearArchive2Creator> creator(new GearArchive2Creator());
    HRESULT hr = creator->Begin(out);
    if (FAILED(hr)) return hr;
    creator_ = creator;
    return S_OK;
}

HRESULT GearArchive2::AddData(const char* path, const void* data, uint32_t size) {
    return creator_ ? creator_->AddData(path, data, size) : E_FAIL;
}

HRESULT GearArchive2::AddStream(const char* path, IGStream* source, int ignored) {
    return creator_ ? creator_->AddStream(path, source, ignored) : E_FAIL;
}

// The creator is released whatever Finish returns, so a failed finish cannot be retried.
HRESULT GearArchive2::Finish() {
    if (!creator_) return E_FAIL;
    HRESULT hr = creator_->Finish();
    creator_.Release();
    return hr;
}

// The index GUIDs are chosen now and written into a header whose offset and size stay zero; Finish
// fills them in and rewrites the header at base_.
HRESULT GearArchive2Creator::Begin(IGStream* out) {
    secure_ = GearGetSecureMng();
    if (!secure_ || !out) return E_FAIL;
    out_ = ref_ptr<IGStream>(out);
    base_ = out->Tell();
    index_ = NewTree();
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_, kText21, kTextLength);
    for (int k = 0; k < 4; ++k) {
        const GUID* guid = secure_->PickSecondaryGUID();
        if (!guid) return E_FAIL;
        PutGUIDAt(header_ + kIndexGuids + 16 * k, *guid);
    }
    // Entry data starts right after the header.
    nextOffset_ = kGearArchiveHeaderSize;
    return WriteAll(header_, kGearArchiveHeaderSize) ? S_OK : E_FAIL;
}

bool GearArchive2Creator::WriteAll(const void* data, uint32_t size) {
    return out_->Write(data, size) == size;
}

HRESULT GearArchive2Creator::AddData(const char* path, const void* data, uint32_t size) {
    if (size > 0 && !data) return E_FAIL;
    // A zero-size entry still gives the memory stream a non-null pointer.
    static const uint8_t kNothing = 0;
    ref_ptr<IGStream> source(new GearMemStream(size > 0 ? data : &kNothing, size));
    return AddStream(path, source.Get(), 0);
}

HRESULT GearArchive2Creator::AddStream(const char* path, IGStream* source, int /*ignored*/) {
    if (!out_ || !source) return E_FAIL;
    uint8_t record[kGearArchiveEntrySize] = {};
    // Only the bytes from the source's current position to its end are stored.
    const uint32_t p0 = source->Tell();
    const uint32_t total = source->GetSize();
    uint32_t size = total > p0 ? total - p0 : 0;
    // Offsets are 32-bit: an archive cannot grow past 4 GiB.
    if (uint64_t{nextOffset_} + size > UINT32_MAX) return E_FAIL;
    const uint32_t offset = nextOffset_;

    uint32_t written = 0;
    if (size > 0) {
        ref_ptr<IGSecure> transforms[4];
        // Each entry gets its own four transforms, chosen and recorded in its record before any
        // data is written.
        for (int k = 0; k < 4; ++k) {
            const GUID* guid = secure_->PickSecondaryGUID();
            if (!guid) return E_FAIL;
            PutGUIDAt(record + kBlockGuids + 16 * k, *guid);
            transforms[k] = LookUp(secure_.Get(), *guid);
            if (!transforms[k]) return E_FAIL;
        }
        ref_ptr<IGBuffer> block = NewBuffer(kGearArchiveBlockSize);
        // Block i is encoded with transform i % 4, as the reader expects. Example: block 5 uses
        // transform 1.
        for (uint32_t i = 0; written < size; ++i) {
            uint32_t want = std::min(size - written, kGearArchiveBlockSize);
            block->Resize(want);
            uint32_t got = source->Read(block->GetData(), want);
            if (got == 0) break;
            block->Resize(got);
            ref_ptr<IGBuffer> encoded = GearSecureEncode(transforms[i % 4].Get(), block.Get());
            // Only got bytes are written, so each stored block has the same size as its plain
            // bytes, which the reader's offsets rely on.
            if (!encoded || !WriteAll(encoded->GetData(), got)) return E_FAIL;
            written += got;
            // A source that ends early ends the entry there; its blocks stay in step.
            if (got < want) break;
        }
    }
    // The record stores the bytes actually written, so a short source gives a shorter entry and
    // the next offset stays correct.
    PutU32(record + kEntrySize, written);
    PutU32(record + kEntryOffset, offset);
    nextOffset_ = offset + written;

    // The creator always writes a 2.1 header, so keys are always upper-cased.
    std::string key = GearArchiveUpperPath(path);
    IGCDBDataBinary* item = index_->CreateBinary(key.c_str());
    if (!item) return E_FAIL;
    item->SetData(record, kGearArchiveEntrySize);
    // The source is returned to where it was so the caller can read it again.
    source->Seek(p0);
    return S_OK;
}

HRESULT GearArchive2Creator::Finish() {
    if (!out_) return E_FAIL;
    ref_ptr<IGBuffer> index;
    {
        IGBuffer* raw = nullptr;
        if (index_->SaveToBuffer(&raw) <= 0 || !raw) return E_FAIL;
        index = ref_ptr<IGBuffer>(raw);
        raw->Release();
    }
    // The four layers are applied from first to last; Open undoes them from last to first.
    for (int k = 0; k < 4; ++k) {
        index = GearSecureEncode(LookUp(secure_.Get(), GetGUIDAt(header_ + kIndexGuids + 16 * k)).Get(), index.Get());
        if (!index) return E_FAIL;
    }
    // The index offset is measured from base_, the position where Begin started writing.
    PutU32(header_ + kIndexOffset, out_->Tell() - base_);
    PutU32(header_ + kIndexSize, index->GetSize());
    if (!WriteAll(index->GetData(), index->GetSize())) return E_FAIL;

    // The header goes back to its place at base_, encoded with the fixed header transform, and the
    // stream is then returned to its end.
    const uint32_t end = out_->Tell();
    out_->Seek(base_);
    ref_ptr<IGBuffer> header = GearSecureEncode(LookUp(secure_.Get(), kGearArchiveHeaderGUID).Get(),
                                                CopyToBuffer(header_, kGearArchiveHeaderSize).Get());
    if (!header || !WriteAll(header->GetData(), kGearArchiveHeaderSize)) return E_FAIL;
    out_->Seek(end);
    // Only file streams are flushed; a failed flush fails the whole archive.
    if (auto* file = dynamic_cast<GearFileStream*>(out_.Get())) {
        if (file->Flush() != 0) return E_FAIL;
    }
    return S_OK;
}

// ---- entry stream ----

namespace {
bool g_plainReads = false;
}  // namespace

// When on, reads skip positional reads and range decoding, so every block is read and decoded
// whole through the cache.
void GearArchiveUsePlainReads(bool on) { g_plainReads = on; }

// positional_ and each ranges_ slot are null when the source or transform does not support those
// interfaces; the read paths then fall back to whole-block work.
GearArchiveStream2::GearArchiveStream2(IGStream* source, IGSecure* const transforms[4], uint32_t offset,
                                       uint32_t size)
    : source_(source), positional_(dynamic_cast<GearPositionalRead*>(source)), offset_(offset), size_(size) {
    for (int k = 0; k < 4; ++k) {
        transforms_[k] = ref_ptr<IGSecure>(transforms[k]);
        ranges_[k] = dynamic_cast<GearSecureRange*>(transforms[k]);
    }
}

// Positions past the end are clamped to size_, so a later Read returns 0.
int32_t GearArchiveStream2::Seek(uint32_t position) {
    position_ = std::min(position, size_);
    return 0;
}

// Reads at a given position and then restores the current position.
uint32_t GearArchiveStream2::ReadAt(uint32_t position, void* buffer, uint32_t length) {
    const uint32_t saved = position_;
    Seek(position);
    const uint32_t got = Read(buffer, length);
    position_ = saved;
    return got;
}

std::list<uint32_t> GearArchiveStream2::CachedBlockIndices() const {
    std::list<uint32_t> out;
    for (const Slot& slot : cache_)
        if (slot.block != kNoBlock) out.push_back(slot.block);
    return out;
}

// The last block may be short. Example: with size_ = 2.5 blocks, block 2 holds half a block.
uint32_t GearArchiveStream2::BlockSize(uint32_t block) const {
    return std::min(kGearArchiveBlockSize, size_ - block * kGearArchiveBlockSize);
}

// The cache is kept in most-recently-used order: a hit moves its slot to the front.
GearArchiveStream2::Slot* GearArchiveStream2::Present(uint32_t block) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->block == block) {
            cache_.splice(cache_.begin(), cache_, it);
            return &cache_.front();
        }
    }
    // A block whose transform is missing is never given a slot.
    if (!transforms_[block % 4] || !source_) return nullptr;
    // The least recently used slot takes the block, keeping its buffer.
    if (cache_.size() < kCachedBlocks)
        cache_.emplace_front();
    else
        cache_.splice(cache_.begin(), cache_, std::prev(cache_.end()));
    Slot& slot = cache_.front();
    slot.block = block;
    slot.size = BlockSize(block);
    slot.ready = 0;
    // As large as the block: most entries are far smaller than a whole one.
    if (slot.bytes.size() < slot.size) slot.bytes.resize(slot.size);
    return &slot;
}

// The position is absolute in the source: the entry offset, plus whole blocks, plus the offset
// within the block.
bool GearArchiveStream2::ReadStored(uint32_t block, uint32_t from, uint32_t to, uint8_t* out) {
    const uint32_t at = offset_ + block * kGearArchiveBlockSize + from;
    return GearReadAt(source_.Get(), g_plainReads ? nullptr : positional_, at, out, to - from) == to - from;
}

bool GearArchiveStream2::Fill(Slot& slot, uint32_t from, uint32_t to) {
    static_assert(kGearArchiveBlockSize / kPiece <= 32, "one bit per piece");
    IGSecure* secure = transforms_[slot.block % 4].Get();
    GearSecureRange* range = g_plainReads ? nullptr : ranges_[slot.block % 4];
    // Each bit of ready marks one piece. Example: a block of 2.5 pieces has 3 pieces and all =
    // 0b111. The shift is skipped for exactly 32 pieces because 1u << 32 is undefined.
    const uint32_t pieces = (slot.size + kPiece - 1) / kPiece;
    const uint32_t all = pieces == 32 ? UINT32_MAX : (1u << pieces) - 1;
    if (!range) {
        // A transform that only takes whole blocks decodes the whole block once.
        if (slot.ready == all) return true;
        if (!ReadStored(slot.block, 0, slot.size, slot.bytes.data())) return false;
        ref_ptr<IGBuffer> stored = CopyToBuffer(slot.bytes.data(), slot.size);
        ref_ptr<IGBuffer> decoded = GearSecureDecode(secure, stored.Get());
        if (!decoded || decoded->GetSize() != slot.size) return false;
        std::memcpy(slot.bytes.data(), decoded->GetData(), slot.size);
        slot.ready = all;
        return true;
    }
    // Runs of missing pieces are read with one read each, then decoded where they lie.
    uint32_t k = from / kPiece;
    const uint32_t last = (to - 1) / kPiece;
    while (k <= last) {
        if (slot.ready & (1u << k)) {
            ++k;
            continue;
        }
        uint32_t end = k;
        while (end + 1 <= last && !(slot.ready & (1u << (end + 1)))) ++end;
        // Example: pieces 0 to 3 are wanted and ready is 0b0101. Piece 1 is read as one run, then
        // piece 3 is read up to the smaller of size and 4 pieces.
        const uint32_t a = k * kPiece, b = std::min(slot.size, (end + 1) * kPiece);
        if (!ReadStored(slot.block, a, b, slot.bytes.data() + a)) return false;
        range->DecodeRange(slot.bytes.data(), a, b, slot.size);
        for (uint32_t j = k; j <= end; ++j) slot.ready |= 1u << j;
        k = end + 1;
    }
    return true;
}

// True only when every piece covering [from, to) is already decoded in that block's slot.
bool GearArchiveStream2::Cached(uint32_t block, uint32_t from, uint32_t to) const {
    for (const Slot& slot : cache_) {
        if (slot.block != block) continue;
        for (uint32_t k = from / kPiece; k <= (to - 1) / kPiece; ++k)
            if (!(slot.ready & (1u << k))) return false;
        return true;
    }
    return false;
}

bool GearArchiveStream2::ReadCached(uint32_t block, uint32_t from, uint32_t to, uint8_t* out) {
    if (from >= to) return true;
    Slot* slot = Present(block);
    if (!slot) return false;
    if (!Fill(*slot, from, to)) {
        // Nothing of a block that cannot be had stays cached.
        slot->block = kNoBlock;
        // The emptied slot moves to the back, so it is the first one reused.
        cache_.splice(cache_.end(), cache_, cache_.begin());
        return false;
    }
    std::memcpy(out, slot->bytes.data() + from, to - from);
    return true;
}

bool GearArchiveStream2::ReadDirect(uint32_t block, uint32_t from, uint32_t to, uint8_t* out) {
    if (from >= to) return true;
    if (!ReadStored(block, from, to, out)) return false;
    // Decodes in place in the caller's buffer, so from and to must fall on 16-byte group
    // boundaries or the block's end.
    ranges_[block % 4]->DecodeBytes(out, from, to, BlockSize(block));
    return true;
}

bool GearArchiveStream2::ReadPart(uint32_t block, uint32_t from, uint32_t to, uint8_t* out) {
    if (!transforms_[block % 4] || !source_) return false;
    // Plain mode, whole-block transforms, reads shorter than kDirectRead, and ranges already
    // decoded all go through the cache.
    if (g_plainReads || !ranges_[block % 4] || to - from < kDirectRead || Cached(block, from, to))
        return ReadCached(block, from, to, out);
    // The transforms work on groups of 16 bytes: a read that starts or ends inside one
    // needs the whole group.
    constexpr uint32_t kGroup = 16;
    const uint32_t size = BlockSize(block);
    // from and to are widened out to whole 16-byte groups, with the end capped at the block size.
    // Example: from = 5 and to = 1000 give a = 0 and b = 1008 in a large enough block.
    const uint32_t a = from / kGroup * kGroup;
    const uint32_t b = std::min(size, (to + kGroup - 1) / kGroup * kGroup);
    if (a == from && b == to) return ReadDirect(block, from, to, out);
    // Small spans are decoded in the aside buffer, and only the wanted bytes are copied out.
    if (b - a <= kAsideRead) {
        if (aside_.size() < kAsideRead) aside_.resize(kAsideRead);
        if (!ReadDirect(block, a, b, aside_.data())) return false;
        std::memcpy(out, aside_.data() + (from - a), to - from);
        return true;
    }
    // Otherwise only the partial groups at the ends go through the cache. Example: [5, 1000) reads
    // [5, 16) cached, [16, 992) directly and [992, 1000) cached. A read that ends at the block's
    // end has no tail part.
    const uint32_t headEnd = (from + kGroup - 1) / kGroup * kGroup;
    const uint32_t tailStart = to == size ? to : to / kGroup * kGroup;
    return ReadCached(block, from, headEnd, out) && ReadDirect(block, headEnd, tailStart, out + (headEnd - from)) &&
           ReadCached(block, tailStart, to, out + (tailStart - from));
}

// Splits the request by block. Example: with block size B, position B - 4 and length 10 read [B -
// 4, B) of block 0, then [0, 6) of block 1.
uint32_t GearArchiveStream2::Read(void* buffer, uint32_t length) {
    if (!buffer || position_ >= size_) return 0;
    const uint32_t n = std::min(length, size_ - position_);
    const uint32_t end = position_ + n;
    auto* dst = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    for (uint32_t i = position_ / kGearArchiveBlockSize; copied < n; ++i) {
        const uint32_t start = i * kGearArchiveBlockSize;
        const uint32_t from = position_ + copied - start;
        const uint32_t to = std::min(end, start + BlockSize(i)) - start;
        // The first failing block ends the read, so the return value counts only the bytes before
        // it.
        if (!ReadPart(i, from, to, dst + copied)) break;
        copied += to - from;
    }
    // The position advances by the bytes actually copied.
    Seek(position_ + copied);
    return copied;
}
