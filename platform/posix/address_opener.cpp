/*
 * Sends addresses to an installable opener; until SetAddressOpener installs one, xdg-open handles
 * them. SetAddressOpener returns the opener it replaced.
 */
#include "platform/address_opener.h"

#include "platform/child_process.h"

namespace plat {

namespace {

DesktopAddressOpener g_desktopOpener;
AddressOpener* g_opener = nullptr;

}  // namespace

bool DesktopAddressOpener::Open(const std::string& address) {
    // A leading dash would be read by xdg-open as an option.
    if (address.empty() || address[0] == '-') return false;
    return StartProgram({"xdg-open", address});
}

AddressOpener& CurrentAddressOpener() { return g_opener ? *g_opener : g_desktopOpener; }

AddressOpener* SetAddressOpener(AddressOpener* opener) {
    AddressOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

}  // namespace plat
