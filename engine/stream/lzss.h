// The engine's general-purpose compressor: ring-buffer LZSS with a 4,096-byte window,
// matches of 3 to 18 bytes found through chains of earlier strings that hash alike.
//
// Stream: groups of one flag byte (bit 0 first; set = literal) and up to eight tokens.
// A literal is one byte; a match is b0, b1 with the absolute ring position
// b0 | (b1 & 0xF0) << 4 and the length ((b1 & 0x0F) ^ 0x0F) + 3. The ring starts zeroed
// with its write position at 4,078. The stream holds neither its decoded size nor an
// end code: the size travels beside it.
//
// Outputs that a call allocates come from new[] and are the caller's to delete[].
// Every decoder takes the source size and never reads past it nor writes past the output.
#pragma once
#include <cstdint>

#include "engine/base/i_buffer.h"
#include "engine/base/ref_ptr.h"

class GearLZSS : public GearObject {
public:
    static constexpr uint32_t N = 4096;
    static constexpr uint32_t F = 18;
    static constexpr uint32_t THRESHOLD = 2;
    static constexpr uint32_t NIL = N;
    static constexpr uint32_t kStart = N - F;
    // A token's search walks the strings whose first three bytes hash alike, newest first,
    // until it has compared kChainSteps that begin with the token's own three bytes or
    // passed kStraySteps that do not: a token is the longest match among those compared.
    static constexpr uint32_t kChainSteps = 512;
    static constexpr uint32_t kStraySteps = 16;

    GearLZSS() = default;

    // 0 on success with *outputSize set; 1 for an empty source (size untouched) or when
    // the output would reach 2 x sourceSize (the output is then freed and nulled). With
    // allocate clear nothing is written: only the size is computed.
    int32_t Encode(const void* source, uint8_t** output, uint32_t sourceSize, uint32_t* outputSize, bool allocate);
    // *size is the capacity on entry (0 with allocate: 2 x sourceSize) and the encoded size
    // on return. 0 on success, 1 for an empty source, E_FAIL when it does not fit (an output
    // this call allocated is then freed and nulled).
    HRESULT EncodeTo(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t* size, bool allocate);
    // What EncodeTo would produce; 0 for an empty source.
    uint32_t GetEncodedSize(const void* source, uint32_t sourceSize);

    // Decodes until exactly outputSize bytes are out, stopping inside a match if need be.
    // *used (may be null) gets the source bytes consumed: flag bytes, one per literal, two per
    // match begun. 1 when outputSize is 0; 0 on success; E_FAIL when the source runs out
    // first (an output this call allocated is then freed and nulled).
    int32_t DecodeToSize(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t outputSize,
                         uint32_t* used, bool allocate);
    int32_t Decode(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t outputSize, bool allocate);
    // Decodes the whole source. *outputSize is the output's capacity on entry (0 with
    // allocate: measured first) and the count produced on success. E_FAIL for an empty
    // source, a capacity of 0 without allocate, a source that ends inside a match, or
    // data that would not fit.
    HRESULT DecodeAll(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t* outputSize, bool allocate);
    // The decoded size of the whole source; 0 when it ends right after a flag byte or
    // inside a match.
    uint32_t GetDecodedSize(const void* source, uint32_t sourceSize);

private:
    template <class Sink>
    void EncodeGroups(const uint8_t* source, uint32_t sourceSize, Sink finishGroup);
    void InitChains();
    uint32_t HashAt(uint32_t r) const;
    void InsertNode(uint64_t at);
    void FindMatch(uint64_t at);

    // Wide enough that strings which only hash alike are rare in ordinary data.
    static constexpr uint32_t kHashBits = 14;
    static constexpr uint32_t kNoString = 0;
    // The count of the first byte's string (see EncodeGroups).
    static constexpr uint64_t kFirstString = N + kStart;

    uint8_t window_[N + F - 1] = {};
    // The newest string whose first three bytes hash alike, and for each string the one
    // before it: counts of bytes modulo 2^32, whose low 12 bits are ring positions.
    uint32_t head_[1u << kHashBits] = {};
    uint32_t previous_[N] = {};
    uint32_t matchPosition_ = 0;
    uint32_t matchLength_ = 0;
};

// The encoded bytes in a new byte block (made through the registry when there is one).
ref_ptr<IGBuffer> GearLZSSEncodeToBuffer(const void* source, uint32_t sourceSize);
// The decoded bytes in a new byte block; decodedSize 0 measures it first.
ref_ptr<IGBuffer> GearLZSSDecodeToBuffer(const void* source, uint32_t sourceSize, uint32_t decodedSize = 0);
