// Pages: every text row becomes a configuration tree of planes, music, voice, effects
// and text, built on the page before it, so what a row leaves out stays as it was.
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/scenario.h"
#include "platform/sjis_text.h"

namespace {

ref_ptr<IGCDBNode> NewNode() { return ref_ptr<IGCDBNode>(new GearCDBNode()); }

// Each Set helper creates the item when it is missing and then writes it; when Create answers
// null, nothing is written and nothing is reported.
void SetLong(IGCDBNode* tree, const std::string& path, int32_t value) {
    if (IGCDBDataLong* item = tree->CreateLong(path.c_str())) item->SetValue(value);
}
void SetString(IGCDBNode* tree, const std::string& path, const std::string& value) {
    if (IGCDBDataString* item = tree->CreateString(path.c_str())) item->SetValue(value.c_str());
}
void SetPair(IGCDBNode* tree, const std::string& path, int32_t a, int32_t b) {
    if (IGCDBDataLongArray* item = tree->CreateLongArray(path.c_str())) {
        item->SetValue(a, 0);
        item->SetValue(b, 1);
    }
}
// The subtree at path := a copy of source's subtree at sourcePath (emptied when it has none).
void CopySubtree(IGCDBNode* target, const std::string& path, IGCDBNode* source, const std::string& sourcePath) {
    // Removing first keeps keys that only the old subtree had from surviving the copy; when there
    // is no source subtree, path is left as an empty node.
    target->RemoveNode(path.c_str());
    IGCDBNode* node = target->CreateNode(path.c_str());
    IGCDBNode* from = source ? source->FindNode(sourcePath.c_str()) : nullptr;
    if (node && from) node->CopyFrom(from);
}

// n counts from 1: for {"3", "", "7"}, Field 1 and 3 are true, and Field 2 and 4 are false.
bool Field(const std::vector<std::string>& fields, size_t n) { return fields.size() >= n && !fields[n - 1].empty(); }

// "$prior" or "$next": the macro page a cell refers to, else null.
const char* MacroRef(const std::string& field) {
    if (field == "$prior") return "macro_ref/page/prior/";
    if (field == "$next") return "macro_ref/page/next/";
    return nullptr;
}

// Text up to the first of the stops (the rest after it in *rest), by characters.
std::string SplitAt(const std::string& text, char stop, std::string* rest) {
    // Steps by whole Shift-JIS characters, so a trail byte equal to stop never matches; with no
    // stop the whole text comes back and rest is emptied.
    const size_t at = [&] {
        for (size_t i = 0; i < text.size();) {
            if (text[i] == stop) return i;
            i += plat::SjisCharLength(text, i);
        }
        return std::string::npos;
    }();
    if (at == std::string::npos) {
        if (rest) rest->clear();
        return text;
    }
    if (rest) *rest = text.substr(at + 1);
    return text.substr(0, at);
}

}  // namespace

void ScPageNodes::Reset() {
    restored = false;
    current = NewNode();
    SetLong(current.Get(), "plane/bg/no", 0);
    SetPair(current.Get(), "plane/bg/plane_info/pos", 0, 0);
    SetPair(current.Get(), "plane/bg/plane_info/zoom", 4096, 4096);
    SetLong(current.Get(), "plane/bg/plane_info/alpha", 0);
    SetLong(current.Get(), "music/no", 0);
    SetLong(current.Get(), "music/volume", 0);
    previous = NewNode();
    settingDefaults = NewNode();
    SetLong(settingDefaults.Get(), "music_fade/fadeout_time", 700);
    SetLong(settingDefaults.Get(), "music_fade/fadein_time", 0);
}

void ScPageNodes::NextPage() {
    // Builds a first page when none exists. previous is copied before the removals, so the
    // director compares against the whole page as it was shown.
    if (!current) Reset();
    restored = false;
    previous = NewNode();
    previous->CopyFrom(current.Get());
    IGCDBNode* page = current.Get();
    // These live for one page only; music, plane/bg, cloth_info and effect/setting stay, so a row
    // that leaves them out keeps them.
    for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
        page->RemoveNode(path);
    // The stands move to plane/last_stand, where a "↓" face cell in BuildPage finds each slot's
    // name, face and manpu from the page before.
    CopySubtree(page, "plane/last_stand", page, "plane/stand");
    page->RemoveNode("plane/stand");
    page->RemoveNode("plane/overlap");
    if (settingDefaults) CopySubtree(page, "page_setting", settingDefaults.Get(), "");
}

void GearScenario::BuildNextPage() {
    run_.pages.NextPage();
    // Source and target are one tree, so BuildPage copies nothing and reads plane/last_stand from
    // the page NextPage just prepared.
    BuildPage(run_.pages.current.Get(), run_.pages.current.Get());
}

HRESULT GearScenario::BuildPage(IGCDBNode* source, IGCDBNode* target) {
    if (!target) return S_OK;
    if (source && source != target) target->CopyFrom(source);
    IGCDBNode* local = vars_.Local();
    const ScCallFrame* frame = Top();
    std::vector<std::string> fields;
    // split refills the one shared fields vector; SplitCommaList always yields at least one entry,
    // so fields[0] exists even for an empty cell.
    auto split = [&fields](const std::string& cell) { SplitCommaList(&fields, cell.c_str()); };

    // Background and event picture: number, x, y, zoom.
    auto plane = [&](int column, const std::string& node) {
        // A macro reference replaces the whole plane subtree. Otherwise only non-empty fields are
        // written: "12,,40" sets no 12 and y 40, keeps x and zoom, and alpha becomes 255.
        split(Cell(column));
        if (const char* ref = MacroRef(fields[0])) {
            CopySubtree(target, node, local, ref + node);
            return;
        }
        if (Field(fields, 1)) SetLong(target, node + "/no", ScIntOf(fields[0]));
        if (Field(fields, 2) || Field(fields, 3)) {
            IGCDBDataLongArray* pos = target->CreateLongArray((node + "/plane_info/pos").c_str());
            if (Field(fields, 2)) pos->SetValue(ScPixelsOf(fields[1]), 0);
            if (Field(fields, 3)) pos->SetValue(ScPixelsOf(fields[2]), 1);
            pos->SetValue(pos->GetValue(1), 1);  // always a pair
        }
        if (Field(fields, 4)) {
            const int32_t z = ScZoomUnitsOf(fields[3]);
            SetPair(target, node + "/plane_info/zoom", z, z);
        }
        SetLong(target, node + "/plane_info/alpha", 255);
    };
    if (HasColumn(SC_COL_BG) && !Cell(SC_COL_BG).empty()) plane(SC_COL_BG, "plane/bg");
    // The background changes only for a non-empty cell. plane/cg is removed each page and written
    // whenever its column exists, so even an empty CG cell leaves alpha 255 there.
    if (HasColumn(SC_COL_CG)) plane(SC_COL_CG, "plane/cg");

    for (int slot = 0; slot < 10; ++slot) {
        if (!HasColumn(SC_COL_ST_NAME + slot)) continue;
        const std::string node = GearFormatString("plane/stand/%d", slot);
        // The node is made before the name is checked, so a slot with a column keeps an empty
        // stand node when its name cell is empty or begins with a comma.
        IGCDBNode* stand = target->CreateNode(node.c_str());
        if (!stand) continue;
        const std::string nameCell = Cell(SC_COL_ST_NAME + slot);
        if (const char* ref = MacroRef(nameCell)) {
            CopySubtree(target, node, local, ref + node);
            continue;
        }
        if (nameCell.empty()) continue;
        std::string clothPart;
        // "alice,uniform b" gives name "alice" and cloth "uniform"; the cloth stops at the first
        // space.
        std::string name = SplitAt(nameCell, ',', &clothPart);
        if (name.empty()) continue;  // a cell that begins with a comma names nobody
        std::string cloth = SplitAt(clothPart, ' ', nullptr);
        SetString(stand, "name", name);
        std::string posCell = Cell(SC_COL_ST_POS + slot);
        if (const std::string face = Cell(SC_COL_ST_FACE + slot); !face.empty()) {
            // "↓" keeps the face and manpu the same character had in this slot on the page before,
            // 0 where one is missing. When the slot held someone else or nobody, the stand is
            // blanked: no cloth is recorded and its position is read from an empty cell.
            if (face == GearSjis("↓")) {
                const std::string last = GearFormatString("plane/last_stand/%d/", slot);
                IGCDBDataString* lastName = source ? source->FindString((last + "name").c_str()) : nullptr;
                if (lastName && name == lastName->GetValue()) {
                    IGCDBDataLong* f = source->FindLong((last + "face").c_str());
                    IGCDBDataLong* m = source->FindLong((last + "manpu").c_str());
                    SetLong(stand, "face", f ? f->GetValue() : 0);
                    SetLong(stand, "manpu", m ? m->GetValue() : 0);
                } else {
                    SetString(stand, "name", "");
                    name.clear();
                    cloth.clear();
                    posCell.clear();
                }
            } else {
                std::string mark;
                // "3,2" gives face 3 and manpu 2, and "3" gives manpu 0; an empty face cell writes
                // neither.
                bool hasMark = face.find(',') != std::string::npos;
                const std::string number = SplitAt(face, ',', &mark);
                SetLong(stand, "face", ScIntOf(number));
                SetLong(stand, "manpu", hasMark ? ScIntOf(mark) : 0);
            }
        }
        // cloth_info survives NextPage, so once a character's cloth is named, later rows naming
        // only the character reuse it; "default" is written when none is recorded or it is empty.
        if (!cloth.empty() && !name.empty()) SetString(target, "cloth_info/" + name, cloth);
        IGCDBDataString* known = name.empty() ? nullptr : target->FindString(("cloth_info/" + name).c_str());
        SetString(stand, "cloth", known && known->GetValue()[0] ? known->GetValue() : "default");
        split(posCell);
        // An empty or missing x still writes a pair, with y 0 when it is absent; alpha comes from
        // the third field, else kScAlphaMax.
        SetPair(stand, "plane_info/pos", ScPixelsOf(fields[0]), fields.size() > 1 ? ScPixelsOf(fields[1]) : 0);
        SetLong(stand, "plane_info/alpha", Field(fields, 3) ? ScAlphaOf(fields[2]) : kScAlphaMax);
    }

    if (HasColumn(SC_COL_OV)) {
        const std::string ov = Cell(SC_COL_OV);
        // plane/overlap is removed by NextPage, so the overlay stays only on pages whose row names
        // it or refers to a macro page.
        if (const char* ref = MacroRef(ov)) CopySubtree(target, "plane/overlap", local, std::string(ref) + "plane/overlap");
        else if (!ov.empty()) SetString(target, "plane/overlap/name", ov);
    }

    if (HasColumn(SC_COL_EFFECT)) {
        std::vector<ScEffectTag> tags;
        // A cell that fails to parse adds no line, even when some tags were read before the error.
        if (SUCCEEDED(ParseEffectTags(Cell(SC_COL_EFFECT).c_str(), &tags)) && !tags.empty()) {
            // uid_count is under effect/setting, which NextPage keeps, so uids grow across pages:
            // a count of 5 and two tags give uids 5 and 6, and 7 is stored back.
            IGCDBDataLong* counter = target->CreateLong("effect/setting/uid_count");
            int32_t uid = counter->GetValue();
            for (size_t k = 0; k < tags.size(); ++k) {
                IGCDBNode* line = target->CreateNode(GearFormatString("effect/line/%d", static_cast<int>(k)).c_str());
                if (!line) continue;
                SetLong(line, "uid", uid++);
                SetString(line, "command", tags[k].name);
                IGCDBNode* param = line->CreateNode("param");
                for (const auto& [key, value] : tags[k].attributes)
                    if (param) SetString(param, key, value);
                SetString(line, "sys/label", frame ? frame->label.bigName : "");
                SetLong(line, "sys/lifetime", 0);
                SetLong(line, "sys/stack_level", static_cast<int32_t>(run_.callStack.size()));
                SetLong(line, "sys/exec_count", run_.level);
            }
            target->CreateLong("effect/setting/uid_count")->SetValue(uid);
        }
    }

    if (HasColumn(SC_COL_MUSIC)) {
        split(Cell(SC_COL_MUSIC));
        // A music number resets the volume to 0 unless the second field sets one; without a number
        // the volume stays. "5" gives no 5 and volume 0; ",80" keeps the number and sets the
        // volume from "80". music/from is rewritten every time, 0 when absent.
        if (const char* ref = MacroRef(fields[0])) {
            CopySubtree(target, "music", local, std::string(ref) + "music");
        } else {
            IGCDBDataLong* volume = target->CreateLong("music/volume");
            int32_t v = volume->GetValue();
            if (Field(fields, 1)) {
                SetLong(target, "music/no", ScIntOf(fields[0]));
                v = 0;
            }
            if (Field(fields, 2)) v = ScVolumeOf(fields[1]);
            target->CreateLong("music/volume")->SetValue(v);
            SetLong(target, "music/from", Field(fields, 3) ? ScIntOf(fields[2]) : 0);
        }
    }

    // Cells are copied as they stand, empty ones included; with text removed by NextPage, a
    // missing column leaves no text from the page before.
    if (HasColumn(SC_COL_PAGEFLAG)) SetString(target, "page_setting/page_skip/pageflag", Cell(SC_COL_PAGEFLAG));
    if (HasColumn(SC_COL_TEXT)) SetString(target, "text/text", Cell(SC_COL_TEXT));
    if (HasColumn(SC_COL_NAME)) SetString(target, "text/name", Cell(SC_COL_NAME));
    if (HasColumn(SC_COL_TRUENAME)) SetString(target, "text/true_name", Cell(SC_COL_TRUENAME));
    if (HasColumn(SC_COL_VOICE)) {
        split(Cell(SC_COL_VOICE));
        if (Field(fields, 1)) SetString(target, "text/voice", fields[0]);
        // The voice volume goes to page_setting, so it lasts one page.
        if (Field(fields, 2)) SetLong(target, "page_setting/voice_setting/volume", ScVolumeOf(fields[1]));
    }
    if (HasColumn(SC_COL_COMMENT)) SetString(target, "text/comment", Cell(SC_COL_COMMENT));

    // Outside any frame the label is "" and the row is 0.
    SetString(target, "exec_ptr/label", frame ? frame->label.fullName : "");
    SetLong(target, "exec_ptr/lineno", frame ? frame->lineNo : 0);
    return S_OK;
}
