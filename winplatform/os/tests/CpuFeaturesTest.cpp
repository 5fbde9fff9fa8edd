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
    switch (extension) {
      case VectorExtension::kSse: return sseRuns;
      case VectorExtension::kSse2: return sse2Runs;
      case VectorExtension::kAvx2: ++executedWide; return avx2Runs;
    }
    return false;
  }
  CpuidRegisters identifySubleaf(uint32_t leaf, uint32_t subleaf) override {
    return leaf == 7 && subleaf == 0 ? leaf7 : CpuidRegisters{};
  }
  uint64_t savedRegisterState() override { return savedState; }

  // A processor with the 256-bit extension on an operating system that
  // saves its registers.
  void offerAvx2() {
    leaf0.eax = 7;
    leaf1.ecx = 0x18000000;  // the saved-state query enabled, the 256-bit floating-point extension
    leaf7.ebx = 0x20;
    savedState = 0x7;
  }

  bool alignmentFlag = true;
  bool identificationFlag = true;
  CpuidRegisters leaf0{1, 0x756E6547, 0, 0};  // highest leaf 1, "Genu"
  CpuidRegisters leaf1{0, 0, 0, 0x6000000};   // both feature bits
  CpuidRegisters leaf7{};
  uint64_t savedState = 0;
  bool sseRuns = true;
  bool sse2Runs = true;
  bool avx2Runs = true;
  int executed = 0;
  int executedWide = 0;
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
  m_probe.offerAvx2();
  EXPECT_FALSE(cpuHasSse());
  EXPECT_FALSE(cpuHasSse2());
  EXPECT_FALSE(cpuHasAvx2());
  EXPECT_FALSE(sseUsable());
  EXPECT_FALSE(sse2Usable());
  EXPECT_FALSE(avx2Usable());
  EXPECT_EQ(m_probe.executed, 0);
  setCpuFeatureOverride(CpuFeatureOverride::kNone);
  EXPECT_TRUE(cpuHasSse2());
  EXPECT_TRUE(cpuHasAvx2());
}

// The 256-bit extension is reported from its feature bits and usable only
// when the operating system saves the wide registers; without that its
// instruction would fault, so it is never tried.
TEST_F(CpuFeaturesTest, Avx2NeedsItsBitsAndTheSavedWideRegisters) {
  struct Case {
    const char* name;
    void (*change)(FakeProbe&);
    bool reported;
    bool usable;
    int tried;
  } cases[] = {
      {"offered", [](FakeProbe&) {}, true, true, 1},
      {"highest leaf 6", [](FakeProbe& p) { p.leaf0.eax = 6; }, false, false, 0},
      {"untrusted identification", [](FakeProbe& p) { p.identificationFlag = false; }, false, false, 0},
      {"no leaf-7 bit", [](FakeProbe& p) { p.leaf7.ebx = 0x10; }, false, false, 0},
      {"no 256-bit floating point", [](FakeProbe& p) { p.leaf1.ecx = 0x8000000; }, false, false, 0},
      {"saved-state query disabled", [](FakeProbe& p) { p.leaf1.ecx = 0x10000000; }, true, false, 0},
      {"upper halves not saved", [](FakeProbe& p) { p.savedState = 0x3; }, true, false, 0},
      {"128-bit registers not saved", [](FakeProbe& p) { p.savedState = 0x5; }, true, false, 0},
      {"instruction faults", [](FakeProbe& p) { p.avx2Runs = false; }, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_probe = FakeProbe();
    m_probe.offerAvx2();
    c.change(m_probe);
    EXPECT_EQ(cpuHasAvx2(), c.reported);
    EXPECT_EQ(avx2Usable(), c.usable);
    EXPECT_EQ(m_probe.executedWide, c.tried);
  }
}

// The processor's own probe reads the same leaf and register state as the
// compiler's run-time feature test.
TEST(CpuFeaturesOnThisProcessor, Avx2AgreesWithTheCompilersFeatureTest) {
  const bool expected = __builtin_cpu_supports("avx2") != 0;
  EXPECT_EQ(cpuHasAvx2() && avx2Usable(), expected);
}

}  // namespace
