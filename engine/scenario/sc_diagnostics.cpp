// What the player says about the scenario data: errors to the error box, interpreter
// messages through Trace (position first, to the trace stream and the error box), and
// readable dumps of its state.
#include <cstdarg>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"

namespace {

// Writes the bytes with no terminator, and the stream's result is not checked.
void Write(IGStream* out, const std::string& text) {
    out->Write(text.data(), static_cast<uint32_t>(text.size()));
}

// Gives the empty string when the tree is null or the path holds no string.
std::string StringAt(IGCDBNode* tree, const char* path) {
    IGCDBDataString* value = tree ? tree->FindString(path) : nullptr;
    return value ? value->GetValue() : "";
}

}  // namespace

// The old stream is always released. A null stream leaves none, so Trace then reaches only the
// error box, and only when toErrorBox is set.
void GearScenario::SetTraceStream(IGStream* stream, bool toErrorBox) {
    traceStream_.Release();
    if (stream) traceStream_ = ref_ptr<IGStream>(stream);
    traceToErrorBox_ = toErrorBox;
}

// The text is formatted first and then passed through "%s", so percent signs inside it are shown
// as they are.
void ScReportErrorV(const char* format, va_list args) {
    const std::string text = GearFormatStringV(format, args);
    g_gearErrorMessage.Show("%s", text.c_str());
}

// Round-trips the path through the file-system form.
std::string ScShownPath(const std::string& path) {
    return plat::FromFileSystemPath(plat::ToFileSystemPath(path));
}

void ScReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ScReportErrorV(format, args);
    va_end(args);
}

void GearScenario::ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ScReportErrorV(format, args);
    va_end(args);
}

void GearScenario::TraceFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = GearFormatStringV(format, args);
    va_end(args);
    Trace(text.c_str());
}

// Describes the top frame. For example, "main.csv" at row 12 with line number 340 gives
// "file[main.csv(12):340] ". With no frames the prefix is empty.
std::string GearScenario::TracePrefix() const {
    if (run_.callStack.empty()) return {};
    const ScCallFrame& frame = run_.callStack.back();
    if (frame.file) return GearFormatString("file[%s(%d):%d] ", frame.file->name.c_str(), frame.row, frame.lineNo);
    return GearFormatString("mem[(%d):%d] ", frame.row, frame.lineNo);
}

// Only the stream copy gets a CRLF ending.
void GearScenario::Trace(const char* text) {
    const std::string line = TracePrefix() + (text ? text : "");
    if (IGStream* out = traceStream_.Get()) Write(out, line + "\r\n");
    if (traceToErrorBox_) g_gearErrorMessage.Show("%s", line.c_str());
}

// The section bits choose which parts are written, always in this fixed order. Missing page and
// local trees omit their section entirely, while the global, table and system headings are written
// even when their tree is missing. The ★ marks the top frame, and the history lists at most the
// first ten pages.
HRESULT GearScenario::DumpDebugInfo(IGStream* out, uint32_t sections) {
    if (!out) return E_FAIL;
    auto dumpTree = [out](const char* heading, IGCDBNode* tree, bool onlyWithTree) {
        if (onlyWithTree && !tree) return;
        Write(out, GearSjis(heading));
        if (tree) tree->Dump(out, 0);
    };
    if (sections & GEAR_SC_DUMP_CALLSTACK) {
        Write(out, GearSjis("\n[シーケンス情報]\n"));
        static const std::string top = GearSjis("[★%02d] ラベル:%s 行番号:%d （章タイトル:\"%s\"） \n");
        static const std::string other = GearSjis("[  %02d] ラベル:%s 行番号:%d （章タイトル:\"%s\"） \n");
        const std::string title = StringAt(vars_.Local(), "game/chapter/title");
        for (size_t i = 0; i < run_.callStack.size(); ++i) {
            const ScCallFrame& frame = run_.callStack[i];
            const std::string& format = i + 1 == run_.callStack.size() ? top : other;
            Write(out, GearFormatString(format.c_str(), static_cast<int>(i), frame.label.fullName.c_str(), frame.lineNo,
                                        title.c_str()));
        }
    }
    if (sections & GEAR_SC_DUMP_CURRENT_PAGE) dumpTree("\n[現在のページ情報]\n", run_.pages.current.Get(), true);
    if (sections & GEAR_SC_DUMP_PREVIOUS_PAGE) dumpTree("\n[一つ前のページ情報]\n", run_.pages.previous.Get(), true);
    if (sections & GEAR_SC_DUMP_HISTORY) {
        Write(out, GearSjis("\n[ヒストリー要約]\n"));
        static const std::string space = GearSjis("　");
        for (int32_t i = 0; i < GetHistoryCount() && i < 10; ++i) {
            IGCDBNode* page = GetHistoryPage(i);
            Write(out, GearFormatString("[%02d]", i) + StringAt(page, "text/name") + space + StringAt(page, "text/text") +
                           "\n");
        }
    }
    if (sections & GEAR_SC_DUMP_LOCAL) dumpTree("\n[ローカルCDB]\n", vars_.Local(), true);
    if (sections & GEAR_SC_DUMP_GLOBAL) dumpTree("\n[グローバルCDB]\n", vars_.Global(), false);
    if (sections & GEAR_SC_DUMP_TABLE) dumpTree("\n[テーブルCDB]\n", tables_.Tree(), false);
    if (sections & GEAR_SC_DUMP_SYSTEM) dumpTree("\n[システムCDB]\n", system_.Get(), false);
    return S_OK;
}

HRESULT GearScenario::WriteDebugInfo(const char* path, uint32_t sections) {
    ref_ptr<GearFileStream> file(new GearFileStream());
    // Opens the file with mode "wb", which replaces earlier contents, then writes the same dump as
    // DumpDebugInfo.
    if (!path || !file->Open(path, "wb")) return S_OK;
    return DumpDebugInfo(file.Get(), sections);
}

// Dumps into a memory stream, rewinds it, reads the whole text back into a string of its size, and
// sends that to the debugger output.
void GearScenario::DumpNodeToDebugger(IGCDBNode* tree) {
    if (!tree) return;
    ref_ptr<GearMemStream> text(new GearMemStream());
    tree->Dump(text.Get(), 0);
    std::string bytes(text->GetSize(), '\0');
    text->Seek(0);
    text->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    plat::DebugOutput(bytes);
}
