// Background music: a short list of requests whose front is the current piece; older
// pieces stay in the list while they fade out on their own streams.
#pragma once
#include <list>
#include <map>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stream/i_stream.h"

class GearMusicMng : public GearUnknownImpl<IGMusicMng> {
public:
    // At most this many pieces at once: the current one and two fading out.
    static constexpr size_t kMaxRequests = 3;
    static constexpr int kEnableFadeMs = 500;

    GearMusicMng() = default;
    ~GearMusicMng() override;

    HRESULT Initialize(IGPcmDevice* device) override;
    HRESULT Terminate() override;
    HRESULT GetDevice(IGPcmDevice** out) override;
    HRESULT SetMusicName(int number, const char* path) override;
    HRESULT PlayNo(int number, bool loop, int fadeInMs, int fadeOutMs, int startPosition) override;
    HRESULT PlayStream(IGStream* source, bool loop, int fadeInMs, int fadeOutMs, int startPosition) override;
    HRESULT Play(const char* path, bool loop, int fadeInMs, int fadeOutMs, int startPosition) override;
    HRESULT Stop(int fadeOutMs) override;
    bool IsPlaying() override;
    HRESULT SetEnable(bool enable) override;
    HRESULT SetMasterVolume(int hundredthsDb) override;
    HRESULT SetTrackVolume(int hundredthsDb) override;
    bool IsEnabled() override { return enabled_; }
    int GetMasterVolume() override { return master_; }
    int GetTrackVolume() override { return track_; }
    HRESULT Update() override;
    int GetPlayTime() override;
    int GetLevel(PcmLevelInfo* info) override;
    int GetLengthMs() override;

    // For tests: the requests in the list and the sound of the one at index (front 0).
    size_t RequestCount() const { return requests_.size(); }
    IGPcmStream* SoundAt(size_t index);

private:
    struct Request {
        bool wanted = true;
        bool loop = false;
        int startPosition = 0;
        ref_ptr<IGStream> source;  // empty when played by name
        std::string path;          // empty when played from a stream
        ref_ptr<IGPcmStream> sound;
    };

    // Puts a request at the front after the current piece begins to fade out.
    HRESULT Enter(Request request, int fadeInMs, int fadeOutMs);
    HRESULT StartFront(int fadeInMs);
    void FadeOutFront(int fadeOutMs);
    void ApplyVolume();

    ref_ptr<IGPcmDevice> device_;
    std::map<int, std::string> names_;
    std::list<Request> requests_;
    int master_ = 0;
    int track_ = 0;
    bool enabled_ = true;
};
