/*
 * Implements the backlog screen: helpers for pictures, layers, buttons and input, the highlight
 * that rescales its picture when its size changes, HistoryTextJob, and the stage work of
 * GearScHistoryStage and GearScDirector::ShowHistory. Each job Step reads more entries, starts a
 * scroll when the selection has changed, eases the offset towards the selected line's centre, and
 * places the line sprites and the highlight. It then reads input, whose effect shows on the next
 * Step. ShowHistory hides the windows, opens the job and runs frames until the job asks to exit,
 * optionally redrawing the stage to the selected page; it then closes and restores the stage.
 */
#include "engine/stage/history_text_job.h"

#include <algorithm>
#include <cstdlib>

#include "engine/app/i_app.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/fader/ease.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/image/bg_info.h"
#include "engine/image/bg_mng.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_director.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/sc_voice_mng.h"

namespace {

// Keys given to AddChild: 0 for the frame picture, 10 for buttons, slider and line sprites, 20 for
// the highlight.
constexpr int kBaseKey = 0;
constexpr int kControlKey = 10;
constexpr int kSelectKey = 20;
constexpr int kHoldMs = 1000;  // held longer, a repeat moves two lines

// Returns an empty reference when the picture manager service is missing or the load fails;
// callers test Get().
ref_ptr<IGBg> LoadPicture(const char* name) {
    ref_ptr<IGBg> picture;
    if (auto mng = GearFindService<IGBgMng>(IID_IGBgMng); mng.Get())
        if (FAILED(mng->Load(name, reinterpret_cast<IGBg**>(picture.Receive()), 5))) picture.Release();
    return picture;
}

// A null picture or a missing layer gives the zero rectangle, so a control placed by it sits at
// (0, 0).
RECT LayerRect(IGBg* picture, const char* layer) {
    RECT r{0, 0, 0, 0};
    if (picture && FAILED(GetBgLayerRect(picture, layer, 0, &r))) r = RECT{0, 0, 0, 0};
    return r;
}

ref_ptr<GearBasicButton> PatternButton(const char* file) {
    static constexpr int kCells[6] = {0, 1, 2, 3, 4, 5};
    ref_ptr<IGBg> picture = LoadPicture(file);
    ref_ptr<GearSpritePattern> pattern(new GearSpritePattern(picture.Get(), 0, kCells));
    return ref_ptr<GearBasicButton>(new GearBasicButton(pattern.Get(), GEAR_BUTTON_MOMENTARY, true));
}

bool Triggered(IGInput* input, int code) { return input && (input->GetState(code) & GEAR_INPUT_STATE_TRIGGER_BIT); }
bool WentDown(IGInput* input, int code) { return input && (input->GetState(code) & 0x1); }
// input must not be null; ReadSelectionInput calls this only after testing the service.
int StepOf(IGInput* input, int code) { return input->GetHoldTime(code) > kHoldMs ? 2 : 1; }

void Frames(int n) {
    for (int i = 0; i < n; ++i) AppFrameStep();
}

}  // namespace

// e.g. index 3 looks up "history/3"; a null node or a negative index gives null without any
// lookup.
IGCDBNode* GearHistoryEntry(IGCDBNode* info, int index) {
    if (!info || index < 0) return nullptr;
    return info->FindNode(GearFormatString("history/%d", index).c_str());
}

bool GearUserSwitchOn(IGScPlayer* player, const char* path) {
    return player && ScStringOf(player->GetUserConfig(), path) == "enable";
}

// ---- the highlight ----

HistorySelectSpriteParts::HistorySelectSpriteParts() : image_(new GearSpriteBg()) { AddChild(image_.Get(), 0); }

// Rebuilds the stretched picture only when the size differs from the last Step; a size with a zero
// side is recorded but keeps the previous picture.
void HistorySelectSpriteParts::Step() {
    int w = 0, h = 0;
    GetSize(&w, &h);
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    ref_ptr<IGBg> picture = LoadPicture(HistoryTextJob::kSelectPicture);
    ref_ptr<IGBg> zoomed;
    if (picture.Get() && w > 0 && h > 0 &&
        SUCCEEDED(CreateZoomBg(picture.Get(), nullptr, w, h, reinterpret_cast<IGBg**>(zoomed.Receive()))))
        image_->SetBg(zoomed.Get());
}

// ---- the list ----

HistoryTextJob::HistoryTextJob(IGScPlayer* player, IGCDBNode* info)
    : info_(info), voice_(new GearScVoiceMng(player)), player_(player) {
    // A negative info/max counts as 0; lines_ is sized once here and never grows, so max_ bounds
    // every index used later.
    max_ = std::max(0, ScLongOf(info, "info/max"));
    lines_.resize(size_t(max_));

    ref_ptr<IGBg> basePicture = LoadPicture(kBasePicture);
    // The "%text" layer sets the clip rectangle, the width and the vertical centre of everything
    // in the list.
    textArea_ = LayerRect(basePicture.Get(), "%text");
    base_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    if (basePicture.Get()) base_->SetBg(basePicture.Get());
    AddChild(base_.Get(), kBaseKey);

    selectParts_ = ref_ptr<HistorySelectSpriteParts>(new HistorySelectSpriteParts());
    // A first size, kept until Step sets the highlight to the selected line's size.
    selectParts_->SetSize(100, 100);
    select_ = ref_ptr<GearBasicButton>(new GearBasicButton(selectParts_.Get(), GEAR_BUTTON_MOMENTARY, true));
    select_->SetClipRect(&textArea_);
    AddChild(select_.Get(), kSelectKey);

    const struct {
        const char* file;
        const char* layer;
        ref_ptr<GearBasicButton>* button;
    } buttons[] = {
        {"pic/parts/history/history_btn_up.pgx", "%up", &up_},
        {"pic/parts/history/history_btn_down.pgx", "%down", &down_},
        {"pic/parts/history/history_btn_exit.pgx", "%exit", &exitButton_},
        {"pic/parts/history/history_btn_play.pgx", "%play", &play_},
    };
    // Each button sits at the top-left corner of its layer in the frame picture.
    for (const auto& b : buttons) {
        *b.button = PatternButton(b.file);
        AddChild(b.button->Get(), kControlKey);
        const RECT at = LayerRect(basePicture.Get(), b.layer);
        (*b.button)->SetPosition(at.left, at.top, 0);
    }

    static constexpr int kThumbCells[6] = {0, 1, 2, 3, -1, -1};
    ref_ptr<IGBg> pick = LoadPicture("pic/parts/history/history_slider_pick.pgx");
    ref_ptr<GearSpritePattern> thumb(new GearSpritePattern(pick.Get(), 0, kThumbCells));
    slider_ = ref_ptr<GearBasicSlider>(new GearBasicSlider(nullptr, thumb.Get(), false));
    const RECT a = LayerRect(basePicture.Get(), "%pick_up"), b = LayerRect(basePicture.Get(), "%pick_down");
    // The slider covers the bounding box of both layers, e.g. {10, 20, 30, 40} and {10, 300, 30,
    // 320} give 20 x 300 at (10, 20).
    const RECT area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
    slider_->SetSize(area.right - area.left, area.bottom - area.top);
    slider_->SetPosition(area.left, area.top, 0);
    AddChild(slider_.Get(), kControlKey);

    // Every line takes the height of a full test line, so positions are known up front.
    HistoryLine test;
    // A name plus 100 characters of text; if the measured height is 0, FillLines measures each
    // line on its own.
    test.name = GearSjis("テストの名前");
    for (int i = 0; i < 10; ++i) test.text += GearSjis("○○○○○○○○○●");
    ref_ptr<GearTextSprite> sprite;
    CreateLineSprite(&sprite, test);
    if (sprite.Get()) {
        sprite->Layout();
        lineHeight_ = sprite->GetSize()[1];
    }
}

HistoryTextJob::~HistoryTextJob() = default;

void HistoryTextJob::CreateLineSprite(ref_ptr<GearTextSprite>* out, const HistoryLine& line) {
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetAutoSize(false, true);
    // The width is fixed to the text area; the caller's Layout gives the height later read through
    // GetSize.
    sprite->SetSize(textArea_.right - textArea_.left, 1);
    sprite->SetMargin(10, 10, 5, 5);
    // A line without a speaker is the text alone; otherwise the name takes its own line above it.
    if (!line.name.empty()) {
        sprite->AddMarkup(line.name.c_str());
        sprite->AddNewLine();
    }
    sprite->AddMarkup(line.text.c_str());
    *out = sprite;
}

void HistoryTextJob::OnAttach() { previous_ = -1; }

void HistoryTextJob::OnDetach() {
    if (voice_) voice_->Stop(0);
}

HistoryLine* HistoryTextJob::Selected() {
    if (current_ < 0 || current_ >= int(lines_.size()) || !lines_[size_t(current_)].filled) return nullptr;
    return &lines_[size_t(current_)];
}

void HistoryTextJob::FillLines() {
    // Returns at once when all max_ slots are read; on other calls the slider's range and value
    // are refreshed.
    if (lines_.empty() || count_ == max_) return;
    const int num = std::min(ScLongOf(info_.Get(), "info/num"), max_);
    slider_->SetRangeY(float(num - 1), 0.0f, 1.0f);
    slider_->SetValueY(float(current_));
    int filledThisPass = 0;
    for (int c = count_; c < num; ++c) {
        HistoryLine& line = lines_[size_t(c)];
        if (line.filled) continue;
        line.filled = true;
        IGCDBNode* entry = GearHistoryEntry(info_.Get(), c);
        line.index = c;
        line.name = ScStringOf(entry, "text/name");
        line.text = ScStringOf(entry, "text/text");
        line.voice = ScStringOf(entry, "text/voice");
        line.volume = ScLongOf(entry, "page_setting/voice_setting/volume");
        line.height = lineHeight_;
        if (line.height == 0) {
            ref_ptr<GearTextSprite> sprite;
            CreateLineSprite(&sprite, line);
            if (sprite.Get()) {
                sprite->Layout();
                line.height = sprite->GetSize()[1];
            }
        }
        line.y = (c == 0 ? 0 : lines_[size_t(c - 1)].y) - line.height;
        count_ = std::max(count_, c + 1);
        // The first step reads twelve entries, every later one three.
        const int filledBefore = filledThisPass++;
        // With fewer than twelve entries in all, the first call reads them all.
        if (c > 10 && filledBefore >= 2) break;
    }
}

void HistoryTextJob::UpdateVisibleLines() {
    // The window reaches half a text-area height beyond both from_ and target_: an area 400 high
    // with from_ = -1000 and target_ = -600 gives [-1200, -400).
    const int half = (textArea_.bottom - textArea_.top) / 2;
    const int lo = std::min(from_, target_) - half, hi = std::max(from_, target_) + half;
    for (int i = 0; i < count_; ++i) {
        HistoryLine& line = lines_[size_t(i)];
        // A line is near when its top or its bottom lies in the window; near lines without a
        // sprite get one laid out and attached, and far lines lose theirs.
        const bool near = (lo <= line.y && line.y < hi) || (lo <= line.y + line.height && line.y + line.height < hi);
        if (near && !line.sprite) {
            CreateLineSprite(&line.sprite, line);
            if (line.sprite) {
                line.sprite->Layout();
                AddChild(line.sprite.Get(), kControlKey);
            }
        } else if (!near && line.sprite) {
            line.sprite->Detach();
            line.sprite.Release();
        }
    }
}

void HistoryTextJob::PlaySelectedVoice() {
    const HistoryLine* line = Selected();
    if (!line || line->voice.empty()) return;
    // A voice still playing is stopped before the new one loads.
    voice_->Stop(0);
    voice_->Load(line->voice.c_str(), line->name.c_str(), line->volume);
    voice_->Play();
}

void HistoryTextJob::Step() {
    FillLines();
    const int width = textArea_.right - textArea_.left;
    const int middle = (textArea_.top + textArea_.bottom) / 2;

    // On a changed selection, the scroll restarts from the present offset towards the selected
    // line's centre, or stays put when that line is not read yet.
    if (current_ != previous_) {
        scrollTimer_.Set(0, 0);
        from_ = offset_;
        const HistoryLine* line = Selected();
        target_ = line ? line->y + line->height / 2 : from_;
        // A long jump is not scrolled through: it starts 30 pixels short of the target.
        const int far = lineHeight_ ? 5 * lineHeight_ : 200;
        // e.g. lineHeight_ 60 gives far = 300, so from_ 0 and target_ -900 start the scroll at
        // -870.
        if (std::abs(target_ - from_) > far) from_ = target_ < from_ ? target_ + 30 : target_ - 30;
        UpdateVisibleLines();
        // With no line selected the height is 0, and the highlight keeps its previous picture.
        selectParts_->SetSize(width, line ? line->height : 0);
    }

    // Runs while the scroll timer's phase is 0; the Set(0, 1) at the end of a scroll stops it
    // until the next selection change.
    if (scrollTimer_.GetPhase() == 0) {
        const int t = scrollTimer_.GetTime();
        if (t >= kScrollMs) {
            offset_ = from_ = target_;
            scrollTimer_.Set(0, 1);
            const HistoryLine* line = Selected();
            const bool voiced = line && !line->voice.empty();
            if (voiced && GearUserSwitchOn(player_, "control/voice_auto_replay")) PlaySelectedVoice();
            play_->SetEnabled(voiced);
        } else if (t < 0) {
            offset_ = from_;
        } else if (from_ == target_) {
            offset_ = target_;
        } else {
            // 6.25e-6 is 1/400², so k = 1 - (1 - t/400)², an ease-out: from_ 0, target_ -400 and t
            // = 200 give k = 0.75 and offset -300.
            const float k = 1.0f - float(t - kScrollMs) * float(t - kScrollMs) * 6.25e-6f;
            offset_ = int((1.0f - k) * float(from_) + k * float(target_));
        }
        for (HistoryLine& line : lines_) {
            if (!line.sprite) continue;
            // Centres each sprite on its line's slot, so with offset_ at target_ the selected
            // line's centre sits at middle; e.g. middle 300, y -60, height 60, a sprite 60 high
            // and offset -30 give 270.
            const int y = middle + line.height / 2 + line.y - line.sprite->GetSize()[1] / 2 - offset_;
            line.sprite->SetPosition(textArea_.left, y, 0);
            line.sprite->SetClipRect(&textArea_);
        }
        // Restarted on each frame of this block; ShowHistory redraws the stage only once this
        // timer's time is past 0.
        replayTimer_.Set(0, 0);
    }

    const HistoryLine* selected = Selected();
    select_->SetPosition(textArea_.left, middle + (selected ? selected->y : 0) - offset_, 0);
    // Set before input is read, so a selection changed below is taken up by the next Step.
    previous_ = current_;

    ReadSelectionInput();
    if (current_ != previous_) slider_->SetValueY(float(current_));

    auto input = GearFindService<IGInput>(IID_IGInput);
    if (WentDown(input.Get(), GEAR_INPUT_SC_CANCEL) || Triggered(input.Get(), GEAR_INPUT_LEFT) ||
        Triggered(input.Get(), GEAR_INPUT_RIGHT) || exitButton_->IsOn())
        exit_ = true;

    if (play_->IsOn()) PlaySelectedVoice();
}

void HistoryTextJob::ReadSelectionInput() {
    if (slider_->GetState() & GEAR_SLIDER_VALUE_CHANGED) {
        // A slider move takes precedence over the keys in the same frame.
        current_ = int(slider_->GetValueY());
    } else if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get()) {
        IGInput* in = input.Get();
        for (int code : {int(GEAR_INPUT_DOWN), int(GEAR_INPUT_SC_SCROLL_DOWN)}) {
            if (!Triggered(in, code)) continue;
            // Index 0 is the newest line and the lowest on screen, so down lowers the index: 5
            // with down held past kHoldMs gives 3. Only the first triggered code of each pair
            // counts.
            current_ = std::max(0, current_ - StepOf(in, code));
            break;
        }
        for (int code : {int(GEAR_INPUT_UP), int(GEAR_INPUT_SC_SCROLL_UP)}) {
            if (!Triggered(in, code)) continue;
            // Capped at the last line read; with none read, count_ - 1 is -1 and the outer max
            // keeps 0.
            current_ = std::max(0, std::min(count_ - 1, current_ + StepOf(in, code)));
            break;
        }
    }
    // The up and down buttons add one more step after any key move; otherwise a click inside the
    // text area selects the line whose sprite it hits.
    if (up_->IsOn()) {
        current_ = std::max(0, std::min(count_ - 1, current_ + 1));
    } else if (down_->IsOn()) {
        current_ = std::max(0, current_ - 1);
    } else if (auto input = GearFindService<IGInput>(IID_IGInput); WentDown(input.Get(), 1)) {
        auto mouse = GearFindService<IGMouse>(IID_IGMouse);
        const POINT* p = mouse.Get() ? mouse->GetPos() : nullptr;
        if (p && textArea_.left <= p->x && p->x < textArea_.right && textArea_.top <= p->y && p->y < textArea_.bottom) {
            for (HistoryLine& line : lines_) {
                if (line.sprite && line.sprite->HitTest(p)) {
                    current_ = line.index;
                    break;
                }
            }
        }
    }
}

// ---- the frame work around a backlog screen ----

void GearScHistoryStage::HideWindows() {
    AppFrameStep();
    if (IGSceneFader* fader = GearScDirector::SceneFader()) fader->Freeze();
    Frames(2);
    if (GearScTextWindow* text = director_->GetTextWindow()) text->SetVisible(false);
    if (GearScMenuWindow* menu = director_->GetMenuWindow()) menu->SetVisible(false);
}

void GearScHistoryStage::Open(GearJob* job, GearSprite* veil, int fadeMs) {
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    if (root.Get()) {
        root->AddChild(job, GearScDirector::kHistoryKey);
        if (veil) root->AddChild(veil, GearScDirector::kHistoryKey - 10);
    }
    CrossFade(fadeMs);
    if (root.Get()) root->AddChild(job, GearScDirector::kRaisedWindowKey);
    // The effector comes from the interface manager when it can make one, otherwise it is made
    // directly.
    if (IGInterfaceMng* mng = GearGetInterfaceMng())
        mng->CreateInstance(CLSID_GearSpriteEffector, effector_.ReceiveUnknown());
    if (!effector_.Get()) effector_ = ref_ptr<GearSpriteEffector>(new GearSpriteEffector());
    job->AddChild(effector_.Get(), 5);
    effector_->SetEnabled(true);
    effector_->SetKeepContent(true);
}

void GearScHistoryStage::Redraw(IGCDBNode* page, int fadeMs, bool frameAfterStart, const std::function<bool()>& exit,
                                const std::function<void()>& arrange) {
    // exit is called on every waiting frame and must hold a target; arrange may be empty.
    effector_->SetKeepContent(false);
    Frames(2);
    if (IGSceneFader* fader = GearScDirector::SceneFader()) fader->Freeze();
    AppFrameStep();
    director_->DrawPlanes(page);
    if (arrange) arrange();
    AppFrameStep();
    if (IGSceneFader* fader = GearScDirector::SceneFader()) {
        ref_ptr<IGFaderPlugin> fade(new SfCrossFade(EASE_SINE_IN_OUT));
        fader->Start(fade.Get(), fadeMs);
    }
    if (frameAfterStart) AppFrameStep();
    // Waits frame by frame while the fader runs; an exit stops the fader, and the effector keeps
    // the stage's picture again on both paths.
    while (GearScDirector::FaderBusy()) {
        AppFrameStep();
        if (exit()) {
            if (IGSceneFader* fader = GearScDirector::SceneFader()) fader->Stop();
            Frames(2);
            effector_->SetKeepContent(true);
            Frames(2);
            break;
        }
    }
    effector_->SetKeepContent(true);
    AppFrameStep();
}

void GearScHistoryStage::Close(GearJob* job, GearSprite* veil) {
    AppFrameStep();
    // effector_ is null when Open never ran, and then the effector steps are skipped.
    if (effector_) {
        effector_->SetKeepContent(false);
        effector_->SetEnabled(false);
    }
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(job, GearScDirector::kHistoryKey);
    Frames(2);
    if (IGSceneFader* fader = GearScDirector::SceneFader()) fader->Freeze();
    AppFrameStep();
    job->Detach();
    if (veil) veil->Detach();
}

void GearScHistoryStage::RestoreStage() {
    IGScPlayer* player = director_->GetPlayer();
    // Without a player the planes are drawn for a null page.
    director_->DrawPlanes(player ? player->GetCurrentPage() : nullptr);
    if (GearScTextWindow* text = director_->GetTextWindow()) text->SetVisible(true);
    if (GearScMenuWindow* menu = director_->GetMenuWindow()) menu->SetVisible(true);
}

void GearScHistoryStage::FreezeStage() {
    AppFrameStep();
    if (IGSceneFader* fader = GearScDirector::SceneFader()) fader->Freeze();
    AppFrameStep();
}

void GearScHistoryStage::CrossFade(int ms) { GearScDirector::RunCrossFade(ms, true); }

// ---- the director's screen ----

HRESULT GearScDirector::ShowHistory(IGCDBNode* info, int32_t) {
    // The stage lives only for this call and holds the effector from Open to Close.
    GearScHistoryStage stage(this);
    stage.HideWindows();
    ref_ptr<HistoryTextJob> job(new HistoryTextJob(player_.Get(), info));
    stage.Open(job.Get(), nullptr, 700);

    if (GearUserSwitchOn(player_.Get(), "control/screen_replay")) {
        IGCDBNode* lastPage = nullptr;
        int lastIndex = -1;
        for (;;) {
            // Only after the replay timer has run past 0 and for a selection not yet handled;
            // lastIndex moves on even when the entry is missing, so that entry is not looked up
            // again.
            if (job->ReplayTimer().GetTime() > 0 && job->GetCurrent() != lastIndex) {
                if (IGCDBNode* page = GearHistoryEntry(info, job->GetCurrent())) {
                    // The windows are hidden here, so their bit says nothing about the page.
                    if (!lastPage || (ComparePage(page, lastPage) & ~GEAR_SC_CHANGE_WINDOW) != 0)
                        stage.Redraw(page, 500, true, [&] { return job->IsExit(); }, nullptr);
                    // Updated even when the redraw is skipped, so the next page is compared with
                    // this one.
                    lastPage = page;
                }
                lastIndex = job->GetCurrent();
            }
            if (job->IsExit()) break;
            Frame();
        }
    } else {
        while (!job->IsExit()) Frame();
    }

    stage.Close(job.Get(), nullptr);
    stage.RestoreStage();
    // Close leaves the stage frozen; this fade brings in the restored stage over 500 ms.
    GearScHistoryStage::CrossFade(500);
    return S_OK;
}
