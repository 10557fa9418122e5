// The live preview: the game waits for scenario rows from the preview inbox and runs
// them, either as a file of their own ("exec_this") or from a row of a loaded file
// with the background, music and costumes of the rows above it ("exec_from"). While
// it runs the window is titled "GearScenarioTest", the name the sender finds it by.
#include <map>
#include <optional>

#include "engine/app/app.h"
#include "engine/base/format_string.h"
#include "engine/frame/window.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_preview_message.h"
#include "engine/scenario/scenario.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stream/mem_stream.h"
#include "engine/text/text_sprite.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/preview_inbox.h"
#include "platform/sjis_text.h"

namespace {

constexpr char kPreviewTitle[] = "GearScenarioTest";
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kMiddleButton = 4;
constexpr int32_t kWentDown = 0x1;  // state bit: the code went down this frame

plat::Window* MainWindow() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    return window.Get() ? window->GetHWND() : nullptr;
}

// The main window in front of everything while sent rows run (as far as the window
// system lets it), and back in line afterwards, also when the run is left by a quit.
class InFront {
public:
    InFront() : window_(MainWindow()) {
        if (!window_) return;
        window_->SetTopMost(true);
        window_->Raise();
    }
    ~InFront() {
        if (window_) window_->SetTopMost(false);
    }
    InFront(const InFront&) = delete;
    InFront& operator=(const InFront&) = delete;

private:
    plat::Window* window_;
};

bool Released(IGInput* input, int32_t code) { return (input->GetState(code) & GEAR_INPUT_STATE_RELEASED) != 0; }

}  // namespace

// Each frame: what reached the inbox, and the keys. Backspace and the middle button end
// a running scenario and the preview (the game's loop starts it again, back to waiting);
// Escape does the same and then ends the program, as the waiting text says, so a
// scenario of sent rows is never left by the quit (which would save it as the game
// being played). Escape counts only when it went down while the waiting text stood:
// in a running scenario the game takes its press (the system menu), and the release
// of that press must not end the program behind the menu's back.
class DebugJob final : public GearJob {
public:
    DebugJob(GearScenario* player, std::unique_ptr<plat::PreviewInbox> inbox)
        : player_(player), inbox_(std::move(inbox)) {}
    void Step() override {
        lastStepMs_ = plat::CurrentClock().NowMs();
        if (inbox_)
            for (const std::string& message : inbox_->Take()) player_->OnPreviewMessage(message);
        // Rows wait while a run goes on: a request's own wait (the hidden window, a screen,
        // a question) drops what was posted meanwhile as it ends, so the quit is asked again
        // until the run has ended and the rows are taken.
        if (!player_->PreviewInbox().empty()) player_->PostRequest("quit", nullptr);
        auto input = GearFindService<IGInput>(IID_IGInput);
        if (!input.Get()) return;
        if (waiting_ && (input->GetState(kKeyEscape) & kWentDown)) escapeOwn_ = true;
        if (escapeOwn_ && Released(input.Get(), kKeyEscape)) quit_ = true;
        if (quit_ || Released(input.Get(), kKeyBackspace) || Released(input.Get(), kMiddleButton)) {
            player_->PostRequest("quit", nullptr);
            end_ = true;
        }
    }
    bool Ended() const { return end_; }
    bool QuitAsked() const { return quit_; }
    void SetWaiting(bool waiting) { waiting_ = waiting; }

    // A timer tick, which also comes while a box or dialog runs its own loop and no frame
    // steps this job: senders are then told at once that the game is busy, instead of
    // waiting for an answer that comes only after the box closes.
    intptr_t OnMessage(plat::Window*, const plat::Message& message, GearWindowCallbackInfo&) {
        if (message.kind == plat::Msg::Timer && message.As<plat::TimerArgs>().id == kBusyTimerId && inbox_ &&
            plat::TimeReached(plat::CurrentClock().NowMs(), lastStepMs_ + kStalledMs))
            inbox_->AnswerBusy();
        return 0;
    }

    static constexpr uintptr_t kBusyTimerId = 0x50524556;  // "PREV"
    static constexpr uint32_t kBusyTimerMs = 100;
    static constexpr uint32_t kStalledMs = 200;

private:
    GearScenario* player_;  // not owned: the preview that made the job outlives it
    std::unique_ptr<plat::PreviewInbox> inbox_;
    uint32_t lastStepMs_ = plat::CurrentClock().NowMs();
    bool end_ = false;
    bool quit_ = false;
    bool waiting_ = false;    // the waiting text stands
    bool escapeOwn_ = false;  // Escape went down while it stood
};

bool GearScenario::OnPreviewMessage(std::string_view bytes) {
    std::optional<std::string> kept = ScAcceptPreviewMessage(bytes);
    if (!kept) return false;
    previewInbox_ = std::move(*kept);
    // A scenario running in the preview ends at its next wait, so this one runs next.
    PostRequest("quit", nullptr);
    return true;
}

namespace {

// The preview's window title, its job under the root job, and the inbox that the job
// holds: in place while the preview runs, undone however it ends.
class PreviewScope {
public:
    PreviewScope(GearScenario* player, GearRootJob* root) : window_(MainWindow()) {
        if (window_) {
            title_ = window_->GetTitle();
            window_->SetTitle(kPreviewTitle);
        }
        std::string why;
        std::unique_ptr<plat::PreviewInbox> inbox = plat::CurrentPlatform().OpenPreviewInbox(kPreviewTitle, &why);
        if (!inbox) {
            static const std::string message = GearSjis("プレビューの受け口を開けませんでした");
            player->ReportError("%s\n%s", message.c_str(), why.c_str());
        }
        job_ = ref_ptr<DebugJob>(new DebugJob(player, std::move(inbox)));
        root->AddChild(job_.Get(), 0);
        if (auto found = GearFindService<IGWindow>(IID_IGWindow); found.Get()) windowObject_ = ref_ptr<IGWindow>(found.Get());
        if (window_ && windowObject_.Get()) {
            hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(job_.Get(), &DebugJob::OnMessage));
            windowObject_->AddHook(hook_.Get());
            window_->platform().SetTimer(*window_, DebugJob::kBusyTimerId, DebugJob::kBusyTimerMs);
        }
    }
    ~PreviewScope() {
        if (hook_.Get()) {
            // The window may have gone meanwhile: its platform window is asked for afresh.
            if (plat::Window* window = windowObject_->GetHWND(); window && window == window_)
                window->platform().KillTimer(*window, DebugJob::kBusyTimerId);
            windowObject_->RemoveHook(hook_.Get());
        }
        job_->Detach();
        job_.Release();  // closes the inbox
        if (window_) window_->SetTitle(title_);
    }
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;

    bool Ended() const { return job_.Peek()->Ended(); }
    bool QuitAsked() const { return job_.Peek()->QuitAsked(); }
    void SetWaiting(bool waiting) { job_.Peek()->SetWaiting(waiting); }

private:
    plat::Window* window_;
    std::string title_;
    ref_ptr<DebugJob> job_;
    ref_ptr<IGWindow> windowObject_;
    ref_ptr<IGWindowHook> hook_;
};

}  // namespace

HRESULT GearScenario::RunLivePreview(IGScDirector* director) {
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    // Without frames nothing could arrive or end the wait.
    if (!GearGetCurrentApp() || !root.Get()) return E_FAIL;
    bool quit = false;
    {
        PreviewScope preview(this, root.Get());
        AppFrameStep();
        for (;;) {
            {
                ref_ptr<GearTextSprite> waiting(new GearTextSprite());
                waiting->SetAutoSize(true, true);
                waiting->AddMarkup(GearSjis("デバグ情報待ちうけ中です。\nESCで終了します。\n \n中ボタンで、待ち受け画面に戻ります").c_str());
                root->AddChild(waiting.Get(), 10000);
                struct Hide {
                    GearTextSprite* sprite;
                    PreviewScope& preview;
                    ~Hide() {
                        preview.SetWaiting(false);
                        sprite->Detach();
                    }
                } hide{waiting.Get(), preview};
                preview.SetWaiting(true);
                while (!preview.Ended() && previewInbox_.empty()) AppFrameStep();
            }
            AppFrameStep();
            if (preview.Ended()) break;

            run_.pages.Reset();
            ClearPendingRequest();
            const std::string text = std::move(previewInbox_);
            previewInbox_.clear();
            const ScPreviewCommand command = ScParsePreviewMessage(text);
            if (command.kind == ScPreviewKind::BadData) {
                ReportError("%s", ScPreviewErrorText(command.kind).c_str());
                break;
            }
            if (command.kind == ScPreviewKind::ExecThis) PreviewRows(director, command.body);
            else if (command.kind == ScPreviewKind::ExecFrom) PreviewFromRow(director, command.file, command.row);
            else ReportError("%s", ScPreviewErrorText(command.kind).c_str());
            if (auto music = GearFindService<IGMusicMng>(IID_IGMusicMng); music.Get()) music->Stop(0);
            AppFrameStep();
        }
        quit = preview.QuitAsked();
        AppFrameStep();
    }
    LoadTables();
    LoadProjectFiles(false);
    Restart(nullptr);
    if (quit) {
        if (IGApp* app = GearGetCurrentApp()) app->RequestQuit(0);
        AppFrameStep();
    }
    return S_OK;
}

void GearScenario::CopyNameSettings() {
    IGCDBNode* names = system_.Get() ? system_->FindNode("namemod") : nullptr;
    if (!names || !vars_.Local()) return;
    if (IGCDBNode* target = vars_.Local()->CreateNode("namemod")) target->CopyFrom(names);
}

void GearScenario::PreviewRows(IGScDirector* director, const std::string& rows) {
    InFront front;
    ref_ptr<GearMemStream> stream(new GearMemStream());
    stream->Write(rows.data(), static_cast<uint32_t>(rows.size()));
    stream->Seek(0);
    LoadTables();
    LoadProjectFiles(true);
    AppendFile(stream.Get(), "tmp");
    Restart(nullptr);
    SetExecPosition("tmp", 1);
    CopyNameSettings();
    // The sent rows are gone once they ran, also when the program quits during them.
    struct Remove {
        GearScenario* player;
        ~Remove() { player->RemoveFile("tmp"); }
    } remove{this};
    Run(director);
}

void GearScenario::PreviewFromRow(IGScDirector* director, const std::string& fileName, int row) {
    InFront front;
    LoadTables();
    LoadProjectFiles(false);
    Restart(nullptr);
    CopyNameSettings();
    // The spreadsheet's row 1 is the header, which never runs.
    const ScScenarioFile* file = nullptr;
    for (const auto& [number, f] : files_)
        if (plat::SjisCompareNoCase(f->name, fileName) == 0) {
            file = f.get();
            break;
        }
    const int rows = file && file->table ? file->table->GetRowCount() : 0;
    if (row < 2 || row - 1 >= rows || FAILED(SetExecPosition(fileName.c_str(), row - 1)) || !Top()) {
        run_.callStack.clear();
        ReportError("%s", ScPreviewNoPositionText(fileName, row).c_str());
        return;
    }
    RebuildPageAbove();

    AppFrameStep();
    run_.director = ref_ptr<IGScDirector>(director);
    struct Detach {
        GearScenario* player;
        ~Detach() {
            if (IGScDirector* d = player->run_.director.Get()) d->End();
            player->run_.director.Release();
        }
    } detach{this};
    if (director) director->Begin(this);
    AppFrameStep();
    if (director) director->ShowPage();
    AppFrameStep();
    {
        ++run_.level;
        struct Level {
            int32_t& level;
            ~Level() { --level; }
        } level{run_.level};
        RunSequence();
    }
    AppFrameStep();
}

// The nearest background, music and costume of each character set in the rows from the
// start row up to the scene's label row, put into the page shown first.
void GearScenario::RebuildPageAbove() {
    std::optional<int32_t> music;
    int32_t volume = 0;
    std::optional<int32_t> background;
    std::map<std::string, std::string> costumes;
    auto firstNumber = [](const std::string& cell) {
        std::vector<std::string> fields;
        SplitCommaList(&fields, cell.c_str());
        return fields;
    };
    for (int r = Top()->row; r >= 1; --r) {
        const std::string seq = RawCell(r, SC_COL_SEQ);
        const char mark = seq.empty() ? '\0' : seq[0];
        if (mark == '@' || mark == '&') break;
        if (mark == '*' || mark == '#') continue;
        if (!music) {
            if (const std::string cell = CellAt(r, SC_COL_MUSIC); !cell.empty()) {
                const std::vector<std::string> fields = firstNumber(cell);
                music = ScIntOf(fields[0]);
                volume = fields.size() > 1 ? ScVolumeOf(fields[1]) : 0;
            }
        }
        if (!background)
            if (const std::string cell = CellAt(r, SC_COL_BG); !cell.empty())
                background = ScIntOf(firstNumber(cell)[0]);
        for (int slot = 0; slot < 10; ++slot) {
            const std::string cell = RawCell(r, SC_COL_ST_NAME + slot);
            const size_t comma = cell.find(',');
            if (comma != std::string::npos) costumes.emplace(cell.substr(0, comma), cell.substr(comma + 1));
        }
    }
    IGCDBNode* page = run_.pages.current.Get();
    if (!page) return;
    if (background) {
        page->CreateLong("plane/bg/no")->SetValue(*background);
        page->CreateLong("plane/bg/plane_info/alpha")->SetValue(255);
    }
    if (music) {
        page->CreateLong("music/no")->SetValue(*music);
        page->CreateLong("music/volume")->SetValue(volume);
    }
    for (const auto& [name, costume] : costumes)
        page->CreateString(("cloth_info/" + name).c_str())->SetValue(costume.c_str());
}
