// Processor feature probes through the identification instruction.
#include "winplatform/os/CpuFeatures.h"

#include <atomic>

#include <cpuid.h>

namespace {

// Flags-register bits that a processor able to identify itself lets a
// program change: the alignment-check bit (486 and later) and the
// identification bit.
constexpr uint32_t kAlignmentCheckFlag = 0x40000;
constexpr uint32_t kIdentificationFlag = 0x200000;

// Leaf-0 vendor word and signature of an early processor whose feature word
// cannot be trusted.
constexpr uint32_t kCyrixVendorWord = 0x69727943;
constexpr uint32_t kCyrixSignatureMask = 0xFF0;
constexpr uint32_t kCyrixSignature = 0x520;

constexpr uint32_t kSseFeatureBit = 0x2000000;
constexpr uint32_t kSse2FeatureBit = 0x4000000;

// Leaf 1 ecx: the operating system has enabled the saved-state query, and
// the 256-bit floating-point extension that the integer one builds on.
constexpr uint32_t kStateQueryEnabledBit = 0x8000000;
constexpr uint32_t kAvxFeatureBit = 0x10000000;
// Leaf 7 subleaf 0 ebx: the 256-bit integer extension.
constexpr uint32_t kAvx2FeatureBit = 0x20;
// Saved-state bits of the 128-bit and the upper 256-bit register halves.
constexpr uint64_t kWideRegisterState = 0x6;

class ProcessorProbe final : public CpuProbe {
 public:
  // Every x86-64 processor has the identification instruction, and both
  // flag bits are changeable on it.
  bool flagBitChangeable(uint32_t) override { return true; }

  CpuidRegisters identify(uint32_t leaf) override {
    CpuidRegisters registers{};
    __cpuid(leaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
    return registers;
  }

  // x86-64 makes the first two extensions part of the architecture and
  // every operating system for it saves their registers, so neither
  // instruction can fault here and no fault handler is needed. The 256-bit
  // one is asked only after the saved-state check has passed, which is what
  // keeps its instruction from faulting.
  bool executeInstruction(VectorExtension extension) override {
    switch (extension) {
      case VectorExtension::kSse: asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); break;
      case VectorExtension::kSse2: asm volatile("pxor %%xmm0, %%xmm0" ::: "xmm0"); break;
      case VectorExtension::kAvx2: asm volatile("vpxor %%ymm0, %%ymm0, %%ymm0\n\tvzeroupper" ::: "xmm0"); break;
    }
    return true;
  }

  CpuidRegisters identifySubleaf(uint32_t leaf, uint32_t subleaf) override {
    CpuidRegisters registers{};
    __cpuid_count(leaf, subleaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
    return registers;
  }

  // The query itself faults unless the operating system enabled it, so it
  // checks the enabling bit again rather than trust its caller.
  uint64_t savedRegisterState() override {
    if ((identify(1).ecx & kStateQueryEnabledBit) == 0) return 0;
    uint32_t low = 0;
    uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<uint64_t>(high) << 32 | low;
  }
};

ProcessorProbe g_processorProbe;
std::atomic<CpuProbe*> g_probe{&g_processorProbe};
std::atomic<CpuFeatureOverride> g_override{CpuFeatureOverride::kNone};
std::atomic<bool> g_sseUsable{false};
std::atomic<bool> g_sse2Usable{false};
std::atomic<bool> g_avx2Usable{false};

// The highest leaf of the identification instruction, after the checks
// that the instruction exists and can be believed; 0 when it cannot.
uint32_t highestTrustedLeaf(CpuProbe& probe) {
  if (!probe.flagBitChangeable(kAlignmentCheckFlag) || !probe.flagBitChangeable(kIdentificationFlag)) {
    return 0;
  }
  CpuidRegisters leaf0 = probe.identify(0);
  if (leaf0.ebx == kCyrixVendorWord && (leaf0.eax & kCyrixSignatureMask) == kCyrixSignature) return 0;
  return leaf0.eax;
}

// The feature bit of leaf 1's edx.
bool reportsFeature(CpuProbe& probe, uint32_t featureBit) {
  if (highestTrustedLeaf(probe) == 0) return false;
  return (probe.identify(1).edx & featureBit) != 0;
}

bool probeExtension(VectorExtension extension, uint32_t featureBit, std::atomic<bool>& usable) {
  if (g_override.load(std::memory_order_acquire) == CpuFeatureOverride::kForceScalar) {
    usable.store(false, std::memory_order_release);
    return false;
  }
  CpuProbe& probe = *g_probe.load(std::memory_order_acquire);
  if (!reportsFeature(probe, featureBit)) {
    usable.store(false, std::memory_order_release);
    return false;
  }
  // The feature bit alone is not enough: an operating system that does not
  // save the vector registers makes the instruction fault, and code that
  // went on to use the extension would fault too. The answer still reports
  // what the processor offers; only the usable flag says whether the
  // extension may run, and that flag is what the vector paths test.
  usable.store(probe.executeInstruction(extension), std::memory_order_release);
  return true;
}

}  // namespace

void setCpuProbe(CpuProbe* probe) {
  g_probe.store(probe != nullptr ? probe : &g_processorProbe, std::memory_order_release);
}

void setCpuFeatureOverride(CpuFeatureOverride override) { g_override.store(override, std::memory_order_release); }

bool cpuHasSse() { return probeExtension(VectorExtension::kSse, kSseFeatureBit, g_sseUsable); }

bool cpuHasSse2() { return probeExtension(VectorExtension::kSse2, kSse2FeatureBit, g_sse2Usable); }

bool sseUsable() { return g_sseUsable.load(std::memory_order_acquire); }

bool sse2Usable() { return g_sse2Usable.load(std::memory_order_acquire); }

bool cpuHasAvx2() {
  if (g_override.load(std::memory_order_acquire) == CpuFeatureOverride::kForceScalar) {
    g_avx2Usable.store(false, std::memory_order_release);
    return false;
  }
  CpuProbe& probe = *g_probe.load(std::memory_order_acquire);
  const uint32_t highest = highestTrustedLeaf(probe);
  const CpuidRegisters leaf1 = highest >= 1 ? probe.identify(1) : CpuidRegisters{};
  const bool reported = highest >= 7 && (leaf1.ecx & kAvxFeatureBit) != 0 &&
                        (probe.identifySubleaf(7, 0).ebx & kAvx2FeatureBit) != 0;
  // Until the operating system has enabled the saved state of both register
  // halves the processor refuses the wide instructions, so the check comes
  // first and the instruction is not even tried without it.
  const bool saved = reported && (leaf1.ecx & kStateQueryEnabledBit) != 0 &&
                     (probe.savedRegisterState() & kWideRegisterState) == kWideRegisterState;
  g_avx2Usable.store(saved && probe.executeInstruction(VectorExtension::kAvx2), std::memory_order_release);
  return reported;
}

bool avx2Usable() { return g_avx2Usable.load(std::memory_order_acquire); }
