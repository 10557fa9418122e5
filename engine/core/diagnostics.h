// Error reports and traces shared by the whole engine. Texts are Shift-JIS.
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

// Reports a failure the program cannot go on from, then ends the process with exit code -1.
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

extern GearErrorMessage g_gearErrorMessage;
extern GearFatalError g_gearFatalError;
extern GearDebugTrace g_gearDebugTrace;
extern GearSilentTrace g_gearSilentTrace;

// Shift-JIS form of a UTF-8 literal of the system's own texts.
std::string GearSjis(const char* utf8);
