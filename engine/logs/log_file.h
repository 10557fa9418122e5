// The diagnostic logs "device.log" and "system.log". A log is opened, and emptied, by
// its first message of a run, in the log folder of the special-folder service it was
// given (the current folder when none was given or the folder cannot be made); every
// message becomes one line ended by CR LF, in UTF-8, and is on disk when Print returns. A run
// without messages leaves the previous file as it was.
#pragma once
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/stream/file_stream.h"
#include "engine/base/ref_ptr.h"

class GearSpecialFolder;

class GearLogFile {
public:
    GearLogFile(const char* fileName, bool enabled, bool echo);

    // Writes one formatted line. A file that cannot be opened loses the message; the
    // next message tries again.
    void Print(const char* format, ...) GEAR_PRINTF(2, 3);

    // The special-folder service whose log folder the logs use (borrowed; null for the
    // current folder). The application hands its own over for its whole life.
    static void SetSpecialFolder(GearSpecialFolder* folders);
    static GearSpecialFolder* GetSpecialFolder();

    bool enabled;
    std::string fileName;
    bool echo;  // also to the debug output

private:
    ref_ptr<GearFileStream> stream_;
};

extern GearLogFile DeviceLog;  // display and presenter set-up and device events
extern GearLogFile SystemLog;  // device-reset and present failures
