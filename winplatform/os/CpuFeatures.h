// Processor feature probes that choose the renderer's vector paths.
#pragma once

#include <cstdint>

// The registers one processor identification query returns.
struct CpuidRegisters {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

// The vector extensions the probes test.
enum class VectorExtension : uint8_t {
  kSse,   // first generation: feature bit 25
  kSse2,  // second generation: feature bit 26
  kAvx2,  // 256-bit integer lanes: leaf 7 feature bit 5
};

// What the probes ask of the processor. The default answers come from the
// processor itself; a test installs its own to play an older processor or
// an operating system that does not save the vector registers.
class CpuProbe {
 public:
  virtual ~CpuProbe() = default;

  // True when the given bit of the flags register can be changed (bits 18
  // and 21 tell whether the identification instruction exists).
  virtual bool flagBitChangeable(uint32_t bit) = 0;

  // The identification instruction for a leaf.
  virtual CpuidRegisters identify(uint32_t leaf) = 0;

  // Runs one instruction of the extension; false when it faulted.
  virtual bool executeInstruction(VectorExtension extension) = 0;

  // The identification instruction for a leaf and subleaf (leaf 7 tells
  // the later extensions). A probe that plays a processor without such
  // leaves keeps the default, which reports nothing.
  virtual CpuidRegisters identifySubleaf(uint32_t leaf, uint32_t subleaf) { return {}; }

  // The register state the operating system saves on a task switch (the
  // extended control register 0); asked only when leaf 1 reports that the
  // operating system has enabled the query. The default saves nothing wide.
  virtual uint64_t savedRegisterState() { return 0; }
};

// Installs a probe; null restores the processor's own answers.
void setCpuProbe(CpuProbe* probe);

// Forcing the scalar paths makes both probes report false (and clear the
// usable flags) without asking the processor, so tests can run the scalar
// paths of code that chooses once from these probes.
enum class CpuFeatureOverride : uint8_t {
  kNone,
  kForceScalar,
};
void setCpuFeatureOverride(CpuFeatureOverride override);

// True when the processor reports the extension, whether or not the
// operating system lets its instructions run. Each probe also sets its
// usable flag below, which is cleared when the extension's instruction
// faulted: code that chooses a vector path tests that flag.
bool cpuHasSse();
bool cpuHasSse2();
// The 256-bit extension needs, besides its feature bits, an operating
// system that saves the wide registers; without that its usable flag stays
// clear and its instruction is not tried.
bool cpuHasAvx2();

// The flags the last probes left: set when the extension's instruction ran.
bool sseUsable();
bool sse2Usable();
bool avx2Usable();
