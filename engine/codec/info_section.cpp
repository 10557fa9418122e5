/*
 * Reads and writes the section of information blocks that picture files carry, and moves blocks
 * between that section and a picture. The reader loads a sealed stream from the input, then walks
 * the count, name and data records, bounding each length by the content still unread before it
 * reserves or reads. The writer builds the same records into a sealed stream, saves the seal into
 * memory and copies the result to the output in one write. GearMakeBuffer supplies the byte blocks
 * that both sides use.
 */
#include "engine/codec/info_section.h"

#include <cstring>

#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"
#include "engine/stream/seal_stream.h"

namespace {

bool ReadU32(IGStream* in, uint32_t* value) {
    uint8_t b[4];
    // Little-endian; the top byte is widened to uint32_t first, so shifting it by 24 stays
    // unsigned.
    if (in->Read(b, 4) != 4) return false;
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
    return true;
}

bool WriteU32(IGStream* out, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return out->Write(b, 4) == 4;
}

}  // namespace

ref_ptr<IGBuffer> GearMakeBuffer(const void* data, uint32_t size) {
    ref_ptr<IGBuffer> buffer;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBuffer, buffer.ReceiveUnknown())) || !buffer.Get())
        buffer = ref_ptr<IGBuffer>(new GearBuffer());
    buffer->Alloc(size);
    // With null data the block is only allocated, and the caller fills it.
    if (size && data) std::memcpy(buffer->GetData(), data, size);
    return buffer;
}

HRESULT GearReadInfoSection(IGStream* in, std::vector<GearInfoBlock>* blocks) {
    blocks->clear();
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    if (!in || !sealed->Load(in)) return E_FAIL;
    IGStream* content = sealed.Get();
    const uint32_t size = content->GetSize();
    // Bytes of the sealed content still unread.
    auto left = [&] { return size - content->Tell(); };
    uint32_t count = 0;
    // Every record takes at least its two lengths.
    if (!ReadU32(content, &count) || count > left() / 8) return E_FAIL;
    std::vector<GearInfoBlock> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, dataSize = 0;
        // Name and data lengths are each bounded by what is left, so no record can allocate more
        // than the content holds.
        if (!ReadU32(content, &nameLength) || nameLength > left()) return E_FAIL;
        std::string name(nameLength, '\0');
        if (content->Read(name.data(), nameLength) != nameLength) return E_FAIL;
        // The name ends at its first zero, as it did where it was written.
        name.resize(std::strlen(name.c_str()));
        if (!ReadU32(content, &dataSize) || dataSize > left()) return E_FAIL;
        ref_ptr<IGBuffer> data = GearMakeBuffer(nullptr, dataSize);
        if (content->Read(data->GetData(), dataSize) != dataSize) return E_FAIL;
        // Records are collected locally and handed over only after all are read, so any failure
        // leaves blocks empty, as cleared above.
        read.push_back({std::move(name), data});
    }
    *blocks = std::move(read);
    return S_OK;
}

std::vector<GearInfoBlock> GearInfoBlocksOf(IGBg* image) {
    std::vector<GearInfoBlock> blocks;
    int count = 0;
    image->GetInfoBufferCount(&count);
    for (int i = 0; i < count; ++i) {
        IGBuffer* name = nullptr;
        IGBuffer* data = nullptr;
        // A block that cannot be fetched is skipped; the rest of the list is still collected.
        if (FAILED(image->GetInfoBufferAt(i, &name, &data))) continue;
        ref_ptr<IGBuffer> nameRef(name), dataRef(data);
        name->Release();
        data->Release();
        const char* text = static_cast<const char*>(name->GetData());
        // The name ends at its first zero or at its buffer's size, whichever comes first, so an
        // unterminated name is not read past its buffer.
        blocks.push_back({text ? std::string(text, strnlen(text, name->GetSize())) : std::string(), dataRef});
    }
    return blocks;
}

HRESULT GearWriteInfoSection(IGStream* out, const std::vector<GearInfoBlock>& blocks) {
    if (!out) return E_FAIL;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    IGStream* content = sealed.Get();
    bool ok = WriteU32(content, static_cast<uint32_t>(blocks.size()));
    for (const GearInfoBlock& block : blocks) {
        const uint32_t nameLength = static_cast<uint32_t>(block.name.size());
        // A block without data is written with size 0 and no bytes.
        const uint32_t dataSize = block.data.Peek() ? block.data.Peek()->GetSize() : 0;
        // ok short-circuits, so after the first failed write nothing more goes into the sealed
        // stream.
        ok = ok && WriteU32(content, nameLength) && content->Write(block.name.data(), nameLength) == nameLength &&
             WriteU32(content, dataSize) &&
             (dataSize == 0 || content->Write(block.data.Peek()->GetData(), dataSize) == dataSize);
    }
    if (!ok) return E_FAIL;
    // Sealed in memory first, so a short write to out is seen.
    ref_ptr<GearMemStream> staged(new GearMemStream());
    // A zero size, or a size that differs from the staged bytes, means the seal was not written
    // whole.
    const uint32_t size = sealed->Save(staged.Get());
    if (size == 0 || staged->GetSize() != size) return E_FAIL;
    std::vector<uint8_t> bytes(size);
    staged->Seek(0);
    if (staged->Read(bytes.data(), size) != size) return E_FAIL;
    return out->Write(bytes.data(), size) == size ? S_OK : E_FAIL;
}

void GearSetInfoBlocks(IGBg* image, const std::vector<GearInfoBlock>& blocks) {
    image->ClearInfoBuffers();
    // Names pass as C strings, so a name holding a zero byte is cut there.
    for (const GearInfoBlock& block : blocks) image->AddInfoBuffer(block.name.c_str(), block.data.Peek());
}
