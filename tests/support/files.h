// Files and folders for tests that touch the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gear_test {

// A new, empty folder of its own under the system's temporary folder, removed with
// everything in it at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Relative paths resolve against the current folder; this one is put back whatever happens.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// A folder in which this user can make no file for the life of the scope: its mode without
// write permission, or for root (whom modes do not stop) the file system's immutable flag.
// made() is false where neither holds (root on a file system without the flag).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::filesystem::path& folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool made() const { return made_; }

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool made_ = false;
};

// The process's file-mode mask for the life of the scope, the earlier one put back after.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned previous_;
};

// The permission bits of what stands at the path (a link's own), 0 when nothing does.
unsigned ModeOf(const std::filesystem::path& path);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// Replaces the file, making the folders above it first.
void WriteFile(const std::filesystem::path& path, const std::string& text);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace gear_test
