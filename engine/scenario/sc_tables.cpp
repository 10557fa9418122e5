// The nine data tables read into the table tree, and the project's list of scenario files.
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/archive/stream_mng.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_tables.h"
#include "engine/scenario/sc_tree.h"
#include "engine/table/csv_read.h"
#include "platform/sjis_text.h"

namespace {

// Only the first 100 cells of row 0 are searched, so a keyword in column 100 or later counts as
// absent.
constexpr int kHeaderCells = 100;

// The table "scenario/<name>.csv", else its packed form; false when neither reads.
bool OpenTable(const char* name, GearCsvRead& table) {
    // ".csv" is tried first. One that opens but fails to load falls through to ".bcs".
    for (const char* suffix : {".csv", ".bcs"}) {
        const std::string path = std::string("scenario/") + name + suffix;
        ref_ptr<IGStream> stream = GearOpenDataStream(path.c_str());
        if (stream.Get() && table.Load(stream.Get(), GearCsvRead::LineEnds::Any)) return true;
    }
    return false;
}

// The column of each keyword among the first header cells (the last match wins), -1 when absent.
std::vector<int> FindColumns(const GearCsvRead& table, std::initializer_list<const char*> keywords) {
    // The result is indexed in keyword order, and keywords are matched without regard to case. For
    // keywords {"%no%", "%filename%"} and the header "%FILENAME%,x,%no%", the result is {2, 0}.
    std::vector<int> columns(keywords.size(), -1);
    for (int c = 0; c < kHeaderCells && c < table.GetColumnCount(0); ++c) {
        const std::string cell = table.GetString(c, 0);
        size_t i = 0;
        for (const char* k : keywords) {
            if (plat::SjisCompareNoCase(cell, k) == 0) columns[i] = c;
            ++i;
        }
    }
    return columns;
}

// The cg, bg and music tables need an integer in the number cell; the event table needs only a
// non-empty one.
bool IsInt(const GearCsvRead& t, int col, int row) { return t.GetType(col, row) == GearCsvRead::kInt; }
bool HasValue(const GearCsvRead& t, int col, int row) { return t.GetType(col, row) != GearCsvRead::kEmpty; }
char FirstChar(const std::string& s) { return s.empty() ? '\0' : s[0]; }

void SetTableString(IGCDBNode* tree, const std::string& path, const std::string& value) {
    if (IGCDBDataString* item = tree->CreateString(path.c_str())) item->SetValue(value.c_str());
}
void SetTableLong(IGCDBNode* tree, const std::string& path, int32_t value) {
    if (IGCDBDataLong* item = tree->CreateLong(path.c_str())) item->SetValue(value);
}

}  // namespace

HRESULT ScTables::Load() { return Load(OpenTable); }

// A new tree replaces the old one before anything is read. A table that does not open is skipped.
// A table missing a required column stops the load with E_FAIL and leaves in the tree the tables
// read so far. Row 0 is the header in every table.
HRESULT ScTables::Load(const ScTableSource& open) {
    tree_ = ScNewTree();
    IGCDBNode* tree = tree_.Get();
    auto columnError = [](const char* table) {
        ScReportError("%s", GearSjis((std::string("列定義が異常です") + table).c_str()).c_str());
        return E_FAIL;
    };

    // The number keys the node, so a later row with the same number overwrites the fields the
    // earlier row wrote. defzoom is always written: as the text "1.0" without the column,
    // otherwise through %f, so 1.5 becomes "1.500000".
    if (GearCsvRead t; open("_cg", t)) {
        auto col = FindColumns(t, {"%no%", "%filename%", "%thumbnail%", "%conceal%", "%info%", "%defzoom%", "%type%"});
        if (col[0] < 0 || col[1] < 0 || col[2] < 0) return columnError("（cg table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            if (!IsInt(t, col[0], r)) continue;
            const std::string node = GearFormatString("cg/%d/", t.GetInt(col[0], r));
            SetTableString(tree, node + "filename", t.GetString(col[1], r));
            SetTableString(tree, node + "thumbnail", t.GetString(col[2], r));
            if (col[3] >= 0) SetTableString(tree, node + "conceal", t.GetString(col[3], r));
            if (col[4] >= 0) SetTableString(tree, node + "info", t.GetString(col[4], r));
            if (col[6] >= 0) SetTableString(tree, node + "type", t.GetString(col[6], r));
            SetTableString(tree, node + "defzoom", col[5] >= 0 ? GearFormatString("%f", t.GetFloat(col[5], r)) : "1.0");
        }
    }

    if (GearCsvRead t; open("_bg", t)) {
        auto col = FindColumns(t, {"%no%", "%filename%", "%info%", "%defzoom%"});
        if (col[0] < 0 || col[1] < 0) return columnError("（bg table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            if (!IsInt(t, col[0], r)) continue;
            const std::string node = GearFormatString("bg/%d/", t.GetInt(col[0], r));
            SetTableString(tree, node + "filename", t.GetString(col[1], r));
            if (col[2] >= 0) SetTableString(tree, node + "info", t.GetString(col[2], r));
            SetTableString(tree, node + "defzoom", col[3] >= 0 ? GearFormatString("%f", t.GetFloat(col[3], r)) : "1.0");
        }
    }

    // This table gets no column check. The %sys% column marks the face-number row and the bounds
    // of the definition rows, and the last mark of each kind wins. Without %sys% or %def_begin% no
    // characters are read.
    if (GearCsvRead t; open("_stand", t)) {
        auto col = FindColumns(t, {"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"});
        int faceRow = -1, begin = -1, end = -1;
        for (int r = 1; col[0] >= 0 && r < t.GetRowCount(); ++r) {
            const std::string mark = t.GetString(col[0], r);
            if (plat::SjisCompareNoCase(mark, "%face_no%") == 0) faceRow = r;
            else if (plat::SjisCompareNoCase(mark, "%def_begin%") == 0) begin = r;
            else if (plat::SjisCompareNoCase(mark, "%def_end%") == 0) end = r;
        }
        struct Character {
            std::string stx;
            std::string defaultCloth;
            std::map<std::string, std::map<int32_t, int32_t>> faces;  // cloth → face number → value
        };
        std::map<std::string, Character> characters;
        Character* current = nullptr;
        std::string cloth;
        bool haveCloth = false;
        // Rows from begin through end, inclusive. When %def_end% is missing, end stays -1 and no
        // row is read.
        for (int r = begin; begin >= 0 && r <= end; ++r) {
            if (const std::string id = t.GetString(col[1], r); !id.empty()) {
                // A repeated id reuses the earlier entry: its stx is replaced, and its default
                // cloth and faces are kept.
                current = &characters[id];
                current->stx = t.GetString(col[2], r);
                haveCloth = false;
                // A character without a file name fails the whole load.
                if (current->stx.empty()) {
                    static const std::string format = GearSjis("stx:キャラクター定義にファイル名がありません(%s)");
                    ScReportError(format.c_str(), id.c_str());
                    return E_FAIL;
                }
            }
            // Rows before the first character id are skipped.
            if (!current) continue;
            if (const std::string c = t.GetString(col[3], r); !c.empty()) {
                cloth = c;
                haveCloth = true;
                if (current->defaultCloth.empty()) current->defaultCloth = c;
                // Creates an empty face map, so a cloth with no face values still gets its
                // "face_map" node below.
                current->faces[c];
            }
            // Face values need a current cloth, a face-number row and both the %fb% and %fe%
            // columns.
            if (!haveCloth || faceRow < 0 || col[4] < 0 || col[5] < 0) continue;
            // Columns from %fb% through %fe%, inclusive. The face number comes from the
            // face-number row in the same column, and a cell "@" takes that number as its value.
            // For a face number of 3, "@" stores 3 → 3 and "12" stores 3 → 12. A non-numeric cell
            // stores 0, because atol gives 0.
            for (int c = col[4]; c <= col[5]; ++c) {
                if (!HasValue(t, c, faceRow)) continue;
                const int32_t face = t.GetInt(c, faceRow);
                std::string cell = t.GetString(c, r);
                if (cell == "@") cell = t.GetString(c, faceRow);
                if (!cell.empty()) current->faces[cloth][face] = static_cast<int32_t>(std::atol(cell.c_str()));
            }
        }
        // Written only after every row is read, so each character's default cloth is the first
        // cloth listed under it.
        for (const auto& [id, character] : characters) {
            const std::string node = "stand/" + id + "/";
            SetTableString(tree, node + "stx", character.stx);
            SetTableString(tree, node + "default_cloth", character.defaultCloth);
            for (const auto& [clothId, faces] : character.faces) {
                IGCDBNode* map = tree->CreateNode((node + "face_map/" + clothId).c_str());
                for (const auto& [face, value] : faces)
                    if (map) SetTableLong(map, GearFormatString("%d", face), value);
            }
        }
    }

    if (GearCsvRead t; open("_music", t)) {
        auto col = FindColumns(t, {"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%info%", "%title%"});
        if (col[0] < 0 || col[1] < 0) return columnError("（mu table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            if (!IsInt(t, col[0], r)) continue;
            const std::string node = GearFormatString("music/%d/", t.GetInt(col[0], r));
            SetTableString(tree, node + "filename", t.GetString(col[1], r));
            // volume and start_pos default to 0. loop is 0 only for a text starting with 'F' or
            // 'f', and 1 otherwise, including an empty cell or a missing column.
            SetTableLong(tree, node + "volume", col[2] >= 0 ? t.GetInt(col[2], r) : 0);
            const char loop = col[4] >= 0 ? FirstChar(t.GetString(col[4], r)) : '\0';
            SetTableLong(tree, node + "loop", (loop == 'F' || loop == 'f') ? 0 : 1);
            SetTableLong(tree, node + "start_pos", col[3] >= 0 ? t.GetInt(col[3], r) : 0);
            if (col[5] >= 0) SetTableString(tree, node + "info", t.GetString(col[5], r));
            if (col[6] >= 0) SetTableString(tree, node + "title", t.GetString(col[6], r));
        }
    }

    if (GearCsvRead t; open("_event", t)) {
        auto col = FindColumns(t, {"%no%", "%label%", "%cg%", "%comment%", "%type%"});
        if (col[0] < 0 || col[1] < 0) return columnError("（event table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            if (!HasValue(t, col[0], r)) continue;
            const std::string node = GearFormatString("event/%d/", t.GetInt(col[0], r));
            SetTableString(tree, node + "label", t.GetString(col[1], r));
            if (col[2] >= 0) SetTableLong(tree, node + "cg", t.GetInt(col[2], r));
            if (col[3] >= 0) SetTableString(tree, node + "comment", t.GetString(col[3], r));
            if (col[4] >= 0) SetTableString(tree, node + "type", t.GetString(col[4], r));
        }
    }

    if (GearCsvRead t; open("_variable", t)) {
        auto col = FindColumns(t, {"%name%", "%type%", "%default%"});
        if (col[0] < 0 || col[1] < 0) return columnError("（va table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            const std::string name = t.GetString(col[0], r);
            if (name.empty()) continue;
            // The default is 0 without a %default% column. An empty type or one starting with
            // 'L'/'l' is local, 'G'/'g' is global, and any other type drops the row.
            const int32_t value = col[2] >= 0 ? t.GetInt(col[2], r) : 0;
            const char type = FirstChar(t.GetString(col[1], r));
            if (type == '\0' || type == 'L' || type == 'l') SetTableLong(tree, "/variable/local/" + name, value);
            else if (type == 'G' || type == 'g') SetTableLong(tree, "/variable/global/" + name, value);
        }
    }

    if (GearCsvRead t; open("_define", t)) {
        auto col = FindColumns(t, {"%name%", "%replace%"});
        if (col[0] < 0 || col[1] < 0) return columnError("（def table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            const std::string name = t.GetString(col[0], r);
            // An empty replacement text is still stored for a named row.
            if (!name.empty()) SetTableString(tree, "define/" + name, t.GetString(col[1], r));
        }
    }

    if (GearCsvRead t; open("_project", t)) {
        auto col = FindColumns(t, {"%filename%", "%macro%"});
        if (col[0] < 0) return columnError("（pj table)");
        IGCDBDataStringArray* files = tree->CreateStringArray("project/files");
        IGCDBDataStringArray* macros = col[1] >= 0 ? tree->CreateStringArray("project/macrofiles") : nullptr;
        for (int r = 1; r < t.GetRowCount(); ++r) {
            const std::string name = t.GetString(col[0], r);
            if (name.empty()) continue;
            // Appends at index GetCount(), so both lists keep the rows' order. A name marked
            // 't'/'T' goes into both lists.
            files->SetValue(name.c_str(), files->GetCount());
            const char macro = col[1] >= 0 ? FirstChar(t.GetString(col[1], r)) : '\0';
            if (macros && (macro == 't' || macro == 'T')) macros->SetValue(name.c_str(), macros->GetCount());
        }
    }

    if (GearCsvRead t; open("_chapter", t)) {
        auto col = FindColumns(t, {"%label%", "%title%", "%info%"});
        if (col[0] < 0) return columnError(" (cp table)");
        for (int r = 1; r < t.GetRowCount(); ++r) {
            const std::string label = t.GetString(col[0], r);
            if (label.empty()) continue;
            // A label is one key: one holding a separator would make nested nodes.
            if (!keyName::IsValid(label)) {
                static const std::string format = GearSjis("キー名として異常です %s");
                ScReportError(format.c_str(), label.c_str());
                continue;
            }
            // A repeated label writes into the same node, so the later row's title and info win.
            // Both fields are always written, as "" when their column is absent.
            IGCDBNode* chapter = tree->CreateNode("chapter");
            IGCDBNode* node = chapter ? chapter->CreateNode(label.c_str()) : nullptr;
            if (!node) continue;
            SetTableString(node, "title", col[1] >= 0 ? t.GetString(col[1], r) : "");
            SetTableString(node, "info", col[2] >= 0 ? t.GetString(col[2], r) : "");
        }
    }
    return S_OK;
}

// Tries ".csv" and then ".bcs". unreadable is true only when neither opened and the last
// out-parameter came back non-empty.
ref_ptr<IGStream> ScTables::OpenProjectFile(const std::string& name, bool* unreadable) {
    std::string standing;
    ref_ptr<IGStream> stream = GearOpenDataStream(("scenario/" + name + ".csv").c_str(), nullptr, &standing);
    if (!stream.Get()) stream = GearOpenDataStream(("scenario/" + name + ".bcs").c_str(), nullptr, &standing);
    if (unreadable) *unreadable = !stream.Get() && !standing.empty();
    return stream;
}

// Returns an empty list when there is no tree, no such entry, or an entry that is not a string
// array. Otherwise the names come back in the order Load appended them.
std::vector<std::string> ScTables::ProjectFiles(bool macroFiles) const {
    std::vector<std::string> files;
    const char* path = macroFiles ? "project/macrofiles" : "project/files";
    IGCDBData* list = tree_ ? tree_.Peek()->FindData(path) : nullptr;
    if (!list || list->GetType() != GEAR_CDB_TYPE_STRINGARRAY) return files;
    auto* names = static_cast<IGCDBDataStringArray*>(list);
    for (int32_t i = 0; i < names->GetCount(); ++i) files.emplace_back(names->GetValue(i));
    return files;
}
