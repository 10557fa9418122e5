// The stream manager: every game file is opened by path through it. A path is walked on
// disk folder by folder; a file met before the path ends is opened as a packed archive
// and the rest of the path is looked up in its index, through nested archives if need
// be. Mount aliases let a leading component stand for other places, tried in order.
// Opened archives stay in a string-keyed cache (up to 20 that nobody else holds).
//
// One per process, made through the registry (CLSID_GearStreamMng) and published under
// IID_IGStreamMng on first use by GearOpenStream. The game data were made on a
// case-insensitive file system: a disk component that has no exact match takes a
// case-insensitive one. Main thread only.
#pragma once
#include <string>

#include "engine/archive/i_archive.h"
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/stream/i_stream.h"
#include "platform/file_system.h"

inline constexpr GUID CLSID_GearStreamMng = MakeGUID("{B0FD672E-FFE7-4873-B366-3F9339D6C608}");

inline constexpr GUID IID_IGStreamMng = CLSID_GearStreamMng;

// Results of a lookup: bit 2 set means a stream is available.
enum GearFindResult : int {
    GEAR_FIND_FAILED = 0,          // a file or archive on the way fails, or the index lacks the path
    GEAR_FIND_NOTHING = 1,         // the path ran out without reaching a file
    GEAR_FIND_FILE = 2,            // a file on disk
    GEAR_FIND_ARCHIVE_FOLDER = 5,  // a folder inside an archive
    GEAR_FIND_ARCHIVE_ENTRY = 6,   // an entry inside an archive
};

struct IGStreamMng : IUnknown {
    // S_OK and the stream when the path leads to a file or an entry; E_FAIL otherwise.
    virtual HRESULT Open(const char* path, IGStream** out) = 0;
    // The lookup's result flags (GearFindResult).
    virtual int Exists(const char* path) = 0;
    // Replaces the alias's targets by this one.
    virtual HRESULT SetMount(const char* alias, const char* target) = 0;
    // Opens the path as an archive that the caller owns (not cached).
    virtual HRESULT OpenArchive(const char* path, IGArchive** out) = 0;
    // Does nothing.
    virtual HRESULT Reserved() = 0;
    // Appends a target to the alias's list (aliases compare byte for byte).
    virtual HRESULT AddMount(const char* alias, const char* target) = 0;
};

// Two entries open files through the process's stream manager (made and published on
// first use); each gives an empty reference when nothing is found.
//
// GearOpenStream, the unrestricted entry: only for paths the program builds itself
// (save folders, configuration), which may be absolute or climb.
ref_ptr<IGStream> GearOpenStream(const char* path);

// Whether a name that comes from game data (scenario text, save files, add-on archives)
// stays inside the mounted roots: no "..", no absolute or drive path, no "//" network form.
// The "|" rule applies first, as in the lookup.
bool GearIsSafeDataPath(const char* name);

// GearOpenDataStream, the data-path entry: every name that comes from game data (scenario
// files, tables, pictures, sounds, saves) goes through it. Empty for an unsafe name, and
// for a file that lies, once symbolic links are resolved, outside the root it was looked
// up in (the current folder, the alias's target, or an absolute base). The base is the
// program's own and is put before the name unchecked. When nothing opens because what
// stands at the name is no file that can be read (a folder, a FIFO, one that does not
// open), *unreadable gets its path on disk; it is left alone when nothing stands there.
ref_ptr<IGStream> GearOpenDataStream(const char* name, const char* base = nullptr, std::string* unreadable = nullptr);

// What stands on disk at the path, as plat::GetPathKind tells it, each component found as
// the lookups find it: its own name, else one equal to it but for case.
plat::PathKind GearDiskPathKind(const char* path);
