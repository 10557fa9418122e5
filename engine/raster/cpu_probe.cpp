/*
 * Reads the x86 CPUID leaves into a CpuidSnapshot and folds it into a feature word with
 * ComposeCpuFeatureWord. ProbeCpuFeatures first zeroes the process-wide ProbeRecord and checks for
 * an FPU, returning 0 without one. It then fills the snapshot and stores the vendor, signature and
 * brand text alongside the word. ReadTimeStampCounter reads the counter only when the global
 * CpuFeatures word has CPU_TSC, and otherwise returns 0.
 */
#include <cstring>

#include "engine/raster/raster_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define GEAR_RASTER_X86 1
#endif

namespace {

// Process-wide record of the last probe; only the feature word is read.
struct CpuProbeRecord {
    uint32_t features;
    uint32_t signature;
    uint32_t leaf1Ebx;
    char vendor[16];
    // The three brand leaves fill 48 bytes. The zeroing in ProbeCpuFeatures leaves the bytes after
    // them as a terminator, as the 12 vendor bytes leave the rest of vendor.
    char brand[52];
} ProbeRecord;

// Only the last four vendor characters are compared. An unmatched vendor gives 0, and two entries
// share code 0x20.
uint32_t VendorCode(const uint32_t vendor[3]) {
    // The last four characters are the third word (ecx of leaf 0).
    char tail[4];
    std::memcpy(tail, &vendor[2], 4);
    static const struct {
        const char* text;
        uint32_t code;
    } table[] = {{"ntel", 0x10}, {"cAMD", 0x20}, {"TTER", 0x20}, {"auls", 0x30}, {"tead", 0x40},
                 {"iven", 0x50}, {"Rise", 0x60}, {"UMC ", 0x70}, {"Mx86", 0x80}};
    for (const auto& row : table)
        if (std::memcmp(tail, row.text, 4) == 0) return row.code;
    return 0;
}

bool HasFpu() {
#if GEAR_RASTER_X86
    uint16_t status = 0xFFFF, control = 0;
    // After fninit, an FPU shows a zero status low byte and a control word with bits 0x3F set and
    // 0x1000 clear. The preset 0xFFFF status fails the test if nothing is stored.
    __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
    return (status & 0xFF) == 0 && (control & 0x103F) == 0x3F;
#else
    return false;
#endif
}

}  // namespace

CpuFeatureWord ComposeCpuFeatureWord(const CpuidSnapshot& cpu) {
    CpuFeatureWord word = CPU_FPU;
    // Without CPUID no further bits are set.
    if (!cpu.hasCpuid) return word | 0x10 | 4;  // the 486 class; told apart from Cyrix only by flag tricks
    word |= VendorCode(cpu.vendor);
    // The family comes from bits 8..11 and is ORed into the low bits. For example, a leaf1Eax of
    // 0xF29 gives family 0xF.
    uint32_t family = (cpu.leaf1Eax >> 8) & 0xF;
    if (family == 4) return word | 4;
    word |= family;
    if (cpu.maxExtLeaf >= 0x80000001u) {
        if (cpu.ext1Edx & (1u << 31)) word |= CPU_3DNOW;
        if (cpu.ext1Edx & (1u << 15)) word |= CPU_CMOV;
        if (cpu.ext1Edx & (1u << 30)) word |= CPU_3DNOW_EXT;
        if (cpu.ext1Edx & (1u << 22)) word |= CPU_MMX_EXT;
    }
    if (cpu.leaf1Edx & (1u << 23)) word |= CPU_MMX;
    if (cpu.leaf1Edx & (1u << 15)) word |= CPU_CMOV;
    // SSE support also implies the extended-MMX bit.
    if (cpu.leaf1Edx & (1u << 25)) word |= CPU_SSE | CPU_MMX_EXT;
    if (cpu.leaf1Edx & (1u << 26)) word |= CPU_SSE2;
    if (cpu.leaf1Edx & (1u << 4)) word |= CPU_TSC;
    return word;
}

CpuFeatureWord ProbeCpuFeatures() {
    std::memset(&ProbeRecord, 0, sizeof ProbeRecord);
    if (!HasFpu()) return 0;
#if GEAR_RASTER_X86
    CpuidSnapshot cpu;
    unsigned a = 0, b = 0, c = 0, d = 0;
    cpu.maxLeaf = __get_cpuid_max(0, nullptr);
    // __get_cpuid_max returns 0 when CPUID is unavailable.
    cpu.hasCpuid = cpu.maxLeaf != 0;
    if (cpu.hasCpuid) {
        __cpuid(0, a, b, c, d);
        // The order ebx, edx, ecx gives the 12 vendor characters in reading order.
        cpu.vendor[0] = b;
        cpu.vendor[1] = d;
        cpu.vendor[2] = c;
        std::memcpy(ProbeRecord.vendor, cpu.vendor, 12);
        __cpuid(1, a, b, c, d);
        cpu.leaf1Eax = a;
        cpu.leaf1Ebx = b;
        cpu.leaf1Edx = d;
        ProbeRecord.signature = a;
        ProbeRecord.leaf1Ebx = b;
        cpu.maxExtLeaf = __get_cpuid_max(0x80000000u, nullptr);
        if (cpu.maxExtLeaf >= 0x80000001u) {
            __cpuid(0x80000001u, a, b, c, d);
            cpu.ext1Edx = d;
        }
        if (cpu.maxExtLeaf >= 0x80000004u) {
            for (unsigned leaf = 0; leaf < 3; ++leaf) {
                unsigned regs[4];
                __cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
                std::memcpy(ProbeRecord.brand + 16 * leaf, regs, 16);
            }
        }
    }
    ProbeRecord.features = ComposeCpuFeatureWord(cpu);
    return ProbeRecord.features;
#else
    return ProbeRecord.features = CPU_FPU;
#endif
}

uint64_t ReadTimeStampCounter() {
#if GEAR_RASTER_X86
    if (CpuFeatures & CPU_TSC) return __rdtsc();
#endif
    return 0;
}
