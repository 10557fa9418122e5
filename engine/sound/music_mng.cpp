/*
 * Plays music through a list of requests: the current piece sits at the front and older pieces
 * fade out behind it. Play, PlayStream and PlayNo build a Request and pass it to Enter. Enter
 * trims the list, fades out the old front, pushes the new request and starts it with StartFront.
 * Update drops every entry whose sound is missing or has ended. Volume, enable and level calls act
 * only on the front piece.
 */
#include "engine/sound/music_mng.h"

#include <cstring>
#include <iterator>

#include "platform/sjis_text.h"

GearMusicMng::~GearMusicMng() { Terminate(); }

HRESULT GearMusicMng::Initialize(IGPcmDevice* device) {
    // Terminate clears the names and volumes too, so re-initializing starts from defaults.
    Terminate();
    device_ = ref_ptr<IGPcmDevice>(device);
    return S_OK;
}

HRESULT GearMusicMng::Terminate() {
    device_.Release();
    names_.clear();
    requests_.clear();
    master_ = track_ = 0;
    enabled_ = true;
    return S_OK;
}

HRESULT GearMusicMng::GetDevice(IGPcmDevice** out) {
    if (!out) return E_FAIL;
    *out = device_.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

HRESULT GearMusicMng::SetMusicName(int number, const char* path) {
    if (!path) names_.erase(number);
    else names_[number] = path;
    return S_OK;
}

HRESULT GearMusicMng::PlayNo(int number, bool loop, int fadeInMs, int fadeOutMs, int startPosition) {
    auto it = names_.find(number);
    if (it == names_.end()) return Stop(fadeOutMs);
    // A copy: the name map may change while the piece starts.
    const std::string path = it->second;
    return Play(path.c_str(), loop, fadeInMs, fadeOutMs, startPosition);
}

HRESULT GearMusicMng::Play(const char* path, bool loop, int fadeInMs, int fadeOutMs, int startPosition) {
    // A null path counts as an empty name.
    const std::string name = path ? path : "";
    if (!requests_.empty()) {
        Request& front = requests_.front();
        // A front that was stopped, or that plays a stream, does not match, so the same name is
        // started again.
        if (front.wanted && !front.source.Get() && plat::SjisCompareNoCase(front.path, name) == 0) {
            // Update still runs so that ended pieces behind the front are dropped.
            Update();
            return S_OK;
        }
    }
    Request request;
    request.loop = loop;
    request.startPosition = startPosition;
    request.path = name;
    return Enter(std::move(request), fadeInMs, fadeOutMs);
}

HRESULT GearMusicMng::PlayStream(IGStream* source, bool loop, int fadeInMs, int fadeOutMs, int startPosition) {
    if (!requests_.empty()) {
        Request& front = requests_.front();
        if (front.wanted && front.source.Get() == source) {
            Update();
            return S_OK;
        }
    }
    Request request;
    request.loop = loop;
    request.startPosition = startPosition;
    request.source = ref_ptr<IGStream>(source);
    Enter(std::move(request), fadeInMs, fadeOutMs);
    return S_OK;
}

HRESULT GearMusicMng::Enter(Request request, int fadeInMs, int fadeOutMs) {
    // The oldest pieces still fading out are cut off.
    while (requests_.size() > kMaxRequests - 1) requests_.pop_back();
    // Stop marks the old front unwanted and fades it out before the new request goes in front of
    // it.
    Stop(fadeOutMs);
    requests_.push_front(std::move(request));
    const HRESULT hr = StartFront(fadeInMs);
    // If the start failed, the new front has no sound, and this Update removes it at once.
    Update();
    return hr;
}

HRESULT GearMusicMng::StartFront(int fadeInMs) {
    if (requests_.empty()) return S_OK;
    if (!enabled_) {
        // While disabled nothing is started, and the soundless front is removed by the next
        // Update.
        FadeOutFront(0);
        return S_OK;
    }
    Request& front = requests_.front();
    if (!front.wanted) return S_OK;
    // Re-enabling restarts the front, so any old sound is let go first.
    front.sound.Release();
    if (!device_.Get()) return E_FAIL;
    ref_ptr<IGPcmStream> sound;
    device_->CreatePcmStream(reinterpret_cast<IGPcmStream**>(sound.Receive()));
    if (!sound.Get()) return E_FAIL;
    HRESULT hr = front.source.Get() ? sound->Open(front.source.Get(), nullptr)
                                    : sound->OpenFile(front.path.c_str(), nullptr);
    if (FAILED(hr)) return hr;
    // Volume, fade-in and start position are set before Play so the piece begins with them.
    sound->SetVolume(GearCombineVolume(track_, master_));
    sound->SetFadeIn(fadeInMs);
    sound->Seek(front.startPosition);
    hr = sound->Play(front.loop);
    if (FAILED(hr)) return hr;
    // The sound is stored only after a successful start, so a failed start leaves it null.
    front.sound = sound;
    return S_OK;
}

void GearMusicMng::FadeOutFront(int fadeOutMs) {
    if (requests_.empty()) return;
    Request& front = requests_.front();
    if (front.sound.Get() && front.sound->IsPlaying()) {
        front.sound->SetFadeOut(fadeOutMs);
        front.sound->Stop();
    }
}

HRESULT GearMusicMng::Stop(int fadeOutMs) {
    if (requests_.empty()) return S_OK;
    // An unwanted front reports not playing and no longer matches Play's same-name shortcut, while
    // its sound fades until Update erases it.
    requests_.front().wanted = false;
    FadeOutFront(fadeOutMs);
    return S_OK;
}

bool GearMusicMng::IsPlaying() {
    if (requests_.empty()) return false;
    Request& front = requests_.front();
    return front.wanted && front.sound.Get() && front.sound->IsPlaying();
}

HRESULT GearMusicMng::SetEnable(bool enable) {
    if (enable == enabled_) return S_OK;
    enabled_ = enable;
    if (enable) StartFront(kEnableFadeMs);
    else FadeOutFront(kEnableFadeMs);
    return S_OK;
}

void GearMusicMng::ApplyVolume() {
    // Pieces fading out keep the volume they had.
    if (IsPlaying()) requests_.front().sound->SetVolume(GearCombineVolume(track_, master_));
}

HRESULT GearMusicMng::SetMasterVolume(int hundredthsDb) {
    if (hundredthsDb == master_) return S_OK;
    master_ = hundredthsDb;
    ApplyVolume();
    return S_OK;
}

HRESULT GearMusicMng::SetTrackVolume(int hundredthsDb) {
    if (hundredthsDb == track_) return S_OK;
    track_ = hundredthsDb;
    ApplyVolume();
    return S_OK;
}

HRESULT GearMusicMng::Update() {
    for (auto it = requests_.begin(); it != requests_.end();) {
        // Entries that never got a sound are dropped here as well.
        if (!it->sound.Get() || !it->sound->IsPlaying()) it = requests_.erase(it);
        else ++it;
    }
    return S_OK;
}

int GearMusicMng::GetLevel(PcmLevelInfo* info) {
    if (!info) return 1;
    if (requests_.empty() || !requests_.front().sound.Get()) return 0;
    // The sound fills a local copy, and only the fields named in flags are copied back to the
    // caller.
    PcmLevelInfo copy;
    copy.flags = info->flags;
    const int result = requests_.front().sound->GetLevel(&copy);
    if (result != 0) return result;
    if (info->flags & PCM_LEVEL_CHANNELS) info->channels = copy.channels;
    if (info->flags & PCM_LEVEL_VALUES) std::memcpy(info->values, copy.values, sizeof info->values);
    if (info->flags & PCM_LEVEL_MEANS) std::memcpy(info->means, copy.means, sizeof info->means);
    if (info->flags & PCM_LEVEL_PEAKS) std::memcpy(info->peaks, copy.peaks, sizeof info->peaks);
    if (info->flags & PCM_LEVEL_TIME) info->playTimeMs = copy.playTimeMs;
    return 0;
}

int GearMusicMng::GetPlayTime() {
    PcmLevelInfo info;
    info.flags = PCM_LEVEL_TIME;
    return GetLevel(&info) == 0 ? info.playTimeMs : 0;
}

int GearMusicMng::GetLengthMs() {
    if (requests_.empty() || !requests_.front().sound.Get()) return 0;
    return requests_.front().sound->GetLengthMs();
}

// Index 0 is the current piece and higher indices are older pieces still fading; the result is
// null past the end.
IGPcmStream* GearMusicMng::SoundAt(size_t index) {
    if (index >= requests_.size()) return nullptr;
    return std::next(requests_.begin(), static_cast<long>(index))->sound.Get();
}
