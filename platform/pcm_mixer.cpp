/*
 * Implements PcmMixer. Each MixerBuffer enters the shared Core's list when made and leaves it when
 * destroyed, both under Core's one mutex, which every setter and Render also take. The owner
 * writes samples through Lock/Unlock, which work on a private staging copy. Render zeroes a 32-bit
 * stereo accumulator, lets each chosen buffer add its frames (stepped in 32.32 fixed point,
 * linearly interpolated, scaled per side), then clips the sums to 16 bits. Buffers hold the Core
 * by shared_ptr, so a buffer that outlives its mixer still has a list and a lock.
 */
#include "platform/pcm_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/inheriting_mutex.h"

namespace plat {

namespace {

// Declared here so Core can list buffers before the class is defined.
class MixerBuffer;

}  // namespace

// The mixing thread may run at real-time priority while the game's thread holds the lock.
struct PcmMixer::Core {
    // Mutable so const queries such as Format and BufferCount can lock it.
    mutable InheritingMutex mutex;
    // Borrowed pointers: each buffer adds itself in its constructor and erases itself in its
    // destructor.
    std::vector<MixerBuffer*> buffers;
    // Only stored and returned; Render never reads it.
    PcmFormat format{16, 2, kOutputRate};
    // Kept between renders so its storage is reused; Render reassigns it to the frame count each
    // time.
    std::vector<int32_t> accumulator;
};

namespace {

int ClampVolume(int v) { return std::clamp(v, kPcmVolumeMin, kPcmVolumeMax); }

class MixerBuffer final : public PcmBuffer {
public:
    MixerBuffer(std::shared_ptr<PcmMixer::Core> core, const PcmBufferDesc& desc)
        : core_(std::move(core)),
          controls_(desc.controls),
          format_(desc.format),
          prompt_(desc.prompt),
          frequency_(desc.format.rate) {
        // The size rounds down to whole frames: with 16-bit stereo (4 bytes), 1001 bytes become
        // 1000. The fill is silence: 0x80 for unsigned 8-bit, 0 for signed 16-bit.
        const uint32_t align = static_cast<uint32_t>(format_.BlockAlign());
        data_.assign(desc.bytes / align * align, format_.bits == 8 ? 0x80 : 0);
        // Registration takes the lock because Render walks the list on the mixing thread.
        std::lock_guard lock(core_->mutex);
        core_->buffers.push_back(this);
    }
    ~MixerBuffer() override {
        // Erased while the buffer's members still exist, so a render under the lock never reaches
        // a half-destroyed buffer.
        std::lock_guard lock(core_->mutex);
        std::erase(core_->buffers, this);
    }

    uint32_t Size() const override { return static_cast<uint32_t>(data_.size()); }
    PcmFormat Format() const override { return format_; }

    bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        // Refuses a second Lock before Unlock, null first pointers, zero bytes, an offset at or
        // past the end, and a region larger than the ring.
        if (locked_ || !first || !firstBytes || bytes == 0 || offset >= Size() || bytes > Size()) return false;
        // The owner writes into a copy; Unlock hands it over under the lock, so the mixing
        // thread never sees half-written memory.
        staging_.resize(bytes);
        // The part before the wrap: with Size 1000, offset 900 and 300 bytes, n1 is 100 and the
        // second piece is 200 bytes from the start.
        const uint32_t n1 = std::min(bytes, Size() - offset);
        {
            std::lock_guard lock(core_->mutex);
            // Current bytes are copied in, so the parts the owner leaves alone go back unchanged
            // at Unlock.
            std::memcpy(staging_.data(), data_.data() + offset, n1);
            std::memcpy(staging_.data() + n1, data_.data(), bytes - n1);
        }
        *first = staging_.data();
        *firstBytes = n1;
        if (second) *second = bytes > n1 ? staging_.data() + n1 : nullptr;
        if (secondBytes) *secondBytes = bytes - n1;
        // A wrapping region needs a second pointer; without one the call fails and stays unlocked,
        // though the outputs were already set.
        if (!second && bytes > n1) return false;
        lockOffset_ = offset;
        locked_ = true;
        return true;
    }

    bool Unlock(void* first, uint32_t firstBytes, void*, uint32_t secondBytes) override {
        // Only the staging copy that Lock handed out is accepted, and the counts may not exceed
        // it.
        if (!locked_ || first != staging_.data() || firstBytes + secondBytes > staging_.size()) return false;
        locked_ = false;
        const uint32_t n1 = std::min(firstBytes, Size() - lockOffset_);
        const uint32_t n2 = std::min<uint32_t>(secondBytes, Size());
        std::lock_guard lock(core_->mutex);
        std::memcpy(data_.data() + lockOffset_, staging_.data(), n1);
        // The second piece is read from staging right after firstBytes, the count the caller
        // passes.
        std::memcpy(data_.data(), staging_.data() + firstBytes, n2);
        return true;
    }

    bool Play(bool loop) override {
        if (data_.empty()) return false;
        std::lock_guard lock(core_->mutex);
        playing_ = true;
        looping_ = loop;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(core_->mutex);
        playing_ = false;
    }
    bool IsPlaying() const override {
        std::lock_guard lock(core_->mutex);
        return playing_;
    }
    bool IsLooping() const override {
        std::lock_guard lock(core_->mutex);
        return looping_;
    }
    void GetPosition(uint32_t* play, uint32_t* write) const override {
        std::lock_guard lock(core_->mutex);
        // What the mixer has taken is gone: writing is safe right at the play cursor.
        const uint32_t bytes = frame_ * static_cast<uint32_t>(format_.BlockAlign());
        if (play) *play = bytes;
        if (write) *write = bytes;
    }
    bool SetPosition(uint32_t play) override {
        if (play >= Size() && play != 0) return false;
        std::lock_guard lock(core_->mutex);
        // Rounds down to a frame: with 4-byte frames, 1003 gives frame 250. The fraction is reset
        // so playback starts on that frame.
        frame_ = play / static_cast<uint32_t>(format_.BlockAlign());
        fraction_ = 0;
        return true;
    }

    bool SetVolume(int v) override {
        if (!(controls_ & kPcmCtrlVolume)) return false;
        std::lock_guard lock(core_->mutex);
        volume_ = ClampVolume(v);
        UpdateGains();
        return true;
    }
    int Volume() const override { return volume_; }
    bool SetFrequency(int hertz) override {
        // The same range PcmFormat::Valid allows for rates.
        if (!(controls_ & kPcmCtrlFrequency) || hertz < 100 || hertz > 200000) return false;
        std::lock_guard lock(core_->mutex);
        frequency_ = hertz;
        return true;
    }
    int Frequency() const override { return frequency_; }
    bool SetPan(int p) override {
        if (!(controls_ & kPcmCtrlPan)) return false;
        std::lock_guard lock(core_->mutex);
        pan_ = std::clamp(p, -10000, 10000);
        UpdateGains();
        return true;
    }
    int Pan() const override { return pan_; }

    // Adds this buffer's next frames to acc (stereo pairs). Called with the lock held.
    void MixInto(int32_t* acc, size_t frames) {
        if (!playing_ || data_.empty()) return;
        const uint32_t total = Size() / static_cast<uint32_t>(format_.BlockAlign());
        // Source frames per output frame in 32.32: 22050 Hz gives 0x80000000 (half a frame), 44100
        // Hz gives exactly 1<<32.
        const uint64_t step = (static_cast<uint64_t>(frequency_) << 32) / PcmMixer::kOutputRate;
        // Everything the loop reads is a local: the stores into acc could otherwise alias
        // the members, and they would be read back every frame.
        const FrameReader general{data_.data(), format_.channels, format_.bits, format_.BlockAlign()};
        // 16-bit mono and stereo get readers with the channel count fixed at compile time.
        if (format_.bits == 16 && format_.channels == 1)
            Mix(acc, frames, total, step, [&](uint32_t f, int32_t& l, int32_t& r) { Read16<1>(f, l, r); });
        else if (format_.bits == 16 && format_.channels == 2)
            Mix(acc, frames, total, step, [&](uint32_t f, int32_t& l, int32_t& r) { Read16<2>(f, l, r); });
        else
            Mix(acc, frames, total, step, general);
    }

    bool playing() const { return playing_; }
    bool prompt() const { return prompt_; }

private:
    template <int Channels>
    [[gnu::always_inline]] void Read16(uint32_t frame, int32_t& l, int32_t& r) const {
        int16_t s[2] = {0, 0};
        // memcpy copies the samples without relying on alignment. With one channel, s[Channels -
        // 1] is s[0], so mono feeds both sides.
        std::memcpy(s, data_.data() + static_cast<size_t>(frame) * (2 * Channels), 2 * Channels);
        l = s[0];
        r = s[Channels - 1];
    }

    // The mixing loop over one way of reading frames.
    template <class Read>
    [[gnu::always_inline]] void Mix(int32_t* acc, size_t frames, uint32_t total, uint64_t step, const Read& read) {
        const int64_t gainLeft = gainLeft_, gainRight = gainRight_;
        const bool looping = looping_;
        uint32_t frame = frame_, fraction = fraction_;
        for (size_t i = 0; i < frames; ++i) {
            int32_t l, r;
            read(frame, l, r);
            // A zero fraction lies exactly on a frame, so no blending is needed.
            if (fraction != 0) {
                // Between two frames: the next one is the first again only when looping.
                const uint32_t next = frame + 1;
                int32_t l2 = l, r2 = r;
                // At the end of a buffer that does not loop, the next frame stays equal to the
                // current one, so the last sample is held.
                if (next < total)
                    read(next, l2, r2);
                else if (looping)
                    read(0, l2, r2);
                // The top 16 bits of the fraction weight the blend: 0x80000000 gives f = 0x8000,
                // the midpoint of the two samples.
                const int64_t f = fraction >> 16;
                l += static_cast<int32_t>(((l2 - l) * f) >> 16);
                r += static_cast<int32_t>(((r2 - r) * f) >> 16);
            }
            // The 16.16 gain is applied with rounding; a gain of 1<<16 leaves the sample
            // unchanged.
            acc[2 * i] += static_cast<int32_t>((l * gainLeft + 32768) >> 16);
            acc[2 * i + 1] += static_cast<int32_t>((r * gainRight + 32768) >> 16);
            // The fraction's carry moves frame, possibly by several frames when the step is above
            // one.
            const uint64_t moved = static_cast<uint64_t>(fraction) + step;
            fraction = static_cast<uint32_t>(moved);
            frame += static_cast<uint32_t>(moved >> 32);
            if (frame >= total) {
                if (looping) {
                    // The modulo wraps a step past the end back into range. CreateBuffer ensures
                    // total is at least 1.
                    frame %= total;
                } else {
                    // Stopping at the end rewinds to 0, as PcmBuffer::Play promises; the remaining
                    // output frames get nothing from this buffer.
                    playing_ = false;
                    frame_ = 0;
                    fraction_ = 0;
                    return;
                }
            }
        }
        frame_ = frame;
        fraction_ = fraction;
    }

    // One frame as a stereo pair of 16-bit values: mono goes to both sides, further
    // channels join the left (even) or right (odd) side in equal parts.
    struct FrameReader {
        const uint8_t* data;
        int channels;
        int bits;
        int blockAlign;

        [[gnu::always_inline]] void operator()(uint32_t frame, int32_t& l, int32_t& r) const {
            const int ch = channels;
            const uint8_t* p = data + static_cast<size_t>(frame) * static_cast<size_t>(blockAlign);
            // The usual forms without the general form's divisions.
            if (bits == 16 && ch <= 2) {
                int16_t s[2] = {0, 0};
                std::memcpy(s, p, static_cast<size_t>(ch) * 2);
                l = s[0];
                r = ch == 2 ? s[1] : s[0];
                return;
            }
            auto sample = [&](int c) -> int32_t {
                // Unsigned 8-bit is centred and scaled to 16 bits: 0x80 gives 0, 0xFF gives 32512.
                if (bits == 8) return (static_cast<int32_t>(p[c]) - 128) << 8;
                // General 16-bit samples are assembled little-endian from their two bytes.
                return static_cast<int16_t>(static_cast<uint16_t>(p[2 * c] | (p[2 * c + 1] << 8)));
            };
            if (ch == 1) {
                l = r = sample(0);
                return;
            }
            int32_t sl = 0, sr = 0;
            for (int c = 0; c < ch; c += 2) sl += sample(c);
            for (int c = 1; c < ch; c += 2) sr += sample(c);
            // Averages each side: with 6 channels, left is (0+2+4)/3 and right (1+3+5)/3; with 3
            // channels, left is (0+2)/2 and right is channel 1 alone.
            l = sl / ((ch + 1) / 2);
            r = sr / (ch / 2);
        }
    };

    void UpdateGains() {
        const int32_t g = PcmMixer::GainOf(volume_);
        // Pan lowers the other side by its amount.
        gainLeft_ = pan_ > 0 ? static_cast<int32_t>((static_cast<int64_t>(g) * PcmMixer::GainOf(-pan_)) >> 16) : g;
        gainRight_ = pan_ < 0 ? static_cast<int32_t>((static_cast<int64_t>(g) * PcmMixer::GainOf(pan_)) >> 16) : g;
    }

    std::shared_ptr<PcmMixer::Core> core_;
    uint32_t controls_;
    PcmFormat format_;
    const bool prompt_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> staging_;
    uint32_t lockOffset_ = 0;
    bool locked_ = false;
    // Shared with the mixing thread (under the lock).
    bool playing_ = false;
    bool looping_ = false;
    uint32_t frame_ = 0;
    uint32_t fraction_ = 0;  // 0.32 fixed point between frame_ and the next
    int volume_ = 0;
    int pan_ = 0;
    int frequency_;
    int32_t gainLeft_ = 1 << 16;
    int32_t gainRight_ = 1 << 16;
};

}  // namespace

PcmMixer::PcmMixer() : core_(std::make_shared<Core>()) {}

PcmMixer::~PcmMixer() = default;

std::unique_ptr<PcmBuffer> PcmMixer::CreateBuffer(const PcmBufferDesc& desc) {
    // A size below one frame is refused, so every buffer holds at least one frame.
    if (!desc.format.Valid() || desc.bytes < static_cast<uint32_t>(desc.format.BlockAlign())) return nullptr;
    return std::make_unique<MixerBuffer>(core_, desc);
}

bool PcmMixer::SetFormat(const PcmFormat& format) {
    if (!format.Valid()) return false;
    std::lock_guard lock(core_->mutex);
    core_->format = format;
    return true;
}

PcmFormat PcmMixer::Format() const {
    std::lock_guard lock(core_->mutex);
    return core_->format;
}

int32_t PcmMixer::GainOf(int hundredthsDb) {
    // At or below -10000 the gain is exactly 0, not the tiny 10^-5 the formula would give; 0 and
    // above is unity.
    if (hundredthsDb <= kPcmVolumeMin) return 0;
    if (hundredthsDb >= 0) return 1 << 16;
    // 10^(dB/20), with hundredths of a dB hence /2000: -600 gives about 0.501 × 65536, rounded to
    // 32846.
    return static_cast<int32_t>(std::lround(std::pow(10.0, hundredthsDb / 2000.0) * 65536.0));
}

void PcmMixer::Render(int16_t* out, size_t frames, Lanes lanes) {
    std::lock_guard lock(core_->mutex);
    std::vector<int32_t>& acc = core_->accumulator;
    acc.assign(frames * 2, 0);
    for (MixerBuffer* b : core_->buffers)
        if (lanes == Lanes::kAll || b->prompt() == (lanes == Lanes::kPrompt)) b->MixInto(acc.data(), frames);
    // Sums of several buffers can exceed 16 bits; each is clipped to -32768..32767.
    for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

int PcmMixer::LockProtocol() const { return core_->mutex.Protocol(); }

size_t PcmMixer::BufferCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->buffers.size();
}

size_t PcmMixer::PlayingCount() const {
    std::lock_guard lock(core_->mutex);
    return static_cast<size_t>(
        std::count_if(core_->buffers.begin(), core_->buffers.end(), [](MixerBuffer* b) { return b->playing(); }));
}

}  // namespace plat
