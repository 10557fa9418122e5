// Web addresses handed to the desktop, whose opener starts the user's browser on them.
// The opener ("xdg-open") is started directly with the address as its one argument,
// never through a shell, and nobody waits for it. Tests install a recording twin.
#pragma once
#include <string>
#include <vector>

namespace plat {

class AddressOpener {
public:
    virtual ~AddressOpener() = default;
    // True when the opener could be started.
    virtual bool Open(const std::string& address) = 0;
};

class DesktopAddressOpener final : public AddressOpener {
public:
    // An empty address, or one that the opener could read as an option, is refused.
    bool Open(const std::string& address) override;
};

// Test twin: records every address and starts nothing.
class RecordingAddressOpener final : public AddressOpener {
public:
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

AddressOpener& CurrentAddressOpener();
// Installs an opener (borrowed; null goes back to the desktop's). Returns the previous one.
AddressOpener* SetAddressOpener(AddressOpener* opener);

inline bool OpenAddress(const std::string& address) { return CurrentAddressOpener().Open(address); }

class ScopedRecordingOpener {
public:
    ScopedRecordingOpener() : previous_(SetAddressOpener(&opener_)) {}
    ~ScopedRecordingOpener() { SetAddressOpener(previous_); }
    ScopedRecordingOpener(const ScopedRecordingOpener&) = delete;
    ScopedRecordingOpener& operator=(const ScopedRecordingOpener&) = delete;
    RecordingAddressOpener& opener() { return opener_; }

private:
    RecordingAddressOpener opener_;
    AddressOpener* previous_;
};

}  // namespace plat
