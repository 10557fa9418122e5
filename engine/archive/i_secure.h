// One transform of the key store: a reversible, length-keeping byte transform registered
// under a GUID. Writers transform their bytes with it and store the GUID beside them;
// readers look the GUID up in the store (IGSecureMng) and undo the transform.
//
// Encode and Decode make a new block of exactly the input's size that the caller owns
// (one reference); the input stays the caller's. Each call stands alone, so one object
// serves any number of blocks in any order. A negative result means failure.
#pragma once
#include "engine/base/i_buffer.h"
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"

struct IGSecure : IUnknown {
    virtual HRESULT Encode(IGBuffer* in, IGBuffer** out) = 0;
    virtual HRESULT Decode(IGBuffer* in, IGBuffer** out) = 0;
    virtual const GUID* GetGUID() = 0;
    // Set by the manager when it registers the object.
    virtual void SetGUID(const GUID* guid) = 0;
};

// Transforms that change each byte by its place in the block (in groups of 16) also undo a
// part of a block in place, without a copy: bytes [from, to), from a multiple of 16 and to a
// multiple of 16 or the block's end. Reached from an IGSecure by dynamic_cast.
class GearSecureRange {
public:
    // block holds the whole block of blockSize bytes.
    virtual void DecodeRange(uint8_t* block, uint32_t from, uint32_t to, uint32_t blockSize) = 0;
    // bytes holds only the block's bytes [from, to), wherever they lie (a reader's own buffer).
    virtual void DecodeBytes(uint8_t* bytes, uint32_t from, uint32_t to, uint32_t blockSize) = 0;

protected:
    ~GearSecureRange() = default;
};

// Runs one transform over a buffer: the new block (one reference held by the result), or
// an empty reference when the transform is missing or fails.
ref_ptr<IGBuffer> GearSecureEncode(IGSecure* secure, IGBuffer* in);
ref_ptr<IGBuffer> GearSecureDecode(IGSecure* secure, IGBuffer* in);
