// Audio codecs: what turns the data of a WAVE file in a compressed format into 16-bit
// PCM, one block at a time. Codecs are registered process-wide; the sound decoder asks
// the registry for one that accepts a file's format (and the first bytes of its data).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

// The "fmt " chunk of a WAVE file (the fields after the classic 16 bytes in extra).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;  // after the size field
};

// The data chunk as a codec reads it; positions are bytes from its start.
class CodecSource {
public:
    virtual ~CodecSource() = default;
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() = 0;
    virtual uint64_t Size() = 0;
};

// One open conversion, reading from its source (which outlives it).
class AudioDecodeStream {
public:
    virtual ~AudioDecodeStream() = default;
    virtual int Channels() const = 0;
    virtual int Rate() const = 0;
    // Decodes the next block at the source's position and appends its interleaved
    // samples to out. Answers the frames added: 0 at the end of the data, -1 when the
    // data is damaged (nothing is added then).
    virtual long DecodeBlock(std::vector<int16_t>& out) = 0;
    // Back to the first sample.
    virtual bool Rewind() = 0;
    // The frames the whole data decodes to, or -1 when the codec cannot tell.
    virtual int64_t TotalFrames() { return -1; }
};

class AudioCodec {
public:
    virtual ~AudioCodec() = default;
    // Whether this codec reads data of that format; head holds the data's first bytes.
    virtual bool Accepts(const WaveFormat& format, const uint8_t* head, size_t headBytes) const = 0;
    // Null when the data cannot be read after all.
    virtual std::unique_ptr<AudioDecodeStream> Open(const WaveFormat& format, CodecSource& source) = 0;
};

// The registry (borrowed codecs, newest first).
void RegisterAudioCodec(AudioCodec* codec);
void UnregisterAudioCodec(AudioCodec* codec);
AudioCodec* FindAudioCodec(const WaveFormat& format, const uint8_t* head, size_t headBytes);

// Ogg Vorbis carried in a WAVE file: any tag but PCM and IMA ADPCM whose data begins
// with an Ogg page.
AudioCodec& VorbisCodec();

}  // namespace plat
