// A running application for the player's tests on the headless backend: a body as its
// main loop, and a job that looks at the window each frame and holds keys down.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/registry/service.h"
#include "engine/text/text_sprite.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/text_encoding.h"

namespace sctest {

class TestApp final : public GearApp {
public:
    HRESULT Main() override {
        if (body) body();
        return S_OK;
    }
    std::function<void()> body;
};

// Looks at the window each frame and holds keys down over given times.
class Probe final : public GearJob {
public:
    explicit Probe(plat::HeadlessPlatform& platform) : platform_(platform) {}
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        for (const Press& p : presses) platform_.Keys().SetDown(p.vk, now >= p.fromMs && now < p.fromMs + 50);
        auto service = GearFindService<IGWindow>(IID_IGWindow);
        if (auto* window = service.Get() ? static_cast<plat::HeadlessWindow*>(service->GetHWND()) : nullptr) {
            titles.insert(plat::Cp932ToUtf8(window->GetTitle()));
            if (window->topMost()) topMostFrames++;
        }
        if (GearJob* parent = GetParent()) {
            GearJobEnum* children = parent->EnumBegin();
            while (GearJob* child = parent->EnumNext(children))
                if (child->GetKey() == 100000 && dynamic_cast<GearTextSprite*>(child)) sawProgressText = true;
            parent->EnumEnd(children);
        }
    }
    struct Press {
        int vk;
        uint32_t fromMs;
    };
    std::vector<Press> presses;
    std::set<std::string> titles;
    int topMostFrames = 0;
    bool sawProgressText = false;  // the checker's, above everything

private:
    plat::HeadlessPlatform& platform_;
};

}  // namespace sctest
