// The scenario checker: every row of every loaded file in check mode, the files the
// tables name, and the table entries that no text row uses, into the report
// "debug.txt", with a short progress text on the screen. The player's run state and
// its saved trees are set aside and come back as they were, also when the
// application quits in the middle.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "engine/app/app.h"
#include "engine/archive/stream_mng.h"
#include "engine/base/format_string.h"
#include "engine/image/bg_mng.h"
#include "engine/parse/command_line.h"
#include "engine/registry/service.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/mem_stream.h"
#include "engine/text/text_sprite.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

// What the check writes: the report's bytes, and the progress text on the screen
// (kept as text too, so it can be read back).
struct ScCheckOutput {
    std::string report;
    std::string progress;
    ref_ptr<GearTextSprite> sprite;

    ScCheckOutput() {
        auto root = GearFindService<GearRootJob>(IID_GearRootJob);
        if (!root.Get()) return;
        sprite = ref_ptr<GearTextSprite>(new GearTextSprite());
        sprite->SetSize(640, 480);
        root->AddChild(sprite.Get(), 100000);
    }
    ~ScCheckOutput() {
        if (sprite) sprite->Detach();
    }
    ScCheckOutput(const ScCheckOutput&) = delete;
    ScCheckOutput& operator=(const ScCheckOutput&) = delete;

    void Progress(const std::string& sjis) {
        progress += sjis;
        if (!sprite) return;
        // A line feed is never the second byte of a double-byte character.
        size_t start = 0;
        for (;;) {
            const size_t end = sjis.find('\n', start);
            const std::string part = sjis.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!part.empty()) sprite->AddText(part.c_str(), nullptr);
            if (end == std::string::npos) break;
            sprite->AddNewLine();
            start = end + 1;
        }
    }
    void Result(int failures, int entries) {
        static const std::string ok = GearSjis("・・・・OK!");
        static const std::string count = GearSjis("・・・・エラー件数 %d/%d");
        Progress(failures == 0 ? ok : GearFormatString(count.c_str(), failures, entries));
    }
    // A section's heading in the report and its name on the screen (UTF-8 literals).
    void Section(const char* heading, const char* title) {
        report += GearSjis(heading);
        Progress(GearSjis(title));
        AppFrameStep();
    }
    // A group's result on the screen, a line break, and a frame to show them.
    void GroupDone(int failures, int entries) {
        Result(failures, entries);
        Progress("\n");
        AppFrameStep();
    }
};

namespace {

std::string StreamText(IGStream* stream) {
    std::string bytes(stream->GetSize(), '\0');
    stream->Seek(0);
    if (!bytes.empty()) bytes.resize(stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}

// An absent key reads as an empty text; the table tree is left as it is.
std::string StringOf(IGCDBNode* node, const char* key) {
    IGCDBDataString* value = node->FindString(key);
    return value ? value->GetValue() : "";
}

// The settings folder (where the logs go), else the application-data folder; the
// current folder only without an application.
std::string ReportPath() {
    if (auto* app = dynamic_cast<GearApp*>(GearGetCurrentApp()))
        if (GearSpecialFolder* folders = app->GetSpecialFolder())
            return folders->GetLogFolder().empty() ? folders->GetAppDataPath("debug.txt")
                                                   : folders->GetLogPath("debug.txt");
    return "debug.txt";
}

bool PictureLoads(const std::string& name) {
    if (auto images = GearFindService<IGBgMng>(IID_IGBgMng); images.Get()) {
        ref_ptr<IGBg> picture;
        return SUCCEEDED(images->Load(name.c_str(), reinterpret_cast<IGBg**>(picture.Receive()), 5)) && picture.Get();
    }
    return GearOpenDataStream(name.c_str()).Get() != nullptr;
}

struct TableEntry {
    std::string name;
    bool used = false;
};

std::vector<TableEntry> EntriesOf(IGCDBNode* tables, const char* table) {
    std::vector<TableEntry> entries;
    IGCDBNode* node = tables ? tables->FindNode(table) : nullptr;
    if (!node) return entries;
    GearCDBCursor* cursor = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(cursor)) {
        entries.push_back({child->GetName(), false});
        AppFrameStep();
    }
    node->EndChildren(cursor);
    return entries;
}

void MarkUsed(std::vector<TableEntry>& entries, const std::string& name) {
    if (name.empty()) return;
    auto it = std::find_if(entries.begin(), entries.end(), [&name](const TableEntry& e) { return e.name == name; });
    if (it != entries.end()) it->used = true;
}

}  // namespace

// Sets the player's run state and saved trees aside for the check and puts them back.
class GearScenario::CheckScope {
public:
    explicit CheckScope(GearScenario& player)
        : player_(player), stack_(std::move(player.run_.callStack)), pages_(player.run_.pages),
          director_(std::move(player.run_.director)), trace_(player.traceStream_), traceToBox_(player.traceToErrorBox_) {
        player.run_.callStack.assign(1, ScCallFrame{});
        // Passing a label marks it read; a check must not count as reading the game.
        for (auto [tree, copy] : {std::pair{player.vars_.Global(), &global_}, std::pair{player.vars_.Local(), &local_}}) {
            if (!tree) continue;
            *copy = ref_ptr<IGCDBNode>(new GearCDBNode());
            (*copy)->CopyFrom(tree);
        }
    }
    ~CheckScope() {
        player_.run_.callStack = std::move(stack_);
        player_.run_.pages = pages_;
        player_.run_.director = std::move(director_);
        player_.SetTraceStream(trace_.Get(), traceToBox_);
        if (global_ && player_.vars_.Global()) player_.vars_.Global()->CopyFrom(global_.Get());
        if (local_ && player_.vars_.Local()) player_.vars_.Local()->CopyFrom(local_.Get());
    }
    CheckScope(const CheckScope&) = delete;
    CheckScope& operator=(const CheckScope&) = delete;

private:
    GearScenario& player_;
    std::vector<ScCallFrame> stack_;
    ScPageNodes pages_;
    ref_ptr<IGScDirector> director_;
    ref_ptr<IGStream> trace_;
    bool traceToBox_;
    ref_ptr<IGCDBNode> global_;
    ref_ptr<IGCDBNode> local_;
};

HRESULT GearScenario::CheckScript(IGScDirector* director) {
    ScCheckOutput out;
    HRESULT result = S_OK;
    {
        CheckScope scope(*this);
        CheckRows(out, director);
        IGCDBDataLong* files = system_.Get() ? system_->FindLong("check_avg/behavior/check_fileexist") : nullptr;
        if (files && files->GetValue() == 1) CheckTableFiles(out);
        CheckUnusedEntries(out);
    }
    out.Progress("\n");
    AppFrameStep();
    const std::string path = ReportPath();
    // In UTF-8, as the logs: the writer reads it in an editor of this system.
    const std::string report = plat::Cp932ToUtf8(out.report);
    if (!plat::SaveFileAtomically(path, report.data(), report.size())) {
        static const std::string format = GearSjis("debug.txtを書き込めませんでした。\n%s");
        const std::string message = GearFormatString(format.c_str(), path.c_str());
        out.Progress(message + "\n");
        ReportError("%s", message.c_str());
        result = E_FAIL;
    }
    out.Progress(GearSjis("終了\n"));
    AppFrameStep();
    // Without an application nobody can press anything.
    auto input = GearFindService<IGInput>(IID_IGInput);
    if (GearGetCurrentApp() && input.Get()) {
        while (input->AnyActivity()) AppFrameStep();
        while (!input->AnyPressed()) AppFrameStep();
    }
    return result;
}

// Every row after the column names of every loaded file, in the order of loading, with
// the running frame on it (entered through the file's start label).
void GearScenario::CheckEachRow(const std::function<void(const ScScenarioFile& file, int row)>& visit) {
    const auto files = files_;
    for (const auto& [number, file] : files) {
        const int count = file->table ? file->table->GetRowCount() : 0;
        run_.callStack.assign(1, ScCallFrame{});
        EnterLabelEx(GearFormatString("__label_%d__", number).c_str(), false);
        for (int r = 1; r < count; ++r) {
            if (run_.callStack.empty()) run_.callStack.emplace_back();
            run_.callStack.back().file = file;
            run_.callStack.back().row = r;
            visit(*file, r);
        }
    }
}

void GearScenario::CheckRows(ScCheckOutput& out, IGScDirector* director) {
    out.Section("§スクリプトエラーチェック\r\n", "スクリプトエラーチェック");
    static const std::string header = GearSjis("■[エラー発生:%8d行目(%s)]\r\n");
    int errors = 0;
    int rows = 0;
    // What the load said at a row (a file whose load stopped there has no rows to check),
    // and a file that could not be loaded: the file itself is the error.
    for (const LoadProblem& problem : loadProblems_) {
        ++errors;
        out.report += GearFormatString(header.c_str(), problem.row, problem.line.c_str()) +
                      GearFormatString("file[%s(%d):%s] ", problem.file.c_str(), problem.row, problem.line.c_str()) +
                      problem.text + "\r\n";
    }
    for (const std::string& name : unloadedFiles_) {
        static const std::string unreadable = GearSjis("シナリオファイルが読めません [%s]\r\n");
        ++errors;
        out.report += GearFormatString(header.c_str(), 0, name.c_str()) + GearFormatString(unreadable.c_str(), name.c_str());
    }
    for (const std::string& name : unreachedFiles_) {
        static const std::string unread = GearSjis("シナリオファイルが読み込まれていません [%s]\r\n");
        ++errors;
        out.report += GearFormatString(header.c_str(), 0, name.c_str()) + GearFormatString(unread.c_str(), name.c_str());
    }
    bool checking = true;
    CheckEachRow([&](const ScScenarioFile& file, int r) {
        // A file that ends inside a macro block does not carry it into the next.
        if (r == 1) checking = true;
        ref_ptr<GearMemStream> trace(new GearMemStream());
        SetTraceStream(trace.Get(), false);
        run_.pages.Reset();
        const int lineColumn = file.Column(SC_COL_LINE);
        const std::string line = lineColumn < 0 ? "" : file.table->GetString(lineColumn, r);
        switch (ReadSeqCell()) {
        case kRowComment: {
            const std::string seq = GearTrimString(RawCell(r, SC_COL_SEQ));
            if (seq == "#macro_begin") checking = false;
            else if (seq == "#macro_end") checking = true;
            break;
        }
        case kRowLabel:
            PassLabelRow();
            MarkLabelRead();
            break;
        case kRowCommand:
            if (!checking) break;
            run_.director = ref_ptr<IGScDirector>(director);
            ExecCommand(true);
            run_.director.Release();
            break;
        case kRowText:
            if (!checking) break;
            BuildNextPage();
            if (director) director->CheckPage(this, run_.pages.current.Get());
            break;
        default:
            break;
        }
        SetTraceStream(nullptr, false);
        if (const std::string traced = StreamText(trace.Get()); !traced.empty()) {
            ++errors;
            out.report += GearFormatString(header.c_str(), r, line.c_str()) + traced;
        }
        if (rows++ % 1000 == 0) AppFrameStep();
    });
    out.GroupDone(errors, rows);
}

void GearScenario::CheckTableFiles(ScCheckOutput& out) {
    out.Section("\r\n\r\n§ファイル存在チェック\r\n", "ファイル存在チェック\n");
    // Every missing picture is listed in the report; a box for each would stop the check.
    struct QuietBoxes {
        bool was = std::exchange(g_gearErrorMessage.enabled, false);
        ~QuietBoxes() { g_gearErrorMessage.enabled = was; }
    } quiet;
    struct Group {
        const char* title;
        const char* table;
    };
    for (const Group& group : {Group{"　　ＢＧ", "bg"}, Group{"　　ＣＧ", "cg"}, Group{"　　ＳＴ", "stand"},
                               Group{"　　音楽", "music"}}) {
        out.Progress(GearSjis(group.title));
        AppFrameStep();
        IGCDBNode* table = tables_.Tree() ? tables_.Tree()->FindNode(group.table) : nullptr;
        int failures = 0;
        int entries = 0;
        auto fail = [&](const char* kind, const std::string& name, const std::string& file, const std::string& info) {
            static const std::string format = GearSjis("[ファイルが存在しない]:%s %s:%s:%s\n");
            out.report += GearFormatString(format.c_str(), kind, name.c_str(), file.c_str(), info.c_str());
            ++failures;
        };
        GearCDBCursor* cursor = table ? table->BeginChildren() : nullptr;
        while (IGCDBNode* entry = table ? table->NextChild(cursor) : nullptr) {
            const std::string name = entry->GetName();
            const std::string info = StringOf(entry, "info");
            const std::string kind = group.table;
            if (kind == "bg" || kind == "cg") {
                const std::string file = StringOf(entry, "filename");
                if (!PictureLoads("pic/" + file)) fail(kind == "bg" ? "BG" : "CG", name, file, info);
                if (kind == "cg") {
                    const std::string thumbnail = StringOf(entry, "thumbnail");
                    if (!PictureLoads("pic/" + thumbnail)) fail("Thumbnail", name, thumbnail, info);
                }
            } else if (kind == "stand") {
                const std::string file = StringOf(entry, "stx");
                if (!GearOpenDataStream(("pic/" + file).c_str()).Get()) fail("STAND", name, file, info);
            } else {
                if (std::atoi(name.c_str()) == 0) continue;
                const std::string file = StringOf(entry, "filename");
                if (!GearOpenDataStream(("music/" + file).c_str()).Get()) fail("MUSIC", name, file, info);
            }
            ++entries;
        }
        if (table) table->EndChildren(cursor);
        out.GroupDone(failures, entries);
    }
}

void GearScenario::CheckUnusedEntries(ScCheckOutput& out) {
    out.Section("\r\n\r\n§ファイル未使用チェック\r\n", "ファイル未使用チェック\n");
    AppFrameStep();
    std::vector<TableEntry> cg = EntriesOf(tables_.Tree(), "cg");
    AppFrameStep();
    std::vector<TableEntry> bg = EntriesOf(tables_.Tree(), "bg");
    AppFrameStep();
    std::vector<TableEntry> music = EntriesOf(tables_.Tree(), "music");

    // Only text rows count, and nothing a row traces matters here.
    ref_ptr<GearMemStream> dropped(new GearMemStream());
    SetTraceStream(dropped.Get(), false);
    CheckEachRow([&](const ScScenarioFile&, int r) {
        if (!run_.pages.current) run_.pages.Reset();
        if (ReadSeqCell() == kRowText) {
            MarkUsed(cg, RawCell(r, SC_COL_CG));
            MarkUsed(bg, RawCell(r, SC_COL_BG));
            std::vector<std::string> fields;
            SplitCommaList(&fields, RawCell(r, SC_COL_MUSIC).c_str());
            MarkUsed(music, fields.empty() ? std::string() : fields[0]);
        }
        if (r % 200 == 0) AppFrameStep();
    });
    SetTraceStream(nullptr, false);

    struct Group {
        const char* title;
        const char* kind;
        std::vector<TableEntry>* entries;
    };
    for (const Group& group : {Group{"　　ＣＧ", "CG", &cg}, Group{"　　ＢＧ", "BG", &bg}, Group{"　　ＢＧＭ", "BGM", &music}}) {
        out.Progress("\n" + GearSjis(group.title));
        static const std::string format = GearSjis("[ファイル未使用]:%s %s\n");
        int unused = 0;
        for (const TableEntry& entry : *group.entries) {
            if (entry.used) continue;
            out.report += GearFormatString(format.c_str(), group.kind, entry.name.c_str());
            ++unused;
        }
        out.report += "\n";
        out.Result(unused, static_cast<int>(group.entries->size()));
    }
}
