#include "engine/stream/lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/base/buffer.h"
#include "engine/registry/i_interface_mng.h"

namespace {

constexpr uint32_t kRingMask = GearLZSS::N - 1;

enum class DecodeEnd {
    Done,         // the wanted count is out, or the source ended after a whole token
    AfterFlag,    // the source ended right after a flag byte
    InsideMatch,  // the source ended between the two bytes of a match
    ShortSource,  // the source ran out before the wanted count
    Overflow,     // the data would not fit the output
};

struct DecodeState {
    uint32_t produced = 0;
    uint32_t consumed = 0;
};

// The bytes of a match whose source lies wholly before it (distance >= length), without
// writing past it: two overlapping copies of a fixed size cover any length from 3 to 18.
inline void CopyApart(uint8_t* d, const uint8_t* from, uint32_t length) {
    auto two = [&](uint32_t piece) {
        std::memcpy(d, from, piece);
        std::memcpy(d + length - piece, from + length - piece, piece);
    };
    if (length >= 16)
        two(16);
    else if (length >= 8)
        two(8);
    else if (length >= 4)
        two(4);
    else
        two(2);
}

// A match distance bytes back inside the output; a shorter distance than the length
// repeats the first distance bytes, so the copy doubles what it has already made.
inline void CopyMatch(uint8_t* d, uint32_t distance, uint32_t length) {
    const uint8_t* from = d - distance;
    if (distance >= length) {
        CopyApart(d, from, length);
    } else if (distance == 1) {
        std::memset(d, *from, length);
    } else {
        std::memcpy(d, from, distance);
        for (uint32_t k = distance; k < length; k *= 2) std::memcpy(d + k, d, std::min(k, length - k));
    }
}

// Whole groups while the source surely holds one (a flag byte and 16 bytes of tokens) and
// the output room for eight longest matches, so no token needs a check of its own. Stops
// at a group boundary; the careful loop below takes the rest.
void DecodeWholeGroups(const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t limit, uint32_t& produced,
                       uint32_t& consumed) {
    constexpr uint32_t kGroupSource = 1 + 8 * 2, kGroupOutput = 8 * GearLZSS::F;
    const uint8_t* s = src + consumed;
    uint8_t* d = out + produced;
    const uint8_t* const sourceEnd = src + srcSize;
    uint8_t* const outEnd = out + limit;
    for (;;) {
        // Groups that surely fit both ends; counted again when they are used up.
        size_t groups = std::min(size_t(sourceEnd - s) / kGroupSource, size_t(outEnd - d) / kGroupOutput);
        if (groups == 0) break;
        for (; groups > 0; --groups) {
            uint32_t flag = *s++;
            if (flag == 0xFF) {
                std::memcpy(d, s, 8);
                s += 8;
                d += 8;
                continue;
            }
            for (int token = 0; token < 8; ++token, flag >>= 1) {
                if (flag & 1) {
                    *d++ = *s++;
                    continue;
                }
                const uint32_t b0 = s[0], b1 = s[1];
                s += 2;
                const uint32_t position = b0 | ((b1 & 0xF0u) << 4);
                const uint32_t length = ((b1 & 0x0Fu) ^ 0x0Fu) + GearLZSS::THRESHOLD + 1;
                const auto at = uint32_t(d - out);
                uint32_t distance = (GearLZSS::kStart + at - position) & kRingMask;
                if (distance == 0) distance = GearLZSS::N;
                if (at >= distance) {
                    CopyMatch(d, distance, length);
                } else {
                    // Bytes before the first output byte are the zeroed ring.
                    int64_t from = int64_t{at} - distance;
                    for (uint32_t i = 0; i < length; ++i, ++from) d[i] = from < 0 ? 0 : out[from];
                }
                d += length;
            }
        }
    }
    produced = uint32_t(d - out);
    consumed = uint32_t(s - src);
}

// One decoder for every entry. Matches are copied from the output itself: a byte that
// lies before the first output byte is a byte of the zeroed initial ring. With a null
// output only the sizes are followed.
// untilSize: stop as soon as `limit` bytes are out (else the limit is a capacity and the
// whole source is decoded).
DecodeEnd DecodeCore(const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t limit, bool untilSize,
                     DecodeState& st) {
    uint32_t produced = 0, consumed = 0;
    if (out) DecodeWholeGroups(src, srcSize, out, limit, produced, consumed);
    uint32_t write = (GearLZSS::kStart + produced) & kRingMask;  // ring position of the next output byte
    uint32_t flags = 0;
    DecodeEnd end = DecodeEnd::Done;
    for (;;) {
        if (untilSize && produced == limit) break;
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (consumed == srcSize) {
                end = untilSize ? DecodeEnd::ShortSource : DecodeEnd::Done;
                break;
            }
            flags = src[consumed++] | 0xFF00u;
            if (!untilSize && consumed == srcSize) {
                end = DecodeEnd::AfterFlag;
                break;
            }
        }
        if (flags & 1) {
            if (consumed == srcSize) {
                end = untilSize ? DecodeEnd::ShortSource : DecodeEnd::Done;
                break;
            }
            if (produced == limit) {
                end = DecodeEnd::Overflow;
                break;
            }
            if (out) out[produced] = src[consumed];
            ++consumed;
            ++produced;
            write = (write + 1) & kRingMask;
            continue;
        }
        if (srcSize - consumed < 2) {
            if (consumed == srcSize)
                end = untilSize ? DecodeEnd::ShortSource : DecodeEnd::Done;
            else
                end = untilSize ? DecodeEnd::ShortSource : DecodeEnd::InsideMatch;
            break;
        }
        uint32_t b0 = src[consumed], b1 = src[consumed + 1];
        consumed += 2;
        uint32_t position = b0 | ((b1 & 0xF0u) << 4);
        uint32_t length = ((b1 & 0x0Fu) ^ 0x0Fu) + GearLZSS::THRESHOLD + 1;
        uint32_t room = limit - produced;
        if (length > room) {
            if (!untilSize) {
                end = DecodeEnd::Overflow;
                break;
            }
            length = room;
        }
        if (out) {
            // Distance back from the write position; 0 means a whole ring back.
            uint32_t distance = ((write - position) & kRingMask);
            if (distance == 0) distance = GearLZSS::N;
            uint8_t* dst = out + produced;
            if (produced >= distance) {
                const uint8_t* from = dst - distance;
                if (distance >= length) {
                    std::memcpy(dst, from, length);
                } else {
                    for (uint32_t i = 0; i < length; ++i) dst[i] = from[i];
                }
            } else {
                int64_t from = int64_t{produced} - distance;
                for (uint32_t i = 0; i < length; ++i, ++from) dst[i] = from < 0 ? 0 : out[from];
            }
        }
        produced += length;
        write = (write + length) & kRingMask;
    }
    st.produced = produced;
    st.consumed = consumed;
    return end;
}

// How many of the F bytes at a and b agree; byte 0 always does. Eight bytes at a time,
// little-endian, so the lowest differing bit names the first differing byte.
static_assert(std::endian::native == std::endian::little);
uint32_t MatchingPrefix(const uint8_t* a, const uint8_t* b) {
    for (uint32_t at = 1; at + 8 <= GearLZSS::F; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return at + static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
    }
    return a[GearLZSS::F - 1] == b[GearLZSS::F - 1] ? GearLZSS::F : GearLZSS::F - 1;
}

void FreeOutput(uint8_t** output) {
    delete[] *output;
    *output = nullptr;
}

ref_ptr<IGBuffer> NewBuffer(uint32_t size) {
    ref_ptr<IGBuffer> buffer;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearBuffer, buffer.ReceiveUnknown());
    if (!buffer) buffer = ref_ptr<IGBuffer>(new GearBuffer);
    buffer->Alloc(size);
    return buffer;
}

}  // namespace

void GearLZSS::InitChains() {
    std::fill(std::begin(head_), std::end(head_), kNoString);
    // The whole window, mirror included, so the output depends on the input alone.
    std::memset(window_, 0, sizeof window_);
}

uint32_t GearLZSS::HashAt(uint32_t r) const {
    const uint32_t three = uint32_t{window_[r]} << 16 | uint32_t{window_[r + 1]} << 8 | window_[r + 2];
    return (three * 2654435761u) >> (32 - kHashBits);
}

void GearLZSS::InsertNode(uint64_t at) {
    const uint32_t r = static_cast<uint32_t>(at) & kRingMask;
    uint32_t& head = head_[HashAt(r)];
    previous_[r] = head;
    head = static_cast<uint32_t>(at);
}

void GearLZSS::FindMatch(uint64_t at) {
    const uint32_t r = static_cast<uint32_t>(at) & kRingMask;
    const uint8_t* key = &window_[r];
    matchLength_ = 0;
    uint32_t three;
    std::memcpy(&three, key, 4);
    three &= 0xFFFFFF;
    // The walk takes the chain newest first and stops at the first string that the ring no
    // longer holds (4,078 bytes back is still held), at an 18-byte match, after comparing
    // kChainSteps strings that begin with the token's three bytes, or after passing
    // kStraySteps that only hash alike. The token is the longest match among the strings
    // compared, the newest of equally long ones: the longest in the window wherever at most
    // kChainSteps strings there start alike and few strays lie between, else the longest
    // among the nearest kChainSteps. So no walk takes more than 512 + 16 + 18 steps.
    // The zeros put in first are chained oldest first (so that an all-zero start matches at
    // 4,060); one of them that has left is passed over, not taken for the chain's end.
    // Counts are kept modulo 2^32: a link older than that can only name a ring position
    // whose string has the age the link shows, so the walk stays among the window's strings.
    uint32_t alike = kChainSteps, strays = kStraySteps;
    const auto now = static_cast<uint32_t>(at);
    for (uint32_t p = previous_[r];; p = previous_[p & kRingMask]) {
        if (now - p - 1 >= N - F) {
            // Before the first byte's string has left, whatever has left is one of the zeros.
            if (at >= kFirstString + (N - F) || p < kFirstString - F || p >= kFirstString) return;
            continue;
        }
        const uint8_t* string = &window_[p & kRingMask];
        uint32_t head;
        std::memcpy(&head, string, 4);
        if ((head & 0xFFFFFF) != three) {
            if (--strays == 0) return;
            continue;
        }
        // Compared whole: a test of the byte after the best so far would skip some, but where
        // most strings start alike it mispredicts so often that each step costs three.
        const uint32_t i = MatchingPrefix(key, string);
        // The newest of equally long matches wins.
        if (i > matchLength_) {
            matchPosition_ = p & kRingMask;
            matchLength_ = i;
            if (i >= F) return;
        }
        if (--alike == 0) return;
    }
}

// Runs the encoder and hands every finished group to finishGroup(bytes, count), which
// returns false to stop.
template <class Sink>
void GearLZSS::EncodeGroups(const uint8_t* source, uint32_t sourceSize, Sink finishGroup) {
    InitChains();
    uint32_t next = 0;
    uint32_t s = 0, r = kStart;
    // r's count of bytes since a ring that started N bytes before the first, so that a
    // string's age is a plain difference and an empty chain (0) is too old at first.
    uint64_t at = kFirstString;
    uint32_t len = 0;
    for (; len < F && next < sourceSize; ++len) window_[r + len] = source[next++];
    if (len == 0) return;
    // The zeros before r, nearest first, so that a first match into them names 4,060.
    for (uint32_t i = 1; i <= F; ++i) InsertNode(at - i);
    InsertNode(at);
    FindMatch(at);

    uint8_t group[1 + 8 * 2];
    uint32_t groupLen = 1;
    uint8_t mask = 1;
    group[0] = 0;
    do {
        if (matchLength_ > len) matchLength_ = len;
        if (matchLength_ <= THRESHOLD) {
            matchLength_ = 1;
            group[0] |= mask;
            group[groupLen++] = window_[r];
        } else {
            group[groupLen++] = static_cast<uint8_t>(matchPosition_);
            group[groupLen++] =
                static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) | ((matchLength_ - (THRESHOLD + 1)) ^ 0x0F));
        }
        mask = static_cast<uint8_t>(mask << 1);
        if (mask == 0) {
            if (!finishGroup(group, groupLen)) return;
            group[0] = 0;
            groupLen = 1;
            mask = 1;
        }
        // Every string enters a chain; only the next token's start is searched.
        uint32_t last = matchLength_;
        uint32_t i = 0;
        for (; i < last && next < sourceSize; ++i) {
            uint8_t c = source[next++];
            window_[s] = c;
            if (s < F - 1) window_[s + N] = c;
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            InsertNode(++at);
        }
        for (; i < last; ++i) {
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            ++at;
            if (--len) InsertNode(at);
        }
        if (len) FindMatch(at);
    } while (len > 0);
    if (groupLen > 1) finishGroup(group, groupLen);
}

int32_t GearLZSS::Encode(const void* source, uint8_t** output, uint32_t sourceSize, uint32_t* outputSize,
                         bool allocate) {
    if (!source || sourceSize == 0 || !outputSize || (allocate && !output)) return 1;
    const uint64_t refuseAt = uint64_t{sourceSize} * 2;
    uint8_t* out = nullptr;
    if (allocate) {
        out = new uint8_t[refuseAt];
        *output = out;
    }
    uint64_t size = 0;
    bool refused = false;
    EncodeGroups(static_cast<const uint8_t*>(source), sourceSize, [&](const uint8_t* group, uint32_t n) {
        if (size + n >= refuseAt) {
            refused = true;
            return false;
        }
        if (out) std::memcpy(out + size, group, n);
        size += n;
        return true;
    });
    if (refused) {
        if (allocate) FreeOutput(output);
        return 1;
    }
    *outputSize = static_cast<uint32_t>(size);
    return 0;
}

HRESULT GearLZSS::EncodeTo(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t* size,
                           bool allocate) {
    if (!source || sourceSize == 0) return 1;
    if (!output || !size) return E_FAIL;
    uint64_t capacity = *size;
    if (allocate) {
        if (capacity == 0) capacity = uint64_t{sourceSize} * 2;
        *output = new uint8_t[capacity];
    } else if (!*output && capacity > 0) {
        return E_FAIL;
    }
    uint8_t* out = *output;
    uint64_t written = 0;
    bool full = false;
    EncodeGroups(static_cast<const uint8_t*>(source), sourceSize, [&](const uint8_t* group, uint32_t n) {
        if (written + n > capacity) {
            full = true;
            return false;
        }
        std::memcpy(out + written, group, n);
        written += n;
        return true;
    });
    if (full) {
        if (allocate) FreeOutput(output);
        return E_FAIL;
    }
    *size = static_cast<uint32_t>(written);
    return 0;
}

uint32_t GearLZSS::GetEncodedSize(const void* source, uint32_t sourceSize) {
    if (!source) return 0;
    uint64_t size = 0;
    EncodeGroups(static_cast<const uint8_t*>(source), sourceSize, [&](const uint8_t*, uint32_t n) {
        size += n;
        return true;
    });
    return static_cast<uint32_t>(size);
}

int32_t GearLZSS::DecodeToSize(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t outputSize,
                               uint32_t* used, bool allocate) {
    if (outputSize == 0) return 1;
    if (!output || (!allocate && !*output)) return E_FAIL;
    if (!source) sourceSize = 0;
    if (allocate) *output = new uint8_t[outputSize];
    DecodeState st;
    DecodeEnd end = DecodeCore(static_cast<const uint8_t*>(source), sourceSize, *output, outputSize, true, st);
    if (used) *used = st.consumed;
    if (end != DecodeEnd::Done) {
        if (allocate) FreeOutput(output);
        return E_FAIL;
    }
    return 0;
}

int32_t GearLZSS::Decode(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t outputSize,
                         bool allocate) {
    return DecodeToSize(source, sourceSize, output, outputSize, nullptr, allocate);
}

HRESULT GearLZSS::DecodeAll(const void* source, uint32_t sourceSize, uint8_t** output, uint32_t* outputSize,
                            bool allocate) {
    if (!source || sourceSize == 0 || !output || !outputSize) return E_FAIL;
    uint32_t capacity = *outputSize;
    if (capacity == 0) {
        if (!allocate) return E_FAIL;
        capacity = GetDecodedSize(source, sourceSize);
    }
    if (allocate) {
        *output = new uint8_t[std::max<uint32_t>(capacity, 1)];
    } else if (!*output) {
        return E_FAIL;
    }
    DecodeState st;
    DecodeEnd end = DecodeCore(static_cast<const uint8_t*>(source), sourceSize, *output, capacity, false, st);
    if (end != DecodeEnd::Done && end != DecodeEnd::AfterFlag) {
        if (allocate) FreeOutput(output);
        return E_FAIL;
    }
    *outputSize = st.produced;
    return 0;
}

uint32_t GearLZSS::GetDecodedSize(const void* source, uint32_t sourceSize) {
    if (!source) return 0;
    DecodeState st;
    DecodeEnd end = DecodeCore(static_cast<const uint8_t*>(source), sourceSize, nullptr, UINT32_MAX, false, st);
    return end == DecodeEnd::Done ? st.produced : 0;
}

ref_ptr<IGBuffer> GearLZSSEncodeToBuffer(const void* source, uint32_t sourceSize) {
    GearLZSS lzss;
    uint32_t size = lzss.GetEncodedSize(source, sourceSize);
    ref_ptr<IGBuffer> buffer = NewBuffer(size);
    uint8_t* out = static_cast<uint8_t*>(buffer->GetData());
    if (size > 0) lzss.EncodeTo(source, sourceSize, &out, &size, false);
    return buffer;
}

ref_ptr<IGBuffer> GearLZSSDecodeToBuffer(const void* source, uint32_t sourceSize, uint32_t decodedSize) {
    GearLZSS lzss;
    if (decodedSize == 0) decodedSize = lzss.GetDecodedSize(source, sourceSize);
    ref_ptr<IGBuffer> buffer = NewBuffer(decodedSize);
    uint8_t* out = static_cast<uint8_t*>(buffer->GetData());
    uint32_t size = decodedSize;
    if (size > 0) lzss.DecodeAll(source, sourceSize, &out, &size, false);
    return buffer;
}
