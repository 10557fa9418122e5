// Modules the registry must refuse: one without the entry, one whose entry fails.
#include <cstdint>

#ifdef GEAR_TEST_REFUSING_ENTRY
extern "C" __attribute__((visibility("default"))) int32_t GearInterfaceInitProc(void*) {
    return static_cast<int32_t>(0x80004005u);
}
#else
extern "C" __attribute__((visibility("default"))) int GearTestNothingHere() { return 0; }
#endif
