// Scenario files: the header's keywords, the checks of every row, the label map, the
// substitution of defined names that every cell passes through, and the project's files.
#include <algorithm>
#include <cstring>

#include "engine/base/format_string.h"
#include "engine/parse/command_line.h"
#include "engine/scenario/scenario.h"
#include "platform/sjis_text.h"

namespace {

// A header cell's text and the column id it maps to.
struct Keyword {
    std::string text;
    int column;
};

// Built once: fifteen fixed keywords plus three per standing-picture slot for ten slots. For
// example, slot 3 gives "%st3_name%" mapped to SC_COL_ST_NAME + 3; the doubled percent signs in
// the format produce literal ones.
const std::vector<Keyword>& Keywords() {
    static const std::vector<Keyword> keywords = [] {
        std::vector<Keyword> k = {
            {"%line%", SC_COL_LINE},         {"%seq%", SC_COL_SEQ},   {"%effect%", SC_COL_EFFECT},
            {"%music%", SC_COL_MUSIC},       {"%voice%", SC_COL_VOICE}, {"%cg%", SC_COL_CG},
            {"%bg%", SC_COL_BG},             {"%ov%", SC_COL_OV},     {"%time%", SC_COL_TIME},
            {"%layer%", SC_COL_LAYER},       {"%truename%", SC_COL_TRUENAME}, {"%name%", SC_COL_NAME},
            {"%pageflag%", SC_COL_PAGEFLAG}, {"%text%", SC_COL_TEXT}, {"%comment%", SC_COL_COMMENT},
        };
        for (int slot = 0; slot < 10; ++slot) {
            k.push_back({GearFormatString("%%st%d_name%%", slot), SC_COL_ST_NAME + slot});
            k.push_back({GearFormatString("%%st%d_face%%", slot), SC_COL_ST_FACE + slot});
            k.push_back({GearFormatString("%%st%d_pos%%", slot), SC_COL_ST_POS + slot});
        }
        return k;
    }();
    return keywords;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

// nextFileNumber_ is not reset here, so file numbers keep growing across reloads.
void GearScenario::ClearFiles() {
    files_.clear();
    labels_.clear();
    unloadedFiles_.clear();
    unreachedFiles_.clear();
    loadProblems_.clear();
}

// Row 0 is the header. Its cells are matched to keywords without regard to case, and a later
// duplicate header wins. The seq and line columns are required. Every problem is reported and also
// recorded with the row's line cell, which stays empty until lineCol is known.
HRESULT GearScenario::AppendFile(IGStream* stream, const char* name) {
    auto table = std::make_shared<GearCsvRead>();
    const std::string fileName = name ? name : "";
    int lineCol = -1;
    auto problem = [&](int row, const std::string& text) {
        ReportError("%s", text.c_str());
        loadProblems_.push_back({fileName, row, lineCol < 0 ? "" : table->GetString(lineCol, row), text});
    };
    if (!stream || !table->Load(stream, GearCsvRead::LineEnds::Any)) {
        problem(0, GearSjis("GearScenario::AppendFile　ストリームが異常です"));
        return E_FAIL;
    }
    auto file = std::make_shared<ScScenarioFile>();
    // The number is taken before any check, so a file that fails still uses one up.
    file->number = nextFileNumber_++;
    file->name = fileName;
    file->table = table;

    for (int c = 0; c < table->GetColumnCount(0); ++c) {
        const std::string cell = table->GetString(c, 0);
        for (const Keyword& k : Keywords())
            if (plat::SjisCompareNoCase(cell, k.text) == 0) file->columns[static_cast<size_t>(k.column)] = c;
    }
    const int seqCol = file->Column(SC_COL_SEQ);
    lineCol = file->Column(SC_COL_LINE);
    if (seqCol < 0) problem(0, GearSjis("seqは必須です"));
    if (lineCol < 0) problem(0, GearSjis("lineは必須です"));
    if (seqCol < 0 || lineCol < 0) return E_FAIL;

    const int32_t n = file->number;
    // The file is registered before its rows are checked, so a row error returns E_FAIL with the
    // file and its earlier labels left in place.
    files_[n] = file;
    ScLabel implicit;
    implicit.bigName = GearFormatString("__label_%d__", n);
    implicit.fullName = implicit.bigName;
    // The implicit big label named after the file number starts at row 1, the first row after the
    // header.
    implicit.row = 1;
    implicit.fileNumber = n;
    implicit.kind = SC_LABEL_BIG;
    labels_.insert_or_assign(implicit.fullName, implicit);

    static const std::string arrow = GearSjis("↓");
    std::string bigLabel = implicit.bigName;
    // Small labels before any named big label attach to the implicit one as plain sub labels.
    // bigLabel becomes empty only after a bare "@" or "&", and a following '*' label is then
    // rejected.
    char section = '@';
    for (int r = 1; r < table->GetRowCount(); ++r) {
        const std::string s = table->GetString(seqCol, r);
        const std::string l = table->GetString(lineCol, r);
        const char mark = s.empty() ? '\0' : s[0];
        bool checkLine = false;
        if (mark == '@' || mark == '&' || mark == '*') {
            // A label on a row whose line cell is the arrow or empty is reported, but loading goes
            // on.
            if (l == arrow || l.empty()) {
                static const std::string format = GearSjis("行番号行以外でのラベルは不正です [%d]");
                problem(r, GearFormatString(format.c_str(), r));
            }
            ScLabel label;
            const std::string rest = s.substr(1);
            if (mark == '*') {
                if (bigLabel.empty()) {
                    static const std::string format = GearSjis("不正な小ラベルです [%s]");
                    problem(r, GearFormatString(format.c_str(), s.c_str()));
                    return E_FAIL;
                }
                label.bigName = bigLabel;
                label.subName = rest;
                // For example, "&talk" followed by "*a" gives the full name "talk.a" with kind
                // SC_LABEL_GOSUB_SUB.
                label.fullName = bigLabel + "." + rest;
                label.kind = section == '&' ? SC_LABEL_GOSUB_SUB : SC_LABEL_SUB;
            } else {
                bigLabel = rest;
                section = mark;
                label.bigName = rest;
                label.fullName = rest;
                label.kind = mark == '@' ? SC_LABEL_BIG : SC_LABEL_GOSUB;
            }
            label.row = r;
            const int lineType = table->GetType(lineCol, r);
            // Only number cells give a line number; any other cell gives 0.
            label.lineNo = (lineType == GearCsvRead::kInt || lineType == GearCsvRead::kFloat) ? table->GetInt(lineCol, r) : 0;
            label.fileNumber = n;
            // labels_ is shared by all files, so a name already used in another file also stops
            // the load.
            if (labels_.count(label.fullName)) {
                static const std::string format = GearSjis("同名のラベルが存在します[%s]");
                problem(r, GearFormatString(format.c_str(), s.c_str()));
                return E_FAIL;
            }
            labels_.emplace(label.fullName, std::move(label));
            checkLine = true;
        } else if (mark == '$' || s.empty()) {
            checkLine = true;
        } else if (mark != '#') {
            static const std::string format = GearSjis("シーケンス行に不正な文字列があります。[%s]");
            problem(r, GearFormatString(format.c_str(), s.c_str()));
            return E_FAIL;
        }
        // An empty line cell is an error only when some other cell in the row holds something, so
        // fully blank rows pass.
        if (checkLine && table->GetType(lineCol, r) == GearCsvRead::kEmpty) {
            for (int c = 0; c < table->GetColumnCount(r); ++c) {
                if (table->GetType(c, r) == GearCsvRead::kEmpty) continue;
                static const std::string format = GearSjis("行番号が指定されていません At #%d (%d)");
                problem(r, GearFormatString(format.c_str(), n, r));
                return E_FAIL;
            }
        }
    }
    return S_OK;
}

// Removes the first file whose name matches without regard to case. Its problems go by exact name
// and its labels by file number.
HRESULT GearScenario::RemoveFile(const char* name) {
    const std::string wanted = name ? name : "";
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (plat::SjisCompareNoCase(it->second->name, wanted) != 0) continue;
        const int32_t number = it->first;
        std::erase_if(loadProblems_, [&](const LoadProblem& p) { return p.file == it->second->name; });
        files_.erase(it);
        std::erase_if(labels_, [number](const auto& entry) { return entry.second.fileNumber == number; });
        return S_OK;
    }
    return E_FAIL;
}

std::string GearScenario::ReplaceDefines(const char* cell) { return ReplaceDefines(cell, vars_.Local()); }

// Replaces each "<!name>" with define/name from the local tree, then from the table tree, or with
// an error marker if neither holds it. Blanks after "<!" are skipped and the name is trimmed.
// Replacement text is not scanned again. The cell is walked one SJIS character at a time, so trail
// bytes are never taken for "<" or ">".
std::string GearScenario::ReplaceDefines(const char* cell, IGCDBNode* local) {
    const std::string text = GearTrimString(cell ? cell : "");
    static const std::string undefined = GearSjis("[置き換えエラー]");
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "<!") != 0) {
            const size_t len = plat::SjisCharLength(text, i);
            out.append(text, i, len);
            i += len;
            continue;
        }
        size_t j = i + 2;
        while (j < text.size() && IsBlank(text[j])) ++j;
        size_t end = j;
        while (end < text.size() && text[end] != '>') end += plat::SjisCharLength(text, end);
        if (end >= text.size()) {
            // Never closed: the rest stays as written.
            out.append(text, i, std::string::npos);
            break;
        }
        const std::string name = GearTrimString(text.substr(j, end - j));
        const std::string path = "define/" + name;
        IGCDBDataString* value = local ? local->FindString(path.c_str()) : nullptr;
        if (!value && tables_.Tree()) value = tables_.Tree()->FindString(path.c_str());
        out += value ? value->GetValue() : undefined;
        i = end + 1;
    }
    return out;
}

// Files that are absent are passed over. The first file that fails to load stops the list and
// returns its error.
HRESULT GearScenario::LoadProjectFiles(bool macroFiles) {
    ClearFiles();
    const auto names = tables_.ProjectFiles(macroFiles);
    for (auto next = names.begin(); next != names.end(); ++next) {
        const std::string& name = *next;
        bool unreadable = false;
        ref_ptr<IGStream> stream = OpenProjectFile(name, &unreadable);
        // An absent file is passed over; one that stands but cannot be read (a folder, a
        // FIFO) is named, here and in the checker's report, and the list goes on.
        if (!stream.Get()) {
            if (unreadable) {
                static const std::string format = GearSjis("シナリオファイルが読めません [%s]");
                ReportError(format.c_str(), name.c_str());
                unloadedFiles_.push_back(name);
            }
            continue;
        }
        if (HRESULT hr = AppendFile(stream.Get(), name.c_str()); FAILED(hr)) {
            // Kept for the checker when it has no rows to show; a file whose load stopped at
            // a row was read, and that row says why. The files after it were never read,
            // which the checker must not pass over as if they were clean.
            const bool entered = std::any_of(files_.begin(), files_.end(),
                                             [&name](const auto& file) { return file.second->name == name; });
            if (!entered) unloadedFiles_.push_back(name);
            // Records the names after the failing one, which were never opened.
            unreachedFiles_.assign(next + 1, names.end());
            return hr;
        }
    }
    return S_OK;
}
