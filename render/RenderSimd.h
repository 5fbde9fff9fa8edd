// Choice between the scalar and the SSE2 forms of the pixel row functions.
#pragma once

#include <cstdint>

// The processor features decide once which form the row tables use; tests
// force either form so that both are exercised and compared on every machine.
enum class SimdPath : uint8_t {
  kAuto,    // the vector form when the processor has SSE2
  kScalar,  // the scalar reference form
  kVector,  // the SSE2 form
};

// Forces a path for the rest of the process (or until the next call). The
// row tables refill themselves on their next use.
void setSimdPathOverride(SimdPath path);

// True when the row tables should hold the vector members.
[[nodiscard]] bool renderUsesVectorPath();

// Changes each time the override changes, so tables filled for an older
// choice know to refill.
[[nodiscard]] uint32_t simdPathGeneration();
