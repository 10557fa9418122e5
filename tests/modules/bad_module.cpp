// Modules the registry must refuse: one without the entry, one whose entry fails.
#include <cstdint>

#ifdef GEAR_TEST_REFUSING_ENTRY
// The entry's own type, so that the registry's call through its pointer is a call of the right kind.
struct IGInterfaceMng;
extern "C" __attribute__((visibility("default"))) int32_t GearInterfaceInitProc(IGInterfaceMng*) {
    return static_cast<int32_t>(0x80004005u);
}
#else
extern "C" __attribute__((visibility("default"))) int GearTestNothingHere() { return 0; }
#endif
