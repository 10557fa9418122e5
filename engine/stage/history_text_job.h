// The engine's own backlog screen: a scrolling list of the texts of past pages (speaker
// above text, newest at the bottom), one line selected and highlighted, with a slider,
// up / down / exit / play buttons placed by the frame picture's layers, and the voice of
// the selected line played again. GearScDirector::ShowHistory runs it in its own frame
// loop; a director that brings its own backlog replaces that.
//
// Lines are read from the backlog node a few per frame, all with the measured height of
// a full test line, and get a text sprite only while they are near the view.
//
// GearScHistoryStage is the frame work a backlog screen does around its job: the stage
// frozen and its windows hidden, the job raised above the scene fader with an effector
// that keeps the stage's picture, the stage redrawn to a past page, and everything put back.
// Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"
#include "engine/job/job.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/sprite/sprite_effector.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/basic_slider.h"
#include "engine/widget/sprite_parts.h"
#include "engine/widget/ui_button.h"

struct IGScPlayer;
class GearScDirector;
class GearScVoiceMng;

// One backlog entry as the list shows it.
struct HistoryLine {
    int index = 0;
    int y = 0;  // top of the line; the newest line ends at 0, older ones lie above
    int height = 0;
    ref_ptr<GearTextSprite> sprite;  // only while the line is near the view
    std::string name;
    std::string text;
    std::string voice;
    int volume = 0;
    bool filled = false;
};

// The highlight of the selected line: its picture stretched to the sprite's size.
class HistorySelectSpriteParts : public GearSpriteParts {
public:
    HistorySelectSpriteParts();
    void Step() override;

private:
    ref_ptr<GearSpriteBg> image_;
    int width_ = 0;
    int height_ = 0;
};

class HistoryTextJob : public GearJob {
public:
    HistoryTextJob(IGScPlayer* player, IGCDBNode* info);
    ~HistoryTextJob() override;

    void OnAttach() override;
    void Step() override;
    void OnDetach() override;
    // A text sprite for the line, not laid out.
    virtual void CreateLineSprite(ref_ptr<GearTextSprite>* out, const HistoryLine& line);

    // Read by the screen's loop between frames.
    bool IsExit() const { return exit_; }
    int GetCurrent() const { return current_; }
    GearTimeCounter& ReplayTimer() { return replayTimer_; }

    // For tests and the screen's owner.
    int GetOffset() const { return offset_; }
    int GetLineHeight() const { return lineHeight_; }
    int GetFilledCount() const { return count_; }
    const RECT& GetTextArea() const { return textArea_; }
    const std::vector<HistoryLine>& Lines() const { return lines_; }
    GearScVoiceMng* GetVoiceMng() { return voice_.Get(); }
    GearBasicButton* GetPlayButton() { return play_.Get(); }

    static constexpr const char* kBasePicture = "pic/parts/history/history_base.pgx";
    static constexpr const char* kSelectPicture = "pic/parts/history/history_select.pgx";
    static constexpr int kScrollMs = 400;

private:
    void FillLines();
    void UpdateVisibleLines();
    // The selected line when it has been read; null otherwise (an empty backlog has none).
    HistoryLine* Selected();
    void PlaySelectedVoice();
    void ReadSelectionInput();

    ref_ptr<GearSpriteBg> base_;
    ref_ptr<GearBasicSlider> slider_;
    ref_ptr<HistorySelectSpriteParts> selectParts_;
    ref_ptr<GearBasicButton> select_;
    ref_ptr<GearBasicButton> up_, down_, exitButton_, play_;
    ref_ptr<IGCDBNode> info_;
    std::vector<HistoryLine> lines_;
    int lineHeight_ = 0;
    bool exit_ = false;
    RECT textArea_{0, 0, 0, 0};
    int current_ = 0;
    int previous_ = -1;
    GearTimeCounter scrollTimer_;
    GearTimeCounter replayTimer_;
    int from_ = 0, target_ = 0, offset_ = 0;
    int max_ = 0;
    int count_ = 0;
    ref_ptr<GearScVoiceMng> voice_;
    IGScPlayer* player_;
};

class GearScHistoryStage {
public:
    explicit GearScHistoryStage(GearScDirector* director) : director_(director) {}

    // A frame, the stage frozen, two frames, the message and choice windows hidden.
    void HideWindows();
    // Hangs the job under the root below the fader (and the veil, when given, just below
    // the job), fades in over fadeMs, then raises the job above the fader with an
    // effector that keeps the stage's picture.
    void Open(GearJob* job, GearSprite* veil, int fadeMs);
    // Redraws the stage to page under a cross fade of fadeMs; exit() stops the fade and
    // ends the wait at once. arrange runs right after the planes are drawn.
    void Redraw(IGCDBNode* page, int fadeMs, bool frameAfterStart, const std::function<bool()>& exit,
                const std::function<void()>& arrange);
    // Lowers the job below the fader, freezes the stage and takes the job and veil away.
    void Close(GearJob* job, GearSprite* veil);
    // The current page composed again and the windows shown.
    void RestoreStage();
    // A frame, the stage frozen for the next transition, a frame.
    static void FreezeStage();
    // A cross fade from the frozen stage over ms, waited for.
    static void CrossFade(int ms);

private:
    GearScDirector* director_;
    ref_ptr<GearSpriteEffector> effector_;
};

// The backlog entry "history/<index>"; null when there is none.
IGCDBNode* GearHistoryEntry(IGCDBNode* info, int index);
// True when the user setting at path is exactly "enable".
bool GearUserSwitchOn(IGScPlayer* player, const char* path);
