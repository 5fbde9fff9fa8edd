// Choice between the scalar, the SSE2 and the AVX2 forms of the pixel row functions.
#include "render/RenderSimd.h"

#include "winplatform/os/CpuFeatures.h"

namespace {

SimdPath g_override = SimdPath::kAuto;
uint32_t g_generation = 1;
// The processor's answers, asked once per override change: 0 unknown, 1 no, 2 yes.
uint8_t g_processorAnswer = 0;
uint8_t g_processorWideAnswer = 0;

// The processor may report the extension while the operating system does
// not let it run: the probe's usable flag decides.
bool processorHasSse2() {
  if (g_processorAnswer == 0) g_processorAnswer = cpuHasSse2() && sse2Usable() ? 2 : 1;
  return g_processorAnswer == 2;
}

bool processorHasAvx2() {
  if (g_processorWideAnswer == 0) g_processorWideAnswer = cpuHasAvx2() && avx2Usable() ? 2 : 1;
  return g_processorWideAnswer == 2;
}

}  // namespace

void setSimdPathOverride(SimdPath path) {
  g_override = path;
  g_processorAnswer = 0;
  g_processorWideAnswer = 0;
  ++g_generation;
}

bool renderUsesVectorPath() {
  switch (g_override) {
    case SimdPath::kScalar: return false;
    case SimdPath::kVector:
    case SimdPath::kSse2:
    case SimdPath::kAuto: break;
  }
  return processorHasSse2();
}

bool renderUsesWidePath() {
  switch (g_override) {
    case SimdPath::kScalar:
    case SimdPath::kSse2: return false;
    case SimdPath::kVector:
    case SimdPath::kAuto: break;
  }
  return processorHasSse2() && processorHasAvx2();
}

uint32_t simdPathGeneration() { return g_generation; }
