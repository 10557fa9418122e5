#include "platform/address_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace plat {

namespace {

DesktopAddressOpener g_desktopOpener;
AddressOpener* g_opener = nullptr;

}  // namespace

bool DesktopAddressOpener::Open(const std::string& address) {
    if (address.empty() || address[0] == '-') return false;
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the address on and ends; its status is collected aside, so the
    // frame loop never waits and no finished child lingers.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

AddressOpener& CurrentAddressOpener() { return g_opener ? *g_opener : g_desktopOpener; }

AddressOpener* SetAddressOpener(AddressOpener* opener) {
    AddressOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

}  // namespace plat
