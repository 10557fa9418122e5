// Sound output: buffers of PCM samples that play once or in a loop, each with its own
// volume and frequency, mixed by the backend into one 16-bit stereo stream. The engine
// owns the buffers it makes; the output must outlive none of them (a buffer left after
// its output went simply plays nothing). Everything here is called on the main thread;
// backends mix on their own thread under one lock.
#pragma once
#include <cstdint>
#include <memory>

namespace plat {

// Samples as a buffer holds them: 8-bit unsigned or 16-bit signed, 1 to 8 channels
// interleaved, any rate.
struct PcmFormat {
    int bits = 16;
    int channels = 2;
    int rate = 44100;
    int BlockAlign() const { return channels * (bits / 8); }
    bool Valid() const {
        return (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 100 && rate <= 200000;
    }
};

// What a buffer lets its owner change after it was made (the classic control bits).
enum PcmControl : uint32_t {
    kPcmCtrlFrequency = 0x20,
    kPcmCtrlPan = 0x40,
    kPcmCtrlVolume = 0x80,
};

struct PcmBufferDesc {
    uint32_t controls = kPcmCtrlVolume;
    uint32_t bytes = 0;  // rounded down to whole sample frames
    PcmFormat format;
    // Held whole and started in answer to the player (a click's sound): a backend may hand it
    // to the sound server on a short hold of its own, apart from the music's.
    bool prompt = false;
};

// Volumes are hundredths of a decibel: 0 full, -10000 silent.
inline constexpr int kPcmVolumeMax = 0;
inline constexpr int kPcmVolumeMin = -10000;

class PcmBuffer {
public:
    virtual ~PcmBuffer() = default;

    virtual uint32_t Size() const = 0;
    virtual PcmFormat Format() const = 0;
    // Gives the region [offset, offset + bytes) of the ring as at most two pieces (the
    // second from the start when the region wraps); the bytes written there play after
    // Unlock with the same pieces. False for a region larger than the buffer or an offset
    // past its end.
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                      uint32_t* secondBytes) = 0;
    virtual bool Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;

    // Starts at the play cursor. A buffer that does not loop stops at its end, cursor at 0.
    virtual bool Play(bool loop) = 0;
    // Stops where it is; the cursor stays.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsLooping() const = 0;
    // Byte offsets: where the mixer reads, and where writing is safe from (the mixer
    // has already taken what lies between).
    virtual void GetPosition(uint32_t* play, uint32_t* write) const = 0;
    virtual bool SetPosition(uint32_t play) = 0;

    // Clamped to -10000..0; false without volume control.
    virtual bool SetVolume(int hundredthsDb) = 0;
    virtual int Volume() const = 0;
    // False without frequency control or out of 100..200000 Hz.
    virtual bool SetFrequency(int hertz) = 0;
    virtual int Frequency() const = 0;
    // False without pan control.
    virtual bool SetPan(int hundredthsDb) = 0;
    virtual int Pan() const = 0;
};

class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    // Null when the description cannot be played (bad format, empty size).
    virtual std::unique_ptr<PcmBuffer> CreateBuffer(const PcmBufferDesc& desc) = 0;
    // The format the program asks the device to run at; false when refused.
    virtual bool SetFormat(const PcmFormat& format) = 0;
    virtual PcmFormat Format() const = 0;
    // Called now and then from the program's thread (the sound device's timer): what a
    // backend may not do on its mixing thread, such as opening its device anew, it does here.
    virtual void Tend() {}
};

}  // namespace plat
