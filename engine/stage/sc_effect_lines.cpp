/*
 * Runs the commands of a page's effect lines and keeps one live effect object for each
 * continual-effect id on the page. EffectCommand gathers a line's string parameters into a map and
 * checks them against the command's row: a missing required parameter fails, a missing one with a
 * fallback is filled in, and a non-numeric number is only reported. Unless in check mode, it then
 * dispatches on the command. RunEffects runs every line first, then matches each
 * "effect/continual" child to effects_. It marks each matched entry seen, and a final sweep stops
 * and erases every entry the page no longer lists.
 */
#include "engine/stage/sc_effect_lines.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/config/i_cdb_node.h"
#include "engine/parse/text_scanner.h"
#include "engine/registry/counter.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stage/sc_effect_se.h"
#include "engine/stage/sc_effect_shake.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/stand_mng.h"
#include "engine/sound/i_se_mng.h"
#include "engine/registry/service.h"

namespace {

// One parameter of a command. A null fallback leaves an absent parameter absent, so the text
// lambda gives an empty string for it. A required one that is absent ends the check with E_FAIL.
// The number flag only reports a value that does not look numeric; it never fails the line.
struct ParamRule {
    const char* name;
    const char* fallback;  // null: no default
    bool required;
    bool number;
};

// A command and its parameter rules, checked in order, so the first missing required parameter is
// the one reported.
struct CommandRow {
    const char* name;
    std::vector<ParamRule> params;
};

// An unset "st_move" time moves over this long, a visible but short move.
constexpr const char* kStandMoveMs = "1000";

// Built once, on the first call, and searched linearly by FindCommand.
const std::vector<CommandRow>& Commands() {
    static const std::vector<CommandRow> table = {
        {"stop", {{"id", nullptr, true, false}}},
        {"continue", {{"id", nullptr, true, false}}},
        {"se_stop", {{"id", nullptr, true, false}, {"fadeout", "1500", false, true}}},
        {"se",
         {{"file", nullptr, true, false},
          {"vol", "0", false, true},
          {"id", "", false, false},
          {"fadein", "0", false, true},
          {"fadeout", "700", false, true}}},
        {"se_loop",
         {{"file", nullptr, true, false},
          {"vol", "0", false, true},
          {"fadein", "0", false, true},
          {"fadeout", "700", false, true},
          {"id", "env_se", false, false}}},
        {"se_auto_mute",
         {{"target_id", nullptr, true, false}, {"true_name", nullptr, true, false}, {"id", "se_auto_mute", false, false}}},
        {"shake",
         {{"id", "", false, false},
          {"target", "sc", false, false},
          {"time", "", false, false},
          {"x", "", false, false},
          {"y", "", false, false},
          {"edge", "0", false, true}}},
        {"yugami",
         {{"id", nullptr, true, false},
          {"lx", "100", false, true},
          {"ly", "100", false, true},
          {"rad_rate", "100", false, true},
          {"spd_rate", "100", false, true},
          {"fadein_time", "0", false, true},
          {"fadeout_time", "0", false, true}}},
        {"st_move",
         {{"id", "", false, false}, {"char", nullptr, true, false}, {"pos", nullptr, true, false}, {"time", kStandMoveMs, false, true}}},
        {"wait_st_move", {{"skip", "true", false, false}, {"level", nullptr, false, false}}},
        {"s_fade",
         {{"time", "700", false, true},
          {"type", "cross", false, false},
          {"param", "", false, false},
          {"nw", "false", false, false},
          {"wa", "false", false, false}}},
        {"st_fade", {{"type", "scene", false, false}}},
        {"text_effect", {{"type", "fade", false, false}, {"time", "150", false, true}}},
        {"text_speed", {{"time", nullptr, true, true}}},
        {"wait", {{"time", nullptr, true, true}, {"skip", "true", false, false}, {"level", "pause", false, false}}},
        {"m_fade", {{"fadein", "0", false, true}, {"fadeout", "700", false, true}, {"voltime", "0", false, true}}},
        {"voice_volume", {{"vol", "0", false, true}}},
        {"hide", {}},
        {"macro", {{"label", nullptr, true, false}, {"param", "", false, false}}},
    };
    return table;
}

// The first row with that exact name, or null for an empty or unknown command; EffectCommand then
// returns S_OK without checking or doing anything.
const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

// Only the first character is looked at: "12abc" and "-" pass, while " 5", ".5" and "" fail.
bool LooksNumeric(const std::string& text) {
    return !text.empty() && (text[0] == '+' || text[0] == '-' || std::isdigit(static_cast<unsigned char>(text[0])));
}

// A null page writes nothing, so a command with no page to change still runs its other steps.
void SetPageLong(IGCDBNode* page, const char* path, int value) {
    if (page) page->CreateLong(path)->SetValue(value);
}

void SetString(IGCDBNode* page, const char* path, const std::string& value) {
    if (page) page->CreateString(path)->SetValue(value.c_str());
}

// Always a fresh node; a null source gives an empty one, which Macro copies back as "macro_ref"
// when the local node had none.
ref_ptr<IGCDBNode> CopyOf(IGCDBNode* node) {
    ref_ptr<IGCDBNode> copy(new GearCDBNode());
    if (node) copy->CopyFrom(node);
    return copy;
}

// The children are gathered into a list before any is used, so callers can walk them while
// commands change the tree.
std::vector<ref_ptr<IGCDBNode>> ChildrenOf(IGCDBNode* node) {
    std::vector<ref_ptr<IGCDBNode>> children;
    if (!node) return children;
    GearCDBCursor* cursor = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(cursor)) children.emplace_back(child);
    node->EndChildren(cursor);
    return children;
}

}  // namespace

// The Sjis-converted format takes a and b as its %s arguments. The result is then passed through
// "%s", so a '%' in a parameter value is not read as a format. Nothing is reported without a
// director.
void GearScEffectLines::Report(const char* utf8Format, const std::string& a, const std::string& b) {
    if (!director_) return;
    const std::string text = GearFormatString(GearSjis(utf8Format).c_str(), a.c_str(), b.c_str());
    director_->ReportCheck("%s", text.c_str());
}

// A skip other than exactly "true" (for example "True" or "1") gives 5. With skip "true", level
// "text" gives 1 and any other level, absent included, gives 2. Wait and the stand manager end
// early once the advance state reaches this number.
int GearScEffectLines::AdvanceLevel(const std::string& skip, const std::string& level) {
    if (skip != "true") return 5;
    return level == "text" ? 1 : 2;
}

HRESULT GearScEffectLines::EffectCommand(IGCDBNode* line, IGCDBNode* page, bool checkOnly) {
    if (!line) return S_OK;
    const std::string command = ScStringOf(line, "command");
    IGCDBNode* paramNode = line->CreateNode("param");
    std::map<std::string, std::string> table;
    if (paramNode) {
        GearCDBCursor* cursor = paramNode->BeginData();
        // Only named string data count; a later item with the same name overwrites an earlier one.
        while (IGCDBData* item = paramNode->NextData(cursor))
            if (item->GetType() == GEAR_CDB_TYPE_STRING && item->GetName()) {
                const char* value = static_cast<IGCDBDataString*>(item)->GetValue();
                table[item->GetName()] = value ? value : "";
            }
        paramNode->EndData(cursor);
    }
    const CommandRow* row = FindCommand(command);
    // An unknown command is neither checked nor run.
    if (!row) return S_OK;
    for (const ParamRule& p : row->params) {
        auto it = table.find(p.name);
        if (it == table.end()) {
            if (p.required) {
                Report("パラメータ%sが指定されていません", p.name);
                return E_FAIL;
            }
            if (!p.fallback) continue;
            // The fallback goes into the table itself, so every later text() lookup sees it as if
            // the line had written it.
            it = table.emplace(p.name, p.fallback).first;
        }
        // A failed look is reported but the value is still used. For example, vol=abc reaches
        // ScVolumeOf unchanged.
        if (p.number && !LooksNumeric(it->second)) Report("パラメータは、数値である必要があります(%s=%s)", command, it->second);
    }
    // An absent parameter reads as an empty string, which is how parameters with a null fallback
    // (wait_st_move's level) arrive.
    auto text = [&table](const char* name) -> std::string {
        auto it = table.find(name);
        return it == table.end() ? std::string() : it->second;
    };
    // Clamped here, as the row is read: times and volumes reach fades and the mixer.
    auto duration = [&text](const char* name) { return ScDurationOf(text(name)); };
    auto volume = [&text](const char* name) { return ScVolumeOf(text(name)); };

    // Each of time, x and y is parsed as a comma list, even in check mode. An unparsable text or
    // one with more than three items is reported, but the line still runs.
    if (command == "shake")
        for (const char* name : {"time", "x", "y"}) {
            std::vector<std::string> items;
            if (FAILED(ParseParamList(text(name).c_str(), &items)))
                Report("パラメータの書式が異常です(%s=%s)", command, text(name));
            else if (items.size() > 3)
                Report("パラメータの書式が異常です。要素が多すぎます(%s=%s)", command, text(name));
        }
    // Check mode stops here, so it changes nothing; its only result beyond reports is the E_FAIL
    // for a missing required parameter.
    if (checkOnly) return S_OK;

    // Commands that need the player silently do nothing without one.
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    if (command == "stop") {
        if (player) player->RemoveContinualEffect(text("id").c_str());
    } else if (command == "continue") {
        if (player) player->MarkContinualEffect(text("id").c_str());
    } else if (command == "se_stop") {
        GearScNoteRan("se.stop");
        const std::string id = text("id");
        // The fade-out goes only to a live effect under that id whose command is "se" or
        // "se_loop". The id is removed from the player whether or not such an effect exists; an
        // empty id does neither.
        if (!id.empty()) {
            auto it = effects_.find(id);
            if (it != effects_.end() && it->second.effect.Get()) {
                const std::string& c = it->second.effect->Command();
                if (c == "se" || c == "se_loop")
                    if (auto* sound = dynamic_cast<Effect_Se*>(it->second.effect.Get())) sound->SetFadeOut(duration("fadeout"));
            }
            if (player) player->RemoveContinualEffect(id.c_str());
        }
    } else if (command == "se") {
        // With an id the sound becomes a continual effect. Without one it plays once, and only
        // while the effective advance is below 3. Its handle is dropped, so no id can stop it
        // later.
        if (!text("id").empty()) {
            if (player) player->AddContinualEffect(text("id").c_str(), line);
        } else if (director_ && director_->GetEffectiveAdvance() < 3) {
            GearScNoteRan("se.play");
            if (auto se = GearFindService<IGSeMng>(IID_IGSeMng); se.Get()) {
                int handle = -1;
                if (SUCCEEDED(se->PlayFile(("se/" + text("file")).c_str(), false, &handle)))
                    se->SetChannelVolume(handle, volume("vol"));
            }
        }
    } else if (command == "se_loop" || command == "se_auto_mute") {
        if (player) player->AddContinualEffect(text("id").c_str(), line);
    } else if (command == "shake") {
        // An empty id blocks inside BlockingShake until the shake ends; with an id the shake runs
        // as a continual effect instead.
        if (text("id").empty())
            BlockingShake(line, page);
        else if (player)
            player->AddContinualEffect(text("id").c_str(), line);
    } else if (command == "yugami") {
        GearScNoteRan("wave");
        // The checked values, fallbacks included, are written back into the line's param node, so
        // the continual effect reading this line sees the defaults too.
        for (const char* name : {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"})
            paramNode->CreateString(name)->SetValue(text(name).c_str());
        if (player) player->AddContinualEffect(text("id").c_str(), line);
    } else if (command == "st_move") {
        GearScNoteRan("stand.move");
        if (GearStandMng* stand = director_ ? director_->GetStandMng() : nullptr)
            stand->AddMove(text("char").c_str(), text("pos").c_str(), text("time").c_str(), 2, 0);
    } else if (command == "wait_st_move") {
        GearScNoteRan("stand.wait");
        if (GearStandMng* stand = director_ ? director_->GetStandMng() : nullptr)
            stand->SetWaitLevel(AdvanceLevel(text("skip"), text("level")));
    } else if (command == "s_fade") {
        // The only command whose result is not always S_OK: a bad "param" text fails the line.
        return SceneFadeSettings(line, page, table);
    } else if (command == "st_fade") {
        if (GearStandMng* stand = director_ ? director_->GetStandMng() : nullptr) stand->SetMode(text("type").c_str());
    } else if (command == "text_effect") {
        GearScNoteRan("text.effect");
        SetString(page, "page_setting/text_effect/name", text("type"));
        SetPageLong(page, "page_setting/text_effect/time", duration("time"));
    } else if (command == "text_speed") {
        GearScNoteRan("text.speed");
        SetPageLong(page, "page_setting/text_speed/time", duration("time"));
    } else if (command == "wait") {
        // The time is clamped first, so a huge or negative value reaches Wait within the duration
        // bounds.
        Wait(duration("time"), AdvanceLevel(text("skip"), text("level")));
    } else if (command == "m_fade") {
        SetPageLong(page, "page_setting/music_fade/fadein_time", duration("fadein"));
        SetPageLong(page, "page_setting/music_fade/fadeout_time", duration("fadeout"));
        SetPageLong(page, "page_setting/music_fade/volchange_time", duration("voltime"));
    } else if (command == "voice_volume") {
        SetPageLong(page, "page_setting/voice_setting/volume", volume("vol"));
    } else if (command == "hide") {
        GearScNoteRan("window.hide");
        SetPageLong(page, "page_setting/window/hide", 1);
    } else if (command == "macro") {
        GearScNoteRan("macro");
        Macro(text("label"), text("param"));
    }
    return S_OK;
}

// The "param" text is parsed before anything is written, so a parse failure leaves the page's
// scene-fade settings untouched.
HRESULT GearScEffectLines::SceneFadeSettings(IGCDBNode* line, IGCDBNode* page,
                                             const std::map<std::string, std::string>& table) {
    auto text = [&table](const char* name) {
        auto it = table.find(name);
        return it == table.end() ? std::string() : it->second;
    };
    std::map<std::string, std::string> params;
    if (FAILED(ParseParamMap(text("param").c_str(), &params))) {
        g_gearErrorMessage.Show("%s(%s) :%s", GearSjis("パラメータ解析エラー").c_str(), ScStringOf(line, "param/name").c_str(),
                                text("param").c_str());
        return E_FAIL;
    }
    SetString(page, "page_setting/scene_fade/type", text("type"));
    SetPageLong(page, "page_setting/scene_fade/time", ScDurationOf(text("time")));
    SetPageLong(page, "page_setting/scene_fade/reload", 1);
    // 0 only when nw is not "true" and wa is "true". With the row's defaults (nw=false, wa=false)
    // this is 1.
    SetPageLong(page, "page_setting/scene_fade/nonwait", (text("nw") == "true" || text("wa") != "true") ? 1 : 0);
    // Each pair becomes its own string under param/. An empty "param" gives no pairs and writes
    // none.
    for (const auto& [key, value] : params) SetString(page, ("page_setting/scene_fade/param/" + key).c_str(), value);
    return S_OK;
}

// The shake is added to the stage sprite and frames are stepped until it has no parent, which
// happens only when the shake detaches itself. Without a stage, nothing happens and nothing
// blocks.
void GearScEffectLines::BlockingShake(IGCDBNode* line, IGCDBNode* page) {
    GearSprite* stage = director_ ? director_->GetStageSprite() : nullptr;
    if (!stage) return;
    ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
    shake->Init(ScStringOf(line, "command").c_str(), director_);
    shake->SetParam(line, page);
    stage->AddChild(shake.Get(), 0);
    while (shake->HasParent()) director_->FrameStep();
}

// One frame is stepped before the timer starts, so even a zero time waits a frame. The loop then
// ends when the limit passes or the player's advance state reaches level. Without a player the
// state reads 0, and since AdvanceLevel never gives less than 1, only the time ends it. For
// example, time=500 with level 5 steps frames for 500 ms unless the state reaches 5 first.
void GearScEffectLines::Wait(int time, int level) {
    if (!director_) return;
    // A negative time would wait for ever as an unsigned count: it waits no time.
    const uint32_t limit = time > 0 ? uint32_t(time) : 0u;
    director_->FrameStep();
    GearTimeCounter timer;
    auto advance = [this] {
        IGScPlayer* player = director_->GetPlayer();
        return player ? player->GetAdvanceState() : 0;
    };
    while (uint32_t(timer.GetTime()) < limit && advance() < level) director_->FrameStep();
}

// Nine slots, all empty unless filled. Up to eight comma pieces fill args[0..7], and an empty
// piece stops the split the way a failed "%[^,]" does: "a,,b" gives only args[0]="a". Pieces keep
// their spaces, so " a" stays " a".
std::vector<std::string> GearScEffectLines::SplitMacroParams(const std::string& text) {
    std::vector<std::string> args(9);
    size_t pos = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t comma = text.find(',', pos);
        const std::string piece = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (piece.empty()) return args;
        args[i] = piece;
        if (comma == std::string::npos) return args;
        pos = comma + 1;
    }
    // After eight pieces, the ninth argument is the next word without blanks. For example,
    // "1,2,3,4,5,6,7,8, x y" gives args[8]="x".
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (pos < text.size() && blank(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !blank(text[end])) ++end;
    args[8] = text.substr(pos, end - pos);
    return args;
}

// The macro runs with the current page replaced by a copy of the previous one, and
// "macro_ref/page" holds both pages for it. Afterwards the previous page takes what the macro left
// shown, while the current page and "macro_ref" get back their saved contents. If the player or
// any of the three nodes is missing, nothing runs.
void GearScEffectLines::Macro(const std::string& label, const std::string& param) {
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    if (!player) return;
    IGCDBNode* local = player->GetLocalNode();
    IGCDBNode* current = player->GetCurrentPage();
    IGCDBNode* previous = player->GetPreviousPage();
    if (!local || !current || !previous) return;
    ref_ptr<IGCDBNode> keptRef = CopyOf(local->FindNode("macro_ref"));
    local->CreateNode("macro_ref/page/prior")->CopyFrom(previous);
    local->CreateNode("macro_ref/page/next")->CopyFrom(current);
    ref_ptr<IGCDBNode> keptPage = CopyOf(current);
    current->CopyFrom(CopyOf(previous).Get());
    const std::vector<std::string> args = SplitMacroParams(param);
    const char* argv[9];
    // The pointers stay valid because args lives until the end of this method, past CallMacro.
    for (size_t i = 0; i < 9; ++i) argv[i] = args[i].c_str();
    player->CallMacro(nullptr, label.c_str(), argv);
    // The macro's pages replace the player's trees (each new page frees the previous
    // one), so they are fetched again as they stand now.
    IGCDBNode* shown = player->GetCurrentPage();
    if (IGCDBNode* prior = player->GetPreviousPage(); prior && shown) prior->CopyFrom(CopyOf(shown).Get());
    if (shown) shown->CopyFrom(keptPage.Get());
    if (IGCDBNode* localNow = player->GetLocalNode()) localNow->CreateNode("macro_ref")->CopyFrom(keptRef.Get());
}

// "se" and "se_loop" share Effect_Se, which tells them apart by the command given to Init.
ref_ptr<GearScEffect> GearScEffectLines::CreateEffect(IGCDBNode* node) {
    const std::string command = ScStringOf(node, "command");
    if (command == "se" || command == "se_loop") return ref_ptr<GearScEffect>(new Effect_Se());
    if (command == "shake") return ref_ptr<GearScEffect>(new Effect_ShakeLayer());
    if (command == "se_auto_mute") return ref_ptr<GearScEffect>(new SEAutoFader());
    if (command == "yugami") return ref_ptr<GearScEffect>(new Effect_Yugami());
    return {};
}

HRESULT GearScEffectLines::RunEffects(IGCDBNode* page) {
    if (!page) return S_OK;
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    // Line settings go to the player's current page, not to page, and to nothing when there is no
    // player.
    IGCDBNode* current = player ? player->GetCurrentPage() : nullptr;
    // Commands and effects may change the page: walk lists taken first.
    for (ref_ptr<IGCDBNode>& line : ChildrenOf(page->CreateNode("effect/line"))) EffectCommand(line.Get(), current, false);

    for (ref_ptr<IGCDBNode>& child : ChildrenOf(page->CreateNode("effect/continual"))) {
        IGCDBNode* c = child.Get();
        const std::string id = c->GetName() ? c->GetName() : "";
        auto it = effects_.find(id);
        if (it != effects_.end() && it->second.effect.Get()) {
            // A nonzero lifetime keeps the live effect and refreshes its parameters. A zero
            // lifetime stops the old effect and releases it, and a new one is made below.
            if (ScLongOf(c, "sys/lifetime") != 0) {
                it->second.effect->SetParam(c, page);
                it->second.seen = true;
                continue;
            }
            it->second.effect->SetParam(nullptr, page);
            it->second.effect.Release();
        }
        // The director's factory is used whenever there is a director; the static one only
        // without.
        ref_ptr<GearScEffect> effect = director_ ? director_->CreateEffect(c) : CreateEffect(c);
        // When no effect is made, any entry left with a released effect is erased by the sweep
        // below.
        if (!effect.Get()) continue;
        effect->Init(ScStringOf(c, "command").c_str(), director_);
        effect->SetParam(c, page);
        if (GearSprite* stage = director_ ? director_->GetStageSprite() : nullptr) stage->AddChild(effect.Get(), 0);
        effects_[id] = ScEffectEntry{effect, true};
    }

    // Entries seen this run survive, with the flag cleared for the next run. Every other entry is
    // told to stop and erased, so an id that disappears from the page ends its effect here.
    for (auto it = effects_.begin(); it != effects_.end();) {
        if (it->second.seen && it->second.effect.Get()) {
            it->second.seen = false;
            ++it;
            continue;
        }
        if (it->second.effect.Get()) it->second.effect->SetParam(nullptr, page);
        it = effects_.erase(it);
    }
    return S_OK;
}

// Every effect is told to stop before the map is cleared.
void GearScEffectLines::StopAll(IGCDBNode* page) {
    for (auto& [id, entry] : effects_)
        if (entry.effect.Get()) entry.effect->SetParam(nullptr, page);
    effects_.clear();
}

// Blanks before an item are skipped. A quoted item takes everything up to the next quote, commas
// included, with no escapes. An unquoted item runs to the next comma and keeps its trailing
// blanks. Empty text gives one empty item, and "1,2," gives three items, the last empty.
HRESULT GearScEffectLines::ParseParamList(const char* text, std::vector<std::string>* out) {
    out->clear();
    const std::string all = text ? text : "";
    GearTextScanner scan(all.c_str(), false);
    auto blank = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (true) {
        std::string item;
        while (!scan.IsEnd() && blank(scan.PeekChar())) scan.Next();
        if (scan.PeekChar() == '"') {
            scan.Next();
            while (!scan.IsEnd() && scan.PeekChar() != '"') {
                item += scan.PeekCharString();
                scan.Next();
            }
            // On an unclosed quote, out keeps the items already pushed.
            if (scan.IsEnd()) {
                if (director_) director_->ReportCheck("%s", GearSjis("書式エラー").c_str());
                return E_FAIL;
            }
            scan.Next();
        } else {
            while (!scan.IsEnd() && scan.PeekChar() != ',') {
                item += scan.PeekCharString();
                scan.Next();
            }
        }
        out->push_back(item);
        if (scan.IsEnd()) return S_OK;
        if (scan.PeekChar() == ',') scan.Next();
    }
}

// Pairs are split at '&' searched from after each '=', so a value may hold '=': "a=1&b=x=y" gives
// b="x=y". A later duplicate key wins. The method fails only when no '=' is left in the rest of
// the text: "x=1&y" fails, but "a&b=1" reads as the key "a&b". Empty text gives an empty map.
HRESULT GearScEffectLines::ParseParamMap(const char* text, std::map<std::string, std::string>* out) {
    out->clear();
    const std::string all = text ? text : "";
    size_t pos = 0;
    while (pos < all.size()) {
        const size_t equals = all.find('=', pos);
        if (equals == std::string::npos) {
            if (director_) director_->ReportCheck("%s", GearSjis("パラメータ解析エラー").c_str());
            return E_FAIL;
        }
        const std::string key = all.substr(pos, equals - pos);
        const size_t amp = all.find('&', equals + 1);
        (*out)[key] = all.substr(equals + 1, amp == std::string::npos ? std::string::npos : amp - equals - 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return S_OK;
}
