/*
 * Plays sound effects loaded by id and tracks each play as a channel keyed by handle. Load opens a
 * memory sound and duplicates it into copies; Play starts a free copy or cuts off the oldest,
 * while looping plays and PlayFile each get a new stream. A PlayingInfo is shared between an
 * entry's copy list and the channel map, and Finish removes it only if the map still holds that
 * same object. Update, called once a frame, advances the frame count, finishes non-looping
 * channels that have stopped and clears each entry's once-a-frame flag.
 */
#include "engine/sound/se_mng.h"

#include <vector>

GearSeMng::~GearSeMng() {
    channels_.clear();
    sounds_.clear();
}

HRESULT GearSeMng::Initialize(IGPcmDevice* device) {
    Terminate();
    device_ = ref_ptr<IGPcmDevice>(device);
    return S_OK;
}

// Handles restart at 0, so handles kept from before may be handed out again; loaded sounds_
// survive.
HRESULT GearSeMng::Terminate() {
    nextHandle_ = 0;
    frame_ = 1;
    master_ = playVolume_ = 0;
    enabled_ = true;
    channels_.clear();
    device_.Release();
    return S_OK;
}

// The caller gets a reference of its own, added here.
HRESULT GearSeMng::GetDevice(IGPcmDevice** out) {
    if (!out) return E_FAIL;
    *out = device_.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

// Loading an id again drops its old copies; a copy count under 1 makes one copy.
HRESULT GearSeMng::Load(int id, const char* path, int copies) {
    Entry& entry = sounds_[id];
    entry.copies.clear();
    entry.path = path ? path : "";
    const int n = copies > 1 ? copies : 1;

    // A file that does not open leaves a silent copy.
    ref_ptr<IGPcmMem> first;
    if (device_.Get()) {
        device_->CreatePcmMem(reinterpret_cast<IGPcmMem**>(first.Receive()));
        if (first.Get()) first->OpenFile(entry.path.c_str(), nullptr);
    }
    for (int i = 0; i < n; ++i) {
        auto info = std::make_shared<PlayingInfo>();
        ref_ptr<IGPcmMem> sound;
        if (i == 0) {
            sound = first;
        } else if (first.Get() && FAILED(first->Duplicate(reinterpret_cast<IGPcmMem**>(sound.Receive())))) {
            // Nothing to copy: a closed sound of its own, as silent as the first.
            device_->CreatePcmMem(reinterpret_cast<IGPcmMem**>(sound.Receive()));
        }
        info->sound = sound;
        entry.copies.push_back(std::move(info));
    }
    return S_OK;
}

GearSeMng::PlayingInfo* GearSeMng::Channel(int handle) {
    auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
}

IGPcmBase* GearSeMng::SoundOf(int handle) {
    PlayingInfo* info = Channel(handle);
    return info ? info->sound.Get() : nullptr;
}

// With effects disabled the channel is registered without playing, so Update finishes a
// non-looping one on the next frame.
HRESULT GearSeMng::StartChannel(const std::shared_ptr<PlayingInfo>& info, int* handle) {
    info->startFrame = frame_;
    info->inUse = true;
    info->handle = nextHandle_++;
    if (enabled_ && info->sound.Get()) {
        info->sound->SetVolume(GearCombineVolume(info->channelVolume, master_));
        info->sound->Play(info->loop);
    }
    channels_[info->handle] = info;
    if (handle) *handle = info->handle;
    return S_OK;
}

void GearSeMng::Finish(PlayingInfo& info) {
    info.inUse = false;
    if (info.sound.Get() && info.sound->IsPlaying()) info.sound->Stop();
    // Only its own channel: a handle left from before a Terminate may name another now.
    auto it = channels_.find(info.handle);
    if (it != channels_.end() && it->second.get() == &info) channels_.erase(it);
}

HRESULT GearSeMng::Play(int id, bool loop, int* handle) {
    if (handle) *handle = -1;
    auto found = sounds_.find(id);
    if (found == sounds_.end()) return E_FAIL;
    Entry& entry = found->second;
    // Looping effects are streamed from their file, each on a new stream.
    if (loop) {
        const std::string path = entry.path;
        return PlayFile(path.c_str(), true, handle);
    }
    // A second non-looping play of one id in the same frame returns S_OK with handle -1 and starts
    // nothing; Update clears the flag.
    if (entry.playedThisFrame) return S_OK;
    entry.playedThisFrame = true;
    if (entry.copies.empty()) return E_FAIL;

    std::shared_ptr<PlayingInfo> pick;
    for (const auto& copy : entry.copies) {
        if (!copy->inUse) {
            pick = copy;
            // Only a free copy takes the current play volume.
            pick->channelVolume = playVolume_;
            break;
        }
    }
    if (!pick) {
        // All busy: the oldest is cut off and plays again at its own volume.
        pick = entry.copies.front();
        // The smallest startFrame wins; on a tie the earlier copy in the list is kept.
        for (const auto& copy : entry.copies)
            if (copy->startFrame < pick->startFrame) pick = copy;
        Finish(*pick);
    }
    pick->loop = false;
    return StartChannel(pick, handle);
}

HRESULT GearSeMng::PlayFile(const char* path, bool loop, int* handle) {
    if (handle) *handle = -1;
    if (!device_.Get()) return E_FAIL;
    auto info = std::make_shared<PlayingInfo>();
    info->loop = loop;
    info->inUse = true;
    info->channelVolume = playVolume_;
    ref_ptr<IGPcmStream> stream;
    // A sound that loops plays on as the music does, and is kept from running dry as it is.
    if (loop)
        device_->CreatePcmStream(reinterpret_cast<IGPcmStream**>(stream.Receive()));
    else
        device_->CreatePromptPcmStream(reinterpret_cast<IGPcmStream**>(stream.Receive()));
    // A stream that will not create or open returns without a channel, and the handle stays -1.
    if (!stream.Get()) return E_FAIL;
    const HRESULT hr = stream->OpenFile(path, nullptr);
    if (FAILED(hr)) return hr;
    info->sound = stream;
    return StartChannel(info, handle);
}

HRESULT GearSeMng::Update() {
    ++frame_;
    std::vector<std::shared_ptr<PlayingInfo>> ended;
    for (auto& [handle, info] : channels_)
        if (!info->loop && !(info->sound.Get() && info->sound->IsPlaying())) ended.push_back(info);
    for (auto& info : ended) Finish(*info);
    for (auto& [id, entry] : sounds_) entry.playedThisFrame = false;
    return S_OK;
}

// True while any non-looping channel is still registered, playing or not.
bool GearSeMng::HasEndingSounds() {
    for (auto& [handle, info] : channels_)
        if (!info->loop) return true;
    return false;
}

HRESULT GearSeMng::Stop(int handle) {
    auto it = channels_.find(handle);
    if (it == channels_.end()) return S_OK;
    const std::shared_ptr<PlayingInfo> info = it->second;  // alive while it is finished
    Finish(*info);
    return S_OK;
}

HRESULT GearSeMng::StopAll() {
    while (!channels_.empty()) {
        const std::shared_ptr<PlayingInfo> info = channels_.begin()->second;
        Finish(*info);
        // Never stuck on an entry that does not leave.
        channels_.erase(info->handle);
    }
    return S_OK;
}

bool GearSeMng::IsPlaying(int handle) {
    PlayingInfo* info = Channel(handle);
    return info && info->sound.Get() && info->sound->IsPlaying();
}

// The identity check skips a copy whose handle now names another channel.
HRESULT GearSeMng::StopId(int id) {
    auto found = sounds_.find(id);
    if (found == sounds_.end()) return E_FAIL;
    // Streamed plays of the id are not among its copies: they go on.
    for (const auto& copy : found->second.copies) {
        auto it = channels_.find(copy->handle);
        if (it != channels_.end() && it->second == copy) Finish(*copy);
    }
    return S_OK;
}

bool GearSeMng::IsPlayingId(int id) {
    auto found = sounds_.find(id);
    if (found == sounds_.end()) return false;
    for (const auto& copy : found->second.copies)
        if (copy->sound.Get() && copy->sound->IsPlaying()) return true;
    return false;
}

HRESULT GearSeMng::SetEnable(bool enable) {
    // Channels already playing go on.
    enabled_ = enable;
    return S_OK;
}

// An unchanged value returns early; otherwise each registered channel gets its channel volume
// combined with the new master.
HRESULT GearSeMng::SetMasterVolume(int hundredthsDb) {
    if (hundredthsDb == master_) return S_OK;
    master_ = hundredthsDb;
    for (auto& [handle, info] : channels_)
        if (info->sound.Get()) info->sound->SetVolume(GearCombineVolume(info->channelVolume, master_));
    return S_OK;
}

// Only plays started later take it; running channels keep theirs.
HRESULT GearSeMng::SetPlayVolume(int hundredthsDb) {
    playVolume_ = hundredthsDb;
    return S_OK;
}

HRESULT GearSeMng::SetChannelVolume(int handle, int hundredthsDb) {
    PlayingInfo* info = Channel(handle);
    if (!info) return S_OK;
    info->channelVolume = hundredthsDb;
    if (info->sound.Get()) info->sound->SetVolume(GearCombineVolume(hundredthsDb, master_));
    return S_OK;
}

// The answer comes from the sound itself, which this class sets to the combined volume rather than
// channelVolume; 0 for an unknown handle.
int GearSeMng::GetChannelVolume(int handle) {
    PlayingInfo* info = Channel(handle);
    return info && info->sound.Get() ? info->sound->GetVolume() : 0;
}

HRESULT GearSeMng::SetChannelPan(int handle, int pan) {
    PlayingInfo* info = Channel(handle);
    if (info && info->sound.Get()) info->sound->SetPan(pan);
    return S_OK;
}
