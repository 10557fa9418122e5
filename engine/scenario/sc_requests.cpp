// Requests: the user interface asks by name for something that must happen at a safe
// point; at most one waits, and a top-level run's wait processes it.
#include "engine/scenario/scenario.h"

#include "engine/base/diagnostics.h"

HRESULT GearScenario::RegisterRequest(const char* name, IGScRequestCallback* callback) {
    const std::string key = name ? name : "";
    if (callback) requests_[key] = Request{ref_ptr<IGScRequestCallback>(callback), false};
    else requests_.erase(key);
    return S_OK;
}

HRESULT GearScenario::PostRequest(const char* name, const char* parameter) {
    if (!requestsEnabled_ || IsRequestLocked(name)) return S_OK;
    pendingName_ = name ? name : "";
    pendingParameter_ = parameter ? parameter : "";
    return S_OK;
}

HRESULT GearScenario::SetRequestEnable(bool enable) {
    requestsEnabled_ = enable;
    return S_OK;
}

HRESULT GearScenario::SetRequestLock(const char* name, bool lock) {
    auto it = requests_.find(name ? name : "");
    if (it == requests_.end()) return E_FAIL;
    it->second.locked = lock;
    return S_OK;
}

bool GearScenario::IsRequestLocked(const char* name) {
    auto it = requests_.find(name ? name : "");
    return it != requests_.end() && it->second.locked;
}

const char* GearScenario::GetPendingRequest() {
    if (pendingName_.empty() || IsRequestInProcess()) return nullptr;
    return pendingName_.c_str();
}

HRESULT GearScenario::ClearPendingRequest() {
    // Dropped, it moves the page no more than if it had never been posted.
    if (advanceForRequest_ && !pendingName_.empty()) advanceState_ = inputAdvance_;
    advanceForRequest_ = false;
    pendingName_.clear();
    pendingParameter_.clear();
    return S_OK;
}

GEAR_SC_SEQ_RESULT GearScenario::ProcessRequest() {
    // The screen as the player saw it, before the request's own screens cover it.
    if (saves_.Point().thumbnailDue) UpdateThumbnail();
    if (run_.level != 1 || !GetPendingRequest()) return GEAR_SC_SEQ_DONE;
    return TakePendingRequest();
}

GEAR_SC_SEQ_RESULT GearScenario::TakePendingRequest() {
    inProcessName_.clear();
    inProcessParameter_.clear();
    inProcessName_.swap(pendingName_);
    inProcessParameter_.swap(pendingParameter_);
    GEAR_SC_SEQ_RESULT result = GEAR_SC_SEQ_ERROR;
    const std::string name = inProcessName_;
    if (auto it = requests_.find(name); it != requests_.end()) {
        // The entry may be replaced while its callback runs.
        ref_ptr<IGScRequestCallback> callback = it->second.callback;
        const std::string parameter = inProcessParameter_;
        result = callback->Invoke(name.c_str(), parameter.c_str(), this);
    }
    inProcessName_.clear();
    inProcessParameter_.clear();
    // Input is the page's again from the next frame: what a window check waits for before
    // it clicks, since the request's screens end in transitions that take no clicks.
    g_gearDebugTrace.Print("request: %s ended", name.c_str());
    return result;
}
