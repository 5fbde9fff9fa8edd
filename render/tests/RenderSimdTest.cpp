// The renderer's choice of the vector row functions from the processor probes.
#include "render/RenderSimd.h"

#include <gtest/gtest.h>

#include "winplatform/os/CpuFeatures.h"

namespace {

// A processor with the second-generation feature bit as the case says, on
// an operating system that may or may not let its instructions run.
class ScriptedProbe final : public CpuProbe {
 public:
  ScriptedProbe(bool reportsBit, bool runs) : m_reportsBit(reportsBit), m_runs(runs) {}
  bool flagBitChangeable(uint32_t) override { return true; }
  CpuidRegisters identify(uint32_t leaf) override {
    if (leaf == 0) return {1, 0x756E6547, 0, 0};
    return {0, 0, 0, m_reportsBit ? 0x6000000u : 0x2000000u};
  }
  bool executeInstruction(VectorExtension) override { return m_runs; }

 private:
  bool m_reportsBit;
  bool m_runs;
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

}  // namespace
