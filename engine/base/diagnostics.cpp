/*
 * Implements the shared error box, fatal stop, debug trace and audio codec registration, and
 * defines one global of each. Every report formats its printf-style arguments into one string
 * before passing it to a platform box or the debug output.
 */
#include "engine/base/diagnostics.h"

#include <cstdarg>
#include <cstdlib>

#include "engine/base/format_string.h"
#include "platform/audio_codec.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

std::string GearSjis(const char* utf8) { return plat::Utf8ToCp932(utf8); }

GearErrorMessage::GearErrorMessage() : caption(GearSjis("エラー")) {}

void GearErrorMessage::Show(const char* format, ...) {
    // A disabled report returns before formatting anything.
    if (!enabled) return;
    va_list args;
    va_start(args, format);
    std::string text = GearFormatStringV(format, args);
    va_end(args);
    plat::ShowMessageBox(caption, text);
}

void GearFatalError::Raise(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = GearFormatStringV(format, args);
    va_end(args);
    // Converted on the first fatal error only.
    static const std::string caption = GearSjis("システムエラー");
    plat::ShowFailureBox(caption, text);
    plat::ShowMessageBox(caption, GearSjis("システムを終了します"));
    std::exit(-1);
}

void GearDebugTrace::Print(const char* format, ...) {
    if (!enabled) return;
    va_list args;
    va_start(args, format);
    std::string text = GearFormatStringV(format, args);
    va_end(args);
    // Each trace gets its own line ending.
    plat::DebugOutput(text + "\n");
}

GearLocalACMHolder::GearLocalACMHolder() {
    plat::AudioCodec& codec = plat::VorbisCodec();
    plat::RegisterAudioCodec(&codec);
    // Both fields hold the registered codec, so IsOpen is true after construction.
    driverId_ = driverHandle_ = &codec;
}

GearLocalACMHolder::~GearLocalACMHolder() {
    if (driverHandle_) plat::UnregisterAudioCodec(static_cast<plat::AudioCodec*>(driverHandle_));
    driverHandle_ = nullptr;
    driverId_ = nullptr;
}

// Defined in this order in one file, so they are constructed in this order and destroyed in
// reverse.
GearErrorMessage g_gearErrorMessage;
GearLocalACMHolder g_gearLocalACMHolder;
GearFatalError g_gearFatalError;
GearDebugTrace g_gearDebugTrace;
GearSilentTrace g_gearSilentTrace;
