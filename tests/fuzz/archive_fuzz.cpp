// Opening a packed archive from any bytes and reading every entry it lists, whole and
// in pieces with seeks. Nothing may crash, hang or read outside the input.
//
// The first byte picks the form of the rest: even, the archive's bytes as they are;
// odd, the archive with its header and index in plain form, which the harness encodes
// with the transforms the header names before opening. Without that second form the
// fuzzer could hardly ever get past the header transform.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

void EncodeInPlace(IGSecureMng* mng, const GUID& guid, uint8_t* p, uint32_t n) {
    IGSecure* raw = nullptr;
    if (FAILED(mng->GetSecure(&guid, &raw))) return;
    ref_ptr<IGSecure> secure(raw);
    raw->Release();
    ref_ptr<IGBuffer> in(new GearBuffer());
    in->Alloc(n);
    if (n) std::memcpy(in->GetData(), p, n);
    ref_ptr<IGBuffer> out = GearSecureEncode(secure.Get(), in.Get());
    if (out && out->GetSize() == n && n) std::memcpy(p, out->GetData(), n);
}

void EncodePlainForm(std::vector<uint8_t>& a) {
    if (a.size() < kGearArchiveHeaderSize) return;
    ref_ptr<IGSecureMng> mng = GearGetSecureMng();
    uint64_t off = U32(&a[84]), size = U32(&a[88]);
    if (off + size <= a.size()) {
        for (int k = 0; k < 4; ++k) {
            GUID g;
            std::memcpy(&g, &a[20 + 16 * k], sizeof g);
            EncodeInPlace(mng.Get(), g, &a[off], static_cast<uint32_t>(size));
        }
    }
    EncodeInPlace(mng.Get(), kGearArchiveHeaderGUID, a.data(), kGearArchiveHeaderSize);
}

void ReadEntry(IGArchive* archive, const std::string& path) {
    IGStream* raw = nullptr;
    if (FAILED(archive->OpenStream(path.c_str(), &raw))) return;
    ref_ptr<IGStream> s(raw);
    raw->Release();
    static std::vector<uint8_t> buf(1 << 18);
    const uint32_t size = s->GetSize();
    while (s->Read(buf.data(), 70001) > 0) {
    }
    for (uint32_t pos : {size / 2, size - (size > 3 ? 3 : size), 0u, size + 10}) {
        s->Seek(pos);
        s->Read(buf.data(), static_cast<uint32_t>(buf.size()));
    }
}

void Walk(IGArchive* archive, IGCDBNode* node, const std::string& prefix, int depth) {
    if (depth > 64) return;
    std::vector<std::string> items;
    GearCDBCursor* c = node->BeginData();
    while (IGCDBData* d = node->NextData(c)) items.push_back(prefix + d->GetName());
    node->EndData(c);
    for (const std::string& path : items) ReadEntry(archive, path);
    std::vector<std::pair<std::string, IGCDBNode*>> children;
    c = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(c)) children.emplace_back(child->GetName(), child);
    node->EndChildren(c);
    for (auto& [name, child] : children) Walk(archive, child, prefix + name + "/", depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (4u << 20)) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) EncodePlainForm(bytes);

    ref_ptr<IGStream> source(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ref_ptr<GearArchive2> archive(new GearArchive2());
    if (FAILED(archive->Open(source.Get()))) return 0;
    IGCDBNode* raw = nullptr;
    if (FAILED(archive->GetIndex(&raw))) __builtin_trap();  // an open archive always has its index
    ref_ptr<IGCDBNode> index(raw);
    raw->Release();
    Walk(archive.Get(), index.Get(), "", 0);
    return 0;
}
