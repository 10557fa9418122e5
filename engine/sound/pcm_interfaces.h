// The sound interfaces. IGPcmDecoder reads a WAVE file and hands out PCM bytes;
// IGPcmBase is what every playable sound offers, IGPcmMem a sound held whole in one
// output buffer; IGPcmDevice is the sound output service that makes the sounds, keeps
// the master volume and pumps streamed sound with a job tree of its own. IGPcmStream is
// a sound decoded while it plays, with fades and a level meter.
// Volumes are hundredths of a decibel, 0 full and -10000 silent.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/object.h"
#include "platform/pcm_output.h"

struct IGStream;
struct IGWindow;
class GearRootJob;

inline constexpr GUID CLSID_GearPcmDecoder = MakeGUID("{EF9D13BC-09CA-4D22-B2DD-545799540B2B}");
inline constexpr GUID CLSID_GearPcmDevice = MakeGUID("{A5F9816C-9DEC-41D5-8A9B-C33EA37E3254}");
inline constexpr GUID IID_IGPcmDevice = MakeGUID("{215B4FA1-A8C9-4B07-B607-CD194FCE23E5}");

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x11;

#pragma pack(push, 1)
// The classic 18-byte format record, as a "fmt " chunk starts.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// What GetLevel fills: the caller sets flags to the parts it wants.
enum PCM_LEVEL_FLAG : uint32_t {
    PCM_LEVEL_TIME = 0x1,
    PCM_LEVEL_CHANNELS = 0x2,
    PCM_LEVEL_VALUES = 0x4,
    PCM_LEVEL_MEANS = 0x8,
    PCM_LEVEL_PEAKS = 0x10,
};

// Levels at the play cursor. The windows of means and peaks are the first 10, 50 and
// 100 sample frames there; values are signed 16-bit.
struct PcmLevelInfo {
    uint32_t flags = 0;
    int32_t playTimeMs = 0;
    int32_t channels = 0;  // at most 8
    int32_t values[8] = {};
    int32_t means[3][8] = {};
    int32_t peaks[3][8] = {};
};
static_assert(sizeof(PcmLevelInfo) == 236);

// Two volumes as one: ((a + 10000) × (b + 10000)) / 10000 − 10000, truncated toward zero.
constexpr int GearCombineVolume(int a, int b) { return ((a + 10000) * (b + 10000)) / 10000 - 10000; }

struct IGPcmDecoder : IUnknown {
    // 0 for PCM, 1 when a codec converts the data; E_FAIL without a usable "fmt " chunk
    // or a codec for it.
    virtual HRESULT Open(IGStream* source) = 0;
    // A name from game data, opened through the stream manager.
    virtual HRESULT OpenFile(const char* path) = 0;
    virtual HRESULT Close() = 0;
    // Loops back to the "loop" cue (the start without one).
    virtual void SetLoop(bool loop) = 0;
    virtual void SetLoopPos(bool loop, int samplePosition) = 0;
    virtual HRESULT Seek(uint32_t samplePosition) = 0;
    // Bytes delivered; fewer only at the end of a sound that does not loop.
    virtual int Read(void* buffer, int bytes) = 0;
    // The output format (always PCM); null before Open.
    virtual const WAVEFORMATEX* GetFormat() = 0;
    virtual int GetLengthMs() = 0;
    virtual int GetBufferSize(int seconds) = 0;
};

struct IGPcmBase : IUnknown {
    virtual HRESULT Play(bool loop) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(int hundredthsDb) = 0;
    virtual HRESULT SetFrequency(int hertz) = 0;
    virtual HRESULT SetPan(int pan) = 0;
    virtual int GetVolume() = 0;
    virtual bool IsPlaying() = 0;
    virtual int GetFrequency() = 0;
    virtual int GetPan() = 0;
    virtual int GetLevel(PcmLevelInfo* info) = 0;
    // Decoder null: one made through the registry.
    virtual HRESULT Open(IGStream* source, IGPcmDecoder* decoder) = 0;
    virtual HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) = 0;
};

struct IGPcmMem : IGPcmBase {
    virtual HRESULT Close() = 0;
    virtual int GetDataSize() = 0;
    // An independent copy of the sound; it carries one reference for the caller.
    virtual HRESULT Duplicate(IGPcmMem** out) = 0;
};

// A sound decoded while it plays: a few seconds of output buffer are kept filled by a
// pump job on the device's job tree. Stop fades out over the fade-out time and then
// ends the sound; fades move between 60% and 100% of (volume + 10000).
struct IGPcmStream : IGPcmBase {
    virtual HRESULT Seek(int samplePosition) = 0;
    // loopPosition -1: the file's "loop" cue (the start without one). E_FAIL when the
    // stream is not open; it is then not playing.
    virtual HRESULT PlayLoop(bool loop, int loopPosition) = 0;
    // Ends at once and closes the stream: it must be opened again.
    virtual HRESULT StopNow() = 0;
    virtual HRESULT SetFade(int fadeInMs, int fadeOutMs) = 0;
    virtual HRESULT SetFadeIn(int ms) = 0;
    virtual HRESULT SetFadeOut(int ms) = 0;
    virtual int GetLengthMs() = 0;
    virtual void Reserved() = 0;
    virtual int GetWriteOffset() = 0;
};

struct IGPcmDevice : IUnknown {
    virtual HRESULT Initialize(IGWindow* window) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT SetFormat(int bitsPerSample, int samplesPerSecond, int channels) = 0;
    virtual HRESULT SetMasterVolume(int hundredthsDb) = 0;
    virtual int GetMasterVolume() = 0;
    // A new sound registered as live (a silent one without output); one reference for the caller.
    virtual HRESULT CreatePcmMem(IGPcmMem** out) = 0;
    virtual HRESULT CreatePcmStream(IGPcmStream** out) = 0;
    // A streamed sound started in answer to the player (a page's sound effect): the output may
    // hand it over on a shorter hold than the music's (plat::PcmBufferDesc::prompt), as it does
    // every memory sound.
    virtual HRESULT CreatePromptPcmStream(IGPcmStream** out) = 0;
    virtual HRESULT CreateSoundBuffer(const plat::PcmBufferDesc& desc, std::unique_ptr<plat::PcmBuffer>* out) = 0;
    // Borrowed.
    virtual GearRootJob* GetRootJob() = 0;
    // The live set: sounds enter when made and leave when destroyed; never counted.
    virtual void AddLiveSound(IGPcmBase* sound) = 0;
    virtual void RemoveLiveSound(IGPcmBase* sound) = 0;
};
