/*
 * Starts programs detached from the game, giving them an environment without the variables the
 * game set for itself. SetOwnEnvironment claims a variable only when it was absent, and
 * ChangeOwnEnvironment may then update only claimed ones. ChildEnvironment copies every other
 * entry for StartProgram. StartProgram searches PATH, restores the default SIGPIPE action in the
 * child, and reaps the child on a detached thread so no zombie is left.
 */
#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace plat {

namespace {

std::mutex g_ownMutex;
std::vector<std::string> g_ownNames;

bool IsOwn(std::string_view name) { return std::find(g_ownNames.begin(), g_ownNames.end(), name) != g_ownNames.end(); }

}  // namespace

bool SetOwnEnvironment(const char* name, const std::string& value) {
    std::lock_guard lock(g_ownMutex);
    // An already claimed name counts as done; the value given here is not applied.
    if (IsOwn(name)) return true;
    // A variable set from outside is never taken over.
    if (std::getenv(name)) return false;
    if (setenv(name, value.c_str(), 0) != 0) return false;
    g_ownNames.emplace_back(name);
    return true;
}

bool ChangeOwnEnvironment(const char* name, const std::string& value) {
    std::lock_guard lock(g_ownMutex);
    // glibc replaces the pointer in the entry and never frees a value it made.
    return IsOwn(name) && setenv(name, value.c_str(), 1) == 0;
}

std::vector<std::string> ChildEnvironment() {
    std::lock_guard lock(g_ownMutex);
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // An entry with no '=' is taken whole as its name.
        const std::string_view name = text.substr(0, text.find('='));
        if (!IsOwn(name)) result.emplace_back(text);
    }
    return result;
}

bool StartProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // Copied so that data() yields the non-const char pointers that argv and envp hold.
    std::vector<std::string> words = arguments;
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // The game ignores broken pipes; a program it starts gets them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    std::thread([child] {
        int status = 0;
        // Retried only when a signal interrupts the wait.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace plat
