// FpuControlGuard: saving, loading and restoring the SSE and x87 control words.
#include "runtime/values/FpuControlGuard.h"

#include <xmmintrin.h>

// The status flags of MXCSR (bits 0-5) are cleared whenever a word is
// loaded, so an exception raised by the caller never shows up as engine
// state and the reverse.
namespace {
constexpr uint32_t kMxcsrFlagMask = 0x3F;
}

uint32_t FpuControlGuard::currentMxcsr() { return _mm_getcsr(); }

uint16_t FpuControlGuard::currentX87ControlWord() {
  uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

void FpuControlGuard::load(uint32_t mxcsr, uint16_t x87ControlWord) {
  __asm__ __volatile__("fnclex");
  __asm__ __volatile__("fldcw %0" : : "m"(x87ControlWord));
  _mm_setcsr(mxcsr & ~kMxcsrFlagMask);
}

FpuControlGuard::FpuControlGuard(FpuInstall install)
    : m_savedMxcsr(currentMxcsr()), m_savedX87ControlWord(currentX87ControlWord()) {
  if (install == FpuInstall::kEngineControl) load(kEngineMxcsr, kEngineX87ControlWord);
}

FpuControlGuard::~FpuControlGuard() { load(m_savedMxcsr, m_savedX87ControlWord); }
