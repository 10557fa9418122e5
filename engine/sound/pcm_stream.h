// Streamed sounds: music, voices and looping effects decoded while they play. A 4-second
// output buffer, primed when the sound is played, plays in a loop while a pump job, hung
// under the device's own job tree (stepped by its 50 ms timer), writes decoded data behind
// the play cursor, moves the fades and ends the sound once its data has played. GearNullPcmStream stands in when
// there is no sound output.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/ref_ptr.h"
#include "engine/job/job.h"
#include "engine/sound/null_pcm.h"
#include "engine/sound/pcm_interfaces.h"

class GearPcmStream;

// Pumps one stream each step of the device's job tree; leaves the tree when it has ended.
class GearPcmStreamJob : public GearJob {
public:
    explicit GearPcmStreamJob(GearPcmStream* stream) : stream_(stream) {}

    void OnAttach() override;
    void Step() override;
    void OnDetach() override;

    // The stream lets go of its job: nothing is pumped any more.
    void Forget() { stream_ = nullptr; }
    GearPcmStream* Stream() const { return stream_; }

private:
    GearPcmStream* stream_;  // not counted: the stream forgets its job before it goes
};

class GearPcmStream : public GearUnknownImpl<IGPcmStream> {
public:
    static constexpr int kBufferSeconds = 4;
    // The pump leaves the buffer alone until this much has played.
    static constexpr uint32_t kRefillMinBytes = 10240;
    // Writes of this size or less are put off.
    static constexpr uint32_t kFillMinBytes = 1024;

    // Made by the device, which enters it into its live set.
    GearPcmStream(IGPcmDevice* device, bool prompt);
    ~GearPcmStream() override;

    HRESULT Play(bool loop) override { return PlayLoop(loop, -1); }
    HRESULT Stop() override;
    HRESULT SetVolume(int hundredthsDb) override;
    HRESULT SetFrequency(int hertz) override;
    HRESULT SetPan(int pan) override;
    int GetVolume() override { return volume_; }
    bool IsPlaying() override { return playing_; }
    int GetFrequency() override;
    int GetPan() override { return pan_; }
    int GetLevel(PcmLevelInfo* info) override;
    HRESULT Open(IGStream* source, IGPcmDecoder* decoder) override;
    HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) override;

    HRESULT Seek(int samplePosition) override;
    HRESULT PlayLoop(bool loop, int loopPosition) override;
    HRESULT StopNow() override;
    HRESULT SetFade(int fadeInMs, int fadeOutMs) override;
    HRESULT SetFadeIn(int ms) override;
    HRESULT SetFadeOut(int ms) override;
    int GetLengthMs() override;
    void Reserved() override {}
    int GetWriteOffset() override { return static_cast<int>(writeOffset_); }

    // For tests and tools: the output buffer (null while not playing), the pump job, and
    // the byte counts since the start of the play.
    plat::PcmBuffer* Buffer() const { return buffer_.get(); }
    GearPcmStreamJob* Job() { return job_.Get(); }
    int64_t BytesWritten() const { return written_; }
    int64_t BytesPlayed() const { return played_; }

private:
    friend class GearPcmStreamJob;
    enum class Phase { FadeIn, Steady, FadeOut };

    // Makes and primes the buffer and starts it (when the sound is played).
    void Begin();
    // One pump step; false when the sound has ended.
    bool PumpStep();
    // Takes in what has played and writes more; false once a sound that does not loop
    // has played all its data.
    bool Refill();
    void Fill(uint32_t bytes);
    void End();
    // Writes silence over [offset, offset + bytes) of the ring.
    void Silence(uint32_t offset, uint32_t bytes);
    void DropJob();

    ref_ptr<IGPcmDecoder> decoder_;
    ref_ptr<IGPcmDevice> device_;
    const bool prompt_;
    std::unique_ptr<plat::PcmBuffer> buffer_;
    ref_ptr<GearPcmStreamJob> job_;
    bool opened_ = false;
    bool loop_ = true;
    bool playing_ = false;
    bool stopRequested_ = false;
    Phase phase_ = Phase::FadeIn;
    uint32_t phaseStart_ = 0;
    int volume_ = 0;
    int fadeInMs_ = 0;
    int fadeOutMs_ = 0;
    int pan_ = 0;
    uint32_t size_ = 0;
    uint32_t writeOffset_ = 0;
    int64_t written_ = 0;
    int64_t played_ = 0;
    uint32_t lastCursor_ = 0;
    uint32_t carry_ = 0;
    bool refilled_ = false;
    uint32_t lastRefill_ = 0;
};

// Plays nothing and answers 0.
class GearNullPcmStream : public GearNullPcm<IGPcmStream> {
public:
    HRESULT Seek(int) override { return S_OK; }
    HRESULT PlayLoop(bool, int) override { return S_OK; }
    HRESULT StopNow() override { return S_OK; }
    HRESULT SetFade(int, int) override { return S_OK; }
    HRESULT SetFadeIn(int) override { return S_OK; }
    HRESULT SetFadeOut(int) override { return S_OK; }
    int GetLengthMs() override { return 0; }
    void Reserved() override {}
    int GetWriteOffset() override { return 0; }
};
