// Tests of the processor feature probes.
#include "winplatform/os/CpuFeatures.h"

#include <gtest/gtest.h>

namespace {

// A processor described by the test.
class FakeProbe final : public CpuProbe {
 public:
  bool flagBitChangeable(uint32_t bit) override { return bit == 0x40000 ? alignmentFlag : identificationFlag; }
  CpuidRegisters identify(uint32_t leaf) override { return leaf == 0 ? leaf0 : leaf1; }
  bool executeInstruction(VectorExtension extension) override {
    ++executed;
    return extension == VectorExtension::kSse ? sseRuns : sse2Runs;
  }

  bool alignmentFlag = true;
  bool identificationFlag = true;
  CpuidRegisters leaf0{1, 0x756E6547, 0, 0};  // highest leaf 1, "Genu"
  CpuidRegisters leaf1{0, 0, 0, 0x6000000};   // both feature bits
  bool sseRuns = true;
  bool sse2Runs = true;
  int executed = 0;
};

class CpuFeaturesTest : public testing::Test {
 protected:
  void SetUp() override { setCpuProbe(&m_probe); }
  void TearDown() override {
    setCpuProbe(nullptr);
    setCpuFeatureOverride(CpuFeatureOverride::kNone);
  }
  FakeProbe m_probe;
};

TEST(CpuFeaturesOnThisProcessor, BothExtensionsAreThere) {
  EXPECT_TRUE(cpuHasSse());
  EXPECT_TRUE(sseUsable());
  EXPECT_TRUE(cpuHasSse2());
  EXPECT_TRUE(sse2Usable());
}

TEST_F(CpuFeaturesTest, ReportsFalseWhenTheProcessorCannotBeTrusted) {
  struct Case {
    const char* name;
    void (*change)(FakeProbe&);
  };
  const Case cases[] = {
      {"no alignment flag", [](FakeProbe& p) { p.alignmentFlag = false; }},
      {"no identification instruction", [](FakeProbe& p) { p.identificationFlag = false; }},
      {"highest leaf 0", [](FakeProbe& p) { p.leaf0.eax = 0; }},
      {"early Cyrix", [](FakeProbe& p) { p.leaf0 = {0x521, 0x69727943, 0, 0}; }},
      {"no feature bits", [](FakeProbe& p) { p.leaf1.edx = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_probe = FakeProbe();
    c.change(m_probe);
    EXPECT_FALSE(cpuHasSse());
    EXPECT_FALSE(cpuHasSse2());
    EXPECT_FALSE(sseUsable());
    EXPECT_FALSE(sse2Usable());
    EXPECT_EQ(m_probe.executed, 0);
  }
  // A Cyrix vendor word with another signature is believed.
  m_probe = FakeProbe();
  m_probe.leaf0 = {0x531, 0x69727943, 0, 0};
  EXPECT_TRUE(cpuHasSse());
}

TEST_F(CpuFeaturesTest, EachProbeReadsItsOwnFeatureBit) {
  m_probe.leaf1.edx = 0x2000000;
  EXPECT_TRUE(cpuHasSse());
  EXPECT_FALSE(cpuHasSse2());
  m_probe.leaf1.edx = 0x4000000;
  EXPECT_FALSE(cpuHasSse());
  EXPECT_TRUE(cpuHasSse2());
}

// A faulting instruction clears only the usable flag: the probe still
// reports the feature bit.
TEST_F(CpuFeaturesTest, FaultingInstructionClearsOnlyTheUsableFlag) {
  struct Case {
    bool sseRuns;
    bool sse2Runs;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sse runs " << c.sseRuns << ", sse2 runs " << c.sse2Runs);
    m_probe = FakeProbe();
    m_probe.sseRuns = c.sseRuns;
    m_probe.sse2Runs = c.sse2Runs;
    EXPECT_TRUE(cpuHasSse());
    EXPECT_EQ(sseUsable(), c.sseRuns);
    EXPECT_TRUE(cpuHasSse2());
    EXPECT_EQ(sse2Usable(), c.sse2Runs);
    EXPECT_EQ(m_probe.executed, 2);
  }
}

TEST_F(CpuFeaturesTest, ForcingScalarPathsReportsNoExtension) {
  setCpuFeatureOverride(CpuFeatureOverride::kForceScalar);
  EXPECT_FALSE(cpuHasSse());
  EXPECT_FALSE(cpuHasSse2());
  EXPECT_FALSE(sseUsable());
  EXPECT_FALSE(sse2Usable());
  EXPECT_EQ(m_probe.executed, 0);
  setCpuFeatureOverride(CpuFeatureOverride::kNone);
  EXPECT_TRUE(cpuHasSse2());
}

}  // namespace
