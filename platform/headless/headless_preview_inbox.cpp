// The preview inbox of the test backend: scripted messages on the virtual clock.
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/preview_inbox.h"

namespace plat {

class HeadlessPreviewInbox final : public PreviewInbox {
public:
    // The destructor writes to the platform, so the platform must outlive the inbox.
    explicit HeadlessPreviewInbox(HeadlessPlatform& platform) : platform_(platform) { platform_.previewOpen = true; }
    ~HeadlessPreviewInbox() override { platform_.previewOpen = false; }
    HeadlessPreviewInbox(const HeadlessPreviewInbox&) = delete;
    HeadlessPreviewInbox& operator=(const HeadlessPreviewInbox&) = delete;

    std::vector<std::string> Take() override {
        std::vector<std::string> due;
        auto& script = platform_.previewScript_;
        const uint32_t now = CurrentClock().NowMs();
        // Due messages leave the platform's script in due-time order, so each is taken once; later
        // ones stay queued.
        while (!script.empty() && TimeReached(now, script.begin()->first)) {
            due.push_back(std::move(script.begin()->second));
            script.erase(script.begin());
        }
        return due;
    }
    void AnswerBusy() override {
        // Busy answers consume due messages as Take does; they are only recorded, never delivered
        // later.
        for (std::string& message : Take()) platform_.previewBusyAnswered.push_back(std::move(message));
    }

private:
    HeadlessPlatform& platform_;
};

void HeadlessPlatform::ScriptPreviewMessage(uint32_t atMs, std::string bytes) {
    previewScript_.emplace(atMs, std::move(bytes));
}

std::unique_ptr<PreviewInbox> HeadlessPlatform::OpenPreviewInbox(const std::string& name, std::string* why) {
    ++previewOpens;
    previewName = name;
    // Every attempt counts and keeps its name, even a failed one; why is filled only on failure
    // and only when given.
    if (!previewAvailable) {
        if (why) *why = previewUnavailableWhy;
        return nullptr;
    }
    return std::make_unique<HeadlessPreviewInbox>(*this);
}

}  // namespace plat
