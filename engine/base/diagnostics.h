// Error reports and traces shared by the whole engine. Texts are Shift-JIS. Boxes go
// through the platform's message sink; they have no owner window until one exists.
#pragma once
#include <string>

#define GEAR_PRINTF(a, b) __attribute__((format(printf, a, b)))

// The engine's ordinary error report: a modal box captioned "エラー".
class GearErrorMessage {
public:
    GearErrorMessage();
    void Show(const char* format, ...) GEAR_PRINTF(2, 3);

    bool enabled = true;
    std::string caption;
};

// Reports a failure the program cannot go on from ("システムエラー" box with the text,
// then "システムを終了します"), then ends the process through exit() with code -1, so
// process-wide objects (the logs among them) are destroyed as at a normal end.
class GearFatalError {
public:
    [[noreturn]] void Raise(const char* format, ...) GEAR_PRINTF(2, 3);
};

// Developer trace, written to the debug output while its switch is on.
class GearDebugTrace {
public:
    void Print(const char* format, ...) GEAR_PRINTF(2, 3);
    bool enabled = true;
};

// Progress texts that are never shown anywhere.
class GearSilentTrace {
public:
    void Print(const char*, ...) GEAR_PRINTF(2, 3) {}
};

// The process-local registration of the audio codec that reads Ogg Vorbis in WAVE
// files: made at program start, removed at exit.
class GearLocalACMHolder {
public:
    GearLocalACMHolder();
    virtual ~GearLocalACMHolder();
    GearLocalACMHolder(const GearLocalACMHolder&) = delete;
    GearLocalACMHolder& operator=(const GearLocalACMHolder&) = delete;

    bool IsOpen() const { return driverHandle_ != nullptr; }

private:
    void* driverId_ = nullptr;      // empty when registration failed
    void* driverHandle_ = nullptr;  // empty when not open
};

extern GearErrorMessage g_gearErrorMessage;
extern GearFatalError g_gearFatalError;
extern GearDebugTrace g_gearDebugTrace;
extern GearSilentTrace g_gearSilentTrace;
extern GearLocalACMHolder g_gearLocalACMHolder;

// Shift-JIS form of a UTF-8 literal of the system's own texts.
std::string GearSjis(const char* utf8);
