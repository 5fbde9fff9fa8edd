// FpuControlGuard: the engine's floating-point control state around every entry from the host.
#pragma once

#include <cstdint>

// Whether a guard installs the engine's control state or only keeps the
// caller's to put back (the later revision's interpreter entry installs none).
enum class FpuInstall : uint8_t { kEngineControl, kNone };

// Saves the caller's SSE control and status register and x87 control word,
// clears pending exception flags and loads the engine's own state: round to
// nearest with every exception masked, no flush-to-zero, and the x87 unit at
// 64-bit (extended) precision, which the number text and double math paths
// run in. The destructor restores both words on every exit path.
class FpuControlGuard {
 public:
  // Round to nearest, all six exceptions masked, denormals kept, flags clear.
  static constexpr uint32_t kEngineMxcsr = 0x1F80;
  // Round to nearest, 64-bit precision, all six exceptions masked.
  static constexpr uint16_t kEngineX87ControlWord = 0x037F;

  explicit FpuControlGuard(FpuInstall install = FpuInstall::kEngineControl);
  ~FpuControlGuard();
  FpuControlGuard(const FpuControlGuard&) = delete;
  FpuControlGuard& operator=(const FpuControlGuard&) = delete;

  uint32_t savedMxcsr() const { return m_savedMxcsr; }
  uint16_t savedX87ControlWord() const { return m_savedX87ControlWord; }

  // The current words (tests and assertions).
  static uint32_t currentMxcsr();
  static uint16_t currentX87ControlWord();
  // Loads both words as they are.
  static void load(uint32_t mxcsr, uint16_t x87ControlWord);

 private:
  uint32_t m_savedMxcsr;
  uint16_t m_savedX87ControlWord;
};
