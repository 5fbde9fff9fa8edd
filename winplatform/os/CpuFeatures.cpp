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

  // x86-64 makes both extensions part of the architecture and every
  // operating system for it saves their registers, so neither instruction
  // can fault here and no fault handler is needed.
  bool executeInstruction(VectorExtension extension) override {
    if (extension == VectorExtension::kSse) {
      asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
    } else {
      asm volatile("pxor %%xmm0, %%xmm0" ::: "xmm0");
    }
    return true;
  }
};

ProcessorProbe g_processorProbe;
std::atomic<CpuProbe*> g_probe{&g_processorProbe};
std::atomic<CpuFeatureOverride> g_override{CpuFeatureOverride::kNone};
std::atomic<bool> g_sseUsable{false};
std::atomic<bool> g_sse2Usable{false};

// The feature bit of leaf 1, after the checks that the instruction exists
// and can be believed.
bool reportsFeature(CpuProbe& probe, uint32_t featureBit) {
  if (!probe.flagBitChangeable(kAlignmentCheckFlag) || !probe.flagBitChangeable(kIdentificationFlag)) {
    return false;
  }
  CpuidRegisters leaf0 = probe.identify(0);
  if (leaf0.eax == 0) return false;
  if (leaf0.ebx == kCyrixVendorWord && (leaf0.eax & kCyrixSignatureMask) == kCyrixSignature) return false;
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
