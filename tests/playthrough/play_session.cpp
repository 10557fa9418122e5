/*
 * Runs one play of the sample game through RunGame with the game's own screen makers, each wrapped
 * so the driver hears when the logo, the title, the closing pages and the gallery run. The
 * save-folder maker only hooks the driver, so that it is under the root job in time for the first
 * start's folder question. The play uses a fresh home folder, which is removed afterwards, and the
 * given platform is made current only for the play. GamePresenter reaches the headless device
 * through the application's display once a play has one.
 */
#include "tests/playthrough/play_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/display/accelerated_presenter.h"
#include "engine/display/display.h"
#include "game/screens/game_screens.h"
#include "game/shell/app_class.h"
#include "game/shell/shell.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/scoped_home.h"

namespace playthrough {

namespace {

namespace fs = std::filesystem;

// The game's own screens, telling the driver when each runs.
class WatchedTitle final : public AvgTitleScreen {
public:
    WatchedTitle(std::unique_ptr<AvgTitleScreen> inner, PlayDriver* driver) : inner_(std::move(inner)), driver_(driver) {}
    // Hook comes before EnterLogo so that the driver is a job under the root before any logo frame
    // runs. Enter and Leave bracket the inner call, so the driver treats the logo as running only
    // for the span of that call.
    void ShowBrandLogo() override {
        driver_->Hook();
        driver_->EnterLogo();
        inner_->ShowBrandLogo();
        driver_->LeaveLogo();
    }
    // Nothing here marks the title as left; the driver only hears that the title was entered
    // again, each time Run is called.
    AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) override {
        driver_->Hook();
        driver_->EnterTitle();
        return inner_->Run(previous);
    }

private:
    std::unique_ptr<AvgTitleScreen> inner_;
    PlayDriver* driver_;
};

class WatchedSpecPages final : public AvgSpecPages {
public:
    WatchedSpecPages(std::unique_ptr<AvgSpecPages> inner, PlayDriver* driver) : inner_(std::move(inner)), driver_(driver) {}
    void Show(bool reachedBefore, const char* exitCode) override {
        driver_->EnterSpecPages(exitCode);
        inner_->Show(reachedBefore, exitCode);
        driver_->LeaveSpecPages();
    }

private:
    std::unique_ptr<AvgSpecPages> inner_;
    PlayDriver* driver_;
};

class WatchedGallery final : public AvgGalleryScreen {
public:
    WatchedGallery(std::unique_ptr<AvgGalleryScreen> inner, PlayDriver* driver) : inner_(std::move(inner)), driver_(driver) {}
    // The gallery counts as running from Build until its Run returns, because LeaveGallery is
    // called only in Run below.
    void Build(int page) override {
        driver_->EnterGallery();
        inner_->Build(page);
    }
    void Run() override {
        inner_->Run();
        driver_->LeaveGallery();
    }

private:
    std::unique_ptr<AvgGalleryScreen> inner_;
    PlayDriver* driver_;
};

// A new folder under the system's temporary one, removed with all it holds at the end.
class TemporaryHome {
public:
    // mkdtemp writes the six X's in place through pattern.data(), so pattern holds the made
    // folder's name afterwards. It throws when no folder can be made, which leaves path_ empty.
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "playthrough-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder could be made from " + pattern);
        path_ = pattern;
    }
    // Errors go into the code that is ignored, so a folder that cannot be removed never makes the
    // destructor throw.
    ~TemporaryHome() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

// home is declared before folders, so ScopedHome is undone first and the folder is removed last.
// The lambdas capture the raw d, which stays valid because driver holds it for the whole call.
// Each also captures the original maker by value as make.
PlayOutcome PlaySampleGame(plat::HeadlessPlatform& platform, PlayStyle style, PlayRecord& record,
                           const std::vector<std::string>& arguments, std::function<bool(const PlayRecord&)> stop) {
    TemporaryHome home;
    ScopedHome folders(home.path());
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    ref_ptr<PlayDriver> driver(new PlayDriver(platform, style, record));
    PlayDriver* d = driver.Get();
    d->StopWhen(std::move(stop));
    AvgScreenMakers screens = AvgGameScreens();
    screens.title = [d, make = screens.title] { return std::make_unique<WatchedTitle>(make(), d); };
    screens.specPages = [d, make = screens.specPages] { return std::make_unique<WatchedSpecPages>(make(), d); };
    screens.gallery = [d, make = screens.gallery] { return std::make_unique<WatchedGallery>(make(), d); };
    screens.saveFolder = [d, make = screens.saveFolder] {
        d->Hook();
        return make();
    };
    PlayOutcome outcome;
    outcome.status = RunGame(true, arguments, screens);
    outcome.failure = driver->Failure();
    // The driver is detached if it is still under a parent when RunGame returns, and only then is
    // the previous platform made current again.
    if (driver->HasParent()) driver->Detach();
    plat::SetCurrentPlatform(previous);
    return outcome;
}

// Returns null when there is no application, when its display is not a GearDisplayDx9, or when
// that display has no presenter. Otherwise the device is taken as the headless presenter.
const plat::HeadlessPresenter* GamePresenter() {
    AppClass* app = GetAppClass();
    auto* display = app ? dynamic_cast<GearDisplayDx9*>(app->GetDisplay()) : nullptr;
    return display && display->Presenter() ? static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device())
                                           : nullptr;
}

}  // namespace playthrough
