// The WAVE decoder: PCM straight from the data chunk, anything else converted to 16-bit
// PCM block by block (IMA ADPCM by the engine's own decoder, other formats by a codec
// of the platform's registry) through a ring buffer. Handles looping to the "loop" cue,
// seeking, and the exact end of IMA ADPCM data by its "fact" sample count.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/sound/pcm_interfaces.h"
#include "engine/sound/ring_buffer.h"
#include "engine/sound/wav_stream.h"
#include "platform/audio_codec.h"

class GearPcmDecoder : public GearUnknownImpl<IGPcmDecoder> {
public:
    GearPcmDecoder();
    ~GearPcmDecoder() override;

    HRESULT Open(IGStream* source) override;
    HRESULT OpenFile(const char* path) override;
    HRESULT Close() override;
    void SetLoop(bool loop) override;
    void SetLoopPos(bool loop, int samplePosition) override;
    HRESULT Seek(uint32_t samplePosition) override;
    int Read(void* buffer, int bytes) override;
    const WAVEFORMATEX* GetFormat() override { return opened_ ? &output_ : nullptr; }
    int GetLengthMs() override;
    int GetBufferSize(int seconds) override;

private:
    // The data chunk as the codecs read it.
    class Source final : public plat::CodecSource {
    public:
        explicit Source(GearPcmDecoder& owner) : owner_(owner) {}
        size_t Read(void* buffer, size_t bytes) override;
        bool Seek(uint64_t position) override;
        uint64_t Tell() override;
        uint64_t Size() override;

    private:
        GearPcmDecoder& owner_;
    };

    int ReadPcm(uint8_t* out, int bytes);
    int ReadConverted(uint8_t* out, int bytes);
    // Decodes blocks until the ring holds something or nothing more comes.
    void Produce();
    void JumpToLoop();
    // The sound's length in samples, as far as it is known (0 when not).
    uint32_t TotalSamples() const;

    ref_ptr<GearWavStream> wav_;
    Source source_{*this};
    std::unique_ptr<plat::AudioDecodeStream> codec_;
    std::unique_ptr<GearRingBuffer> ring_;
    std::vector<int16_t> block_;
    WAVEFORMATEX output_{};
    bool opened_ = false;
    bool pcm_ = false;
    bool ima_ = false;
    bool loop_ = false;
    uint32_t loopPos_ = 0;
    uint32_t samplesPerBlock_ = 0;
    bool ended_ = false;    // the last block was produced
    bool failed_ = false;   // the codec met damaged data: nothing more comes
    uint32_t drop_ = 0;     // samples to leave out of the next block (a jump into a block)
};
