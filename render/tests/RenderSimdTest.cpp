// The renderer's choice of the vector row functions from the processor probes.
#include "render/RenderSimd.h"

#include <gtest/gtest.h>

#include "winplatform/os/CpuFeatures.h"

namespace {

// A processor with the second-generation feature bit as the case says, on
// an operating system that may or may not let its instructions run.
// With a wide answer it also has the 256-bit extension, whose registers the
// operating system saves or not.
enum class WideRegisters : uint8_t { kAbsent, kSaved, kNotSaved };

class ScriptedProbe final : public CpuProbe {
 public:
  ScriptedProbe(bool reportsBit, bool runs, WideRegisters wide = WideRegisters::kAbsent)
      : m_reportsBit(reportsBit), m_runs(runs), m_wide(wide) {}
  bool flagBitChangeable(uint32_t) override { return true; }
  CpuidRegisters identify(uint32_t leaf) override {
    if (leaf == 0) return {m_wide == WideRegisters::kAbsent ? 1u : 7u, 0x756E6547, 0, 0};
    return {0, 0, m_wide == WideRegisters::kAbsent ? 0u : 0x18000000u, m_reportsBit ? 0x6000000u : 0x2000000u};
  }
  // The 256-bit instruction always runs, so that only the choice of the
  // path can keep the wide members from a processor whose SSE2 does not.
  bool executeInstruction(VectorExtension extension) override {
    return extension == VectorExtension::kAvx2 || m_runs;
  }
  CpuidRegisters identifySubleaf(uint32_t leaf, uint32_t) override {
    return {0, leaf == 7 && m_wide != WideRegisters::kAbsent ? 0x20u : 0u, 0, 0};
  }
  uint64_t savedRegisterState() override { return m_wide == WideRegisters::kSaved ? 0x7 : 0x3; }

 private:
  bool m_reportsBit;
  bool m_runs;
  WideRegisters m_wide;
};

TEST(RenderSimd, VectorPathsNeedTheExtensionToRunNotOnlyItsFeatureBit) {
  struct Case {
    bool reportsBit;
    bool runs;
    SimdPath path;
    bool vector;
  } cases[] = {
      {true, true, SimdPath::kAuto, true},    {true, false, SimdPath::kAuto, false},
      {false, true, SimdPath::kAuto, false},  {true, true, SimdPath::kVector, true},
      {true, false, SimdPath::kVector, false}, {true, true, SimdPath::kScalar, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << c.reportsBit << ", runs " << c.runs << ", path "
                                    << static_cast<int>(c.path));
    ScriptedProbe probe(c.reportsBit, c.runs);
    setCpuProbe(&probe);
    setSimdPathOverride(c.path);
    EXPECT_EQ(renderUsesVectorPath(), c.vector);
    setCpuProbe(nullptr);
    setSimdPathOverride(SimdPath::kAuto);
  }
}

// The AVX2 members are taken only on top of the SSE2 path, only where the
// operating system saves the wide registers, and never when the SSE2 forms
// are asked for.
TEST(RenderSimd, WidePathNeedsTheSse2PathAndTheSavedWideRegisters) {
  struct Case {
    bool sse2Runs;
    WideRegisters wide;
    SimdPath path;
    bool vector;
    bool widePath;
  } cases[] = {
      {true, WideRegisters::kSaved, SimdPath::kAuto, true, true},
      {true, WideRegisters::kSaved, SimdPath::kVector, true, true},
      {true, WideRegisters::kSaved, SimdPath::kSse2, true, false},
      {true, WideRegisters::kSaved, SimdPath::kScalar, false, false},
      {true, WideRegisters::kNotSaved, SimdPath::kAuto, true, false},
      {true, WideRegisters::kAbsent, SimdPath::kVector, true, false},
      {false, WideRegisters::kSaved, SimdPath::kAuto, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sse2 runs " << c.sse2Runs << ", wide " << static_cast<int>(c.wide)
                                    << ", path " << static_cast<int>(c.path));
    ScriptedProbe probe(true, c.sse2Runs, c.wide);
    setCpuProbe(&probe);
    setSimdPathOverride(c.path);
    EXPECT_EQ(renderUsesVectorPath(), c.vector);
    EXPECT_EQ(renderUsesWidePath(), c.widePath);
    setCpuProbe(nullptr);
    setSimdPathOverride(SimdPath::kAuto);
  }
}

}  // namespace
