/*
 * Streams a decoded sound through a looping output buffer. PlayLoop checks the stream is open,
 * hangs a new pump job under the device's root job and calls Begin, which makes the buffer, primes
 * it with silence and half a buffer of data, and starts it at minimum volume. Each job Step runs
 * PumpStep, which sets the faded volume and calls Refill to silence what has played and top up
 * data through Fill; when it reports the end, the job detaches and OnDetach calls End. Stop only
 * asks for a fade-out, while StopNow ends at once, drops the job and closes the decoder.
 */
#include "engine/sound/pcm_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/archive/stream_mng.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "platform/clock.h"

namespace {

uint32_t Now() { return plat::CurrentClock().NowMs(); }

// Signed milliseconds since start: the clock wraps like a tick count.
int32_t Since(uint32_t start) { return static_cast<int32_t>(Now() - start); }

// 8-bit PCM is unsigned, so its midpoint 0x80 is silence; wider samples are signed and silent at
// 0.
uint8_t SilenceByte(const plat::PcmFormat& format) { return format.bits == 8 ? 0x80 : 0; }

}  // namespace

// ---- the pump job ----

void GearPcmStreamJob::OnAttach() {
    // The stream began when it was played; one that has ended since leaves at once.
    if (stream_ && !stream_->IsPlaying()) Detach();
}

// A forgotten job, whose stream_ is null, also leaves the tree on its next step.
void GearPcmStreamJob::Step() {
    if (stream_ && stream_->PumpStep()) return;
    // Ended: out of the tree in the same step.
    Detach();
}

// Any way out of the tree ends the stream's output; after Forget stream_ is null, so a stream that
// let go of its job is not touched.
void GearPcmStreamJob::OnDetach() {
    if (stream_) stream_->End();
    stream_ = nullptr;
}

// ---- the stream ----

GearPcmStream::GearPcmStream(IGPcmDevice* device, bool prompt) : device_(device), prompt_(prompt) {}

GearPcmStream::~GearPcmStream() {
    // Stopped first, so no pump job is left pointing here.
    StopNow();
    if (device_.Get()) device_->RemoveLiveSound(this);
}

// StopNow first drops any earlier decoder, job and buffer, so opening again starts clean and a
// failed open leaves the stream closed. With no decoder given, one is made through the interface
// manager.
HRESULT GearPcmStream::Open(IGStream* source, IGPcmDecoder* decoder) {
    StopNow();
    if (decoder) {
        decoder_ = ref_ptr<IGPcmDecoder>(decoder);
    } else if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
        mng->CreateInstance(CLSID_GearPcmDecoder, decoder_.ReceiveUnknown());
    }
    if (!decoder_.Get() || FAILED(decoder_->Open(source))) {
        decoder_.Release();
        return E_FAIL;
    }
    opened_ = true;
    return S_OK;
}

// A path that does not open returns E_FAIL before Open runs, so a sound already open stays open.
HRESULT GearPcmStream::OpenFile(const char* path, IGPcmDecoder* decoder) {
    ref_ptr<IGStream> stream = GearOpenDataStream(path);
    if (!stream.Get()) return E_FAIL;
    return Open(stream.Get(), decoder);
}

// Forget comes before Detach so that OnDetach finds no stream and does not end this one; the job
// may already have left the tree by itself, hence the parent check.
void GearPcmStream::DropJob() {
    if (!job_.Get()) return;
    job_->Forget();
    if (job_->HasParent()) job_->Detach();
    job_.Release();
}

HRESULT GearPcmStream::PlayLoop(bool loop, int loopPosition) {
    GearRootJob* root = device_.Get() ? device_->GetRootJob() : nullptr;
    if (!opened_ || !decoder_.Get() || !root) {
        // Not open: nothing will pump it, so it must not claim to play.
        playing_ = false;
        return E_FAIL;
    }
    loop_ = loop;
    stopRequested_ = false;
    playing_ = true;
    // A loop position of -1 asks only for looping; any other value goes to the decoder as the
    // point to loop back to.
    if (loopPosition == -1) decoder_->SetLoop(loop);
    else decoder_->SetLoopPos(loop, loopPosition);
    phase_ = Phase::FadeIn;
    // Playing again starts over: the old job lets go, the new one makes a new buffer.
    DropJob();
    job_ = ref_ptr<GearPcmStreamJob>(new GearPcmStreamJob(this));
    job_->SetResident();
    root->AddChild(job_.Get(), 0);
    // The first block is written now, not at the timer's next step: a sound is heard with
    // the click that asked for it, not up to a timer period later.
    Begin();
    // Begin leaves the buffer at minimum volume; this step sets the starting fade-in level at
    // once.
    PumpStep();
    return S_OK;
}

// Every count of the play is reset here, as playing again always makes a new buffer, sized by the
// decoder for kBufferSeconds.
void GearPcmStream::Begin() {
    written_ = played_ = 0;
    lastCursor_ = 0;
    size_ = 0;
    phase_ = Phase::FadeIn;

    buffer_.reset();
    const WAVEFORMATEX* out = decoder_.Get() ? decoder_->GetFormat() : nullptr;
    const int bytes = out ? decoder_->GetBufferSize(kBufferSeconds) : 0;
    if (out && bytes > 0 && device_.Get()) {
        plat::PcmBufferDesc desc;
        desc.controls = plat::kPcmCtrlVolume | plat::kPcmCtrlFrequency;
        desc.bytes = static_cast<uint32_t>(bytes);
        desc.format = plat::PcmFormat{out->wBitsPerSample, out->nChannels, static_cast<int>(out->nSamplesPerSec)};
        desc.prompt = prompt_;
        device_->CreateSoundBuffer(desc, &buffer_);
    }
    if (buffer_) {
        size_ = buffer_->Size();
        void *first = nullptr, *second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        if (size_ > 0 && buffer_->Lock(0, size_, &first, &firstBytes, &second, &secondBytes)) {
            std::memset(first, SilenceByte(buffer_->Format()), firstBytes);
            if (!buffer_->Unlock(first, firstBytes, second, secondBytes)) buffer_.reset();
        } else {
            buffer_.reset();
        }
    }
    if (!buffer_) {
        // The next pump step ends the sound.
        opened_ = false;
        size_ = 0;
        // playing_ stays true so PumpStep gets past its first check and reaches End, which the
        // job's step turns into leaving the tree.
        playing_ = true;
        return;
    }

    buffer_->SetPosition(0);
    carry_ = 0;
    writeOffset_ = 0;
    lastCursor_ = 0;
    written_ = played_ = 0;
    // Primes half the ring: for a size_ of 400000, Fill asks 200000, under its cap of 9 * 400000 /
    // 10 - 0 = 360000, so up to 200000 decoded bytes go in from offset 0.
    Fill(size_ / 2);
    lastRefill_ = Now();
    refilled_ = true;

    phaseStart_ = Now();
    buffer_->SetVolume(plat::kPcmVolumeMin);
    buffer_->SetPan(pan_);
    buffer_->Play(true);
    playing_ = true;
}

bool GearPcmStream::PumpStep() {
    if (!playing_) return false;
    if (!opened_ || !buffer_) {
        End();
        return false;
    }
    // A fade moves between 60% and 100% of (volume + 10000), then a fade-out cuts. The
    // factor is kept as a fraction so the volume is truncated from its exact value.
    const int64_t t = Since(phaseStart_);
    int64_t num = 1, den = 1;
    switch (phase_) {
    case Phase::FadeIn:
        if (t >= fadeInMs_) num = den = 1;
        else if (t < 0) num = 6, den = 10;
        else num = 6000 * int64_t{fadeInMs_} + 4000 * t, den = 10000 * int64_t{fadeInMs_};
        // Steady comes only once t passes fadeInMs_, so the step at exactly that time still sets
        // the full level; a fade-in of 0 goes Steady on the first step after the clock moves.
        if (t > fadeInMs_) phase_ = Phase::Steady;
        break;
    case Phase::Steady:
        break;
    case Phase::FadeOut:
        // The fade-out holds 60% at exactly fadeOutMs_ and ends the sound on the first step after
        // it; with a fade-out of 0 that is the first step once the clock has moved.
        if (t > fadeOutMs_) {
            End();
            return false;
        }
        if (t >= fadeOutMs_) num = 6, den = 10;
        else if (t < 0) num = den = 1;
        else num = 10000 * int64_t{fadeOutMs_} - 4000 * t, den = 10000 * int64_t{fadeOutMs_};
        break;
    }
    // With volume_ 0 and a 1000 ms fade-in at t = 500: num 8000000, den 10000000, faded = (10000 *
    // 8000000 - 10000 * 10000000) / 10000000 = -2000; at t = 0 it is -4000 and at t = 1000 it is
    // 0.
    const int faded = static_cast<int>((int64_t{volume_ + 10000} * num - 10000 * den) / den);
    const int master = device_.Get() ? device_->GetMasterVolume() : 0;
    buffer_->SetVolume(GearCombineVolume(faded, master));

    if (!Refill()) {
        End();
        return false;
    }
    // The fade-out clock starts here, so the next step sees t near 0 and the full level, then
    // falls toward 60%.
    if (stopRequested_ && phase_ != Phase::FadeOut) {
        phase_ = Phase::FadeOut;
        phaseStart_ = Now();
    }
    return true;
}

// Lock may hand back two parts when the range crosses the end of the ring; both are set to the
// silence byte.
void GearPcmStream::Silence(uint32_t offset, uint32_t bytes) {
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (bytes == 0 || !buffer_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes)) return;
    const uint8_t silence = SilenceByte(buffer_->Format());
    std::memset(first, silence, firstBytes);
    if (second) std::memset(second, silence, secondBytes);
    buffer_->Unlock(first, firstBytes, second, secondBytes);
}

bool GearPcmStream::Refill() {
    uint32_t cursor = 0;
    buffer_->GetPosition(&cursor, nullptr);
    // An unmoved cursor means nothing has played since the last step.
    if (cursor == lastCursor_) return true;
    // Exactly the bytes between the two cursors, across the end of the ring or not.
    const uint32_t justPlayed = cursor > lastCursor_ ? cursor - lastCursor_ : size_ - lastCursor_ + cursor;
    // lastCursor_ stays put, so small moves add up until a later step takes them in together.
    if (justPlayed < kRefillMinBytes) return true;

    // What has played must not play again should the data run out.
    Silence(lastCursor_, justPlayed);
    played_ += justPlayed;
    lastRefill_ = Now();
    refilled_ = true;
    lastCursor_ = cursor;

    const int64_t size = size_;
    const int64_t lead = std::max<int64_t>(0, written_ - played_);
    // For size 400000 and lead 250000: min(100000, 110000, 110000) = 100000; with lead 330000 it
    // is 30000; with lead 360000 it is 0 and nothing is written.
    const int64_t amount =
        std::min({size / 4, std::max<int64_t>(0, 9 * size / 10 - lead), size - lead - size / 10});
    if (amount > kFillMinBytes) Fill(static_cast<uint32_t>(amount));
    // played_ counts every byte the cursor passes, silence too, so once the decoder stops giving
    // data written_ stops growing and played_ overtakes it, ending a sound that does not loop.
    return loop_ || played_ <= written_;
}

// carry_ holds bytes asked for earlier but not yet written; they are added to this request.
void GearPcmStream::Fill(uint32_t bytes) {
    if (bytes == 0 || !buffer_ || size_ == 0) return;
    const int64_t size = size_;
    const int64_t lead = std::max<int64_t>(0, written_ - played_);
    int64_t count = std::min<int64_t>(bytes, std::max<int64_t>(0, 9 * size / 10 - lead)) + carry_;
    carry_ = 0;
    // Never over bytes that have not played yet.
    count = std::min(count, size - lead);
    // For size 400000, writeOffset_ 390000 and count 20000: carry_ becomes 10000 and count 10000,
    // so this write stops at the ring's end and the next starts at offset 0.
    if (writeOffset_ + count > size) {
        carry_ = static_cast<uint32_t>(writeOffset_ + count - size);
        count = size - writeOffset_;
    }
    if (count <= 0) return;

    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!buffer_->Lock(writeOffset_, static_cast<uint32_t>(count), &first, &firstBytes, &second, &secondBytes)) {
        buffer_->Stop();
        return;
    }
    // A negative read counts as 0; with nothing read the region is left as it was, which Begin's
    // priming or Refill's Silence has already made silent.
    const int read = std::max(0, decoder_->Read(first, static_cast<int>(firstBytes)));
    if (read > 0 && static_cast<uint32_t>(read) < firstBytes)
        std::memset(static_cast<uint8_t*>(first) + read, SilenceByte(buffer_->Format()), firstBytes - read);
    if (!buffer_->Unlock(first, firstBytes, second, secondBytes)) {
        buffer_->Stop();
        return;
    }
    // The offset moves by what was read, not by count, so a short read's silent tail is written
    // over by the next Fill.
    writeOffset_ = static_cast<uint32_t>((writeOffset_ + static_cast<uint32_t>(read)) % size_);
    if (read < count) carry_ = static_cast<uint32_t>(count - read);
    written_ += read;
}

// The buffer is stopped and freed only while playing; IsPlaying then answers false, which is how
// callers see the sound has ended.
void GearPcmStream::End() {
    if (playing_ && buffer_) {
        buffer_->Stop();
        buffer_.reset();
    }
    playing_ = false;
}

// Only a request: the next pump step starts the fade-out, and PlayLoop clears it.
HRESULT GearPcmStream::Stop() {
    stopRequested_ = true;
    return S_OK;
}

// End runs before DropJob, whose Forget keeps OnDetach from ending again; with the decoder
// released, PlayLoop fails until the next Open.
HRESULT GearPcmStream::StopNow() {
    End();
    DropJob();
    if (decoder_.Get()) decoder_->Close();
    decoder_.Release();
    buffer_.reset();
    opened_ = false;
    return S_OK;
}

HRESULT GearPcmStream::SetVolume(int hundredthsDb) {
    // The pump applies it at its next step, with the fade.
    volume_ = hundredthsDb;
    return S_OK;
}

// The value is not kept: with no buffer it is dropped, and each Begin makes a new buffer.
HRESULT GearPcmStream::SetFrequency(int hertz) {
    if (!buffer_) return S_OK;
    return buffer_->SetFrequency(hertz) ? S_OK : E_FAIL;
}

HRESULT GearPcmStream::SetPan(int pan) {
    pan_ = pan;
    if (!buffer_) return S_OK;
    // Made without pan control: refused, the value is still kept.
    return buffer_->SetPan(pan) ? S_OK : E_FAIL;
}

// 0 while there is no buffer, before play or after End.
int GearPcmStream::GetFrequency() { return buffer_ ? buffer_->Frequency() : 0; }

// Negative positions become 0; data already written to the buffer still plays before the new
// position is heard.
HRESULT GearPcmStream::Seek(int samplePosition) {
    if (opened_ && decoder_.Get()) decoder_->Seek(static_cast<uint32_t>(std::max(samplePosition, 0)));
    return S_OK;
}

// The durations are read on each pump step, so a change during a fade rescales it from the phase's
// start.
HRESULT GearPcmStream::SetFade(int fadeInMs, int fadeOutMs) {
    fadeInMs_ = fadeInMs;
    fadeOutMs_ = fadeOutMs;
    return S_OK;
}

HRESULT GearPcmStream::SetFadeIn(int ms) {
    fadeInMs_ = ms;
    return S_OK;
}

HRESULT GearPcmStream::SetFadeOut(int ms) {
    fadeOutMs_ = ms;
    return S_OK;
}

int GearPcmStream::GetLengthMs() { return decoder_.Get() ? decoder_->GetLengthMs() : 0; }

// Returns 1 with no info or no decoder format, else 0. Copies 100 frames from the play cursor,
// joining the two parts when they cross the ring's end, and fills only what the flags ask for.
int GearPcmStream::GetLevel(PcmLevelInfo* info) {
    const WAVEFORMATEX* format = decoder_.Get() ? decoder_->GetFormat() : nullptr;
    if (!info || !format) return 1;
    const int channels = std::min<int>(format->nChannels, 8);
    if (info->flags & PCM_LEVEL_CHANNELS) info->channels = channels;

    const int sampleBytes = format->wBitsPerSample / 8;
    if (buffer_ && sampleBytes > 0 && channels > 0) {
        // The frame stride uses all channels, though at most 8 are reported; 16-bit stereo gives 4
        // bytes a frame and a 400-byte window.
        const int frameBytes = format->nChannels * sampleBytes;
        const uint32_t bytes = static_cast<uint32_t>(frameBytes * 100);
        uint32_t cursor = 0;
        buffer_->GetPosition(&cursor, nullptr);
        void *first = nullptr, *second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        // A window larger than the buffer, or a failed lock, leaves values, means and peaks
        // untouched.
        if (bytes <= buffer_->Size() && buffer_->Lock(cursor, bytes, &first, &firstBytes, &second, &secondBytes)) {
            std::vector<uint8_t> window(bytes);
            std::memcpy(window.data(), first, firstBytes);
            if (second) std::memcpy(window.data() + firstBytes, second, secondBytes);
            buffer_->Unlock(first, firstBytes, second, secondBytes);

            // As a signed 16-bit value: wider data by its top two bytes; 8-bit data is
            // unsigned around 0x80.
            auto sample = [&](int frame, int channel) -> int32_t {
                const uint8_t* p = window.data() + frame * frameBytes + channel * sampleBytes;
                if (sampleBytes == 1) return (static_cast<int32_t>(p[0]) - 128) * 256;
                // For 24-bit data top is 1, so bytes 1 and 2 of the sample form the value; 8-bit
                // 0x00 gives -32768 and 0xFF gives 32512.
                const int top = sampleBytes - 2;
                return static_cast<int16_t>(static_cast<uint16_t>(p[top] | (p[top + 1] << 8)));
            };
            if (info->flags & PCM_LEVEL_VALUES)
                for (int c = 0; c < channels; ++c) info->values[c] = sample(0, c);
            const bool means = info->flags & PCM_LEVEL_MEANS;
            const bool peaks = info->flags & PCM_LEVEL_PEAKS;
            if (means || peaks) {
                if (means) std::memset(info->means, 0, sizeof info->means);
                if (peaks) std::memset(info->peaks, 0, sizeof info->peaks);
                // Window w covers the first kWindows[w] frames: means[0] is the mean magnitude of
                // 10 frames, peaks[2] the largest of all 100.
                static constexpr int kWindows[3] = {10, 50, 100};
                for (int f = 0; f < 100; ++f) {
                    for (int c = 0; c < channels; ++c) {
                        const int32_t m = std::abs(sample(f, c));
                        for (int w = 0; w < 3; ++w) {
                            if (f >= kWindows[w]) continue;
                            if (means) info->means[w][c] += m;
                            if (peaks) info->peaks[w][c] = std::max(info->peaks[w][c], m);
                        }
                    }
                }
                if (means)
                    for (int w = 0; w < 3; ++w)
                        for (int c = 0; c < channels; ++c) info->means[w][c] /= kWindows[w];
            }
        }
    }
    // played_ moves only when Refill takes in a step, so the time since that refill is added: at
    // 176400 bytes a second, played_ 352800 gives 2000 ms, and 30 ms later 2030.
    if (info->flags & PCM_LEVEL_TIME) {
        const int64_t perSecond = format->nAvgBytesPerSec;
        int64_t ms = perSecond > 0 ? played_ * 1000 / perSecond : 0;
        if (refilled_) ms += Since(lastRefill_);
        info->playTimeMs = static_cast<int32_t>(ms);
    }
    return 0;
}
