#include "engine/logs/log_file.h"

#include <cstdarg>

#include "engine/base/format_string.h"
#include "engine/logs/special_folder.h"
#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace {
GearSpecialFolder* g_logFolders = nullptr;
}  // namespace

GearLogFile::GearLogFile(const char* name, bool on, bool echoToDebug) : enabled(on), fileName(name), echo(echoToDebug) {}

void GearLogFile::SetSpecialFolder(GearSpecialFolder* folders) { g_logFolders = folders; }

GearSpecialFolder* GearLogFile::GetSpecialFolder() { return g_logFolders; }

void GearLogFile::Print(const char* format, ...) {
    if (!enabled) return;
    va_list args;
    va_start(args, format);
    std::string text = GearFormatStringV(format, args);
    va_end(args);

    if (!stream_.Peek()) {
        std::string path = g_logFolders ? g_logFolders->GetLogPath(fileName.c_str()) : fileName;
        stream_ = ref_ptr<GearFileStream>(new GearFileStream);
        if (!stream_->Open(path.c_str(), "wb")) stream_.Release();
    }
    if (stream_.Peek()) {
        // Read in a terminal or an editor of this system: UTF-8 on disk.
        const std::string line = plat::Cp932ToUtf8(text);
        stream_->Write(line.data(), static_cast<uint32_t>(line.size()));
        stream_->Write("\r\n", 2);
        stream_->Flush();
    }
    if (echo) plat::DebugOutput(text);
}

// Destroyed in reverse order: the system log goes last, so the device log can still
// report into it.
GearLogFile SystemLog("system.log", true, false);
GearLogFile DeviceLog("device.log", true, false);
