// Choice between the scalar, the SSE2 and the AVX2 forms of the pixel row functions.
#pragma once

#include <cstdint>

// The processor features decide once which form the row tables use; tests
// force each form so that all are exercised and compared on every machine.
// Few row functions have an AVX2 form; the others take their SSE2 form on
// the wide path.
enum class SimdPath : uint8_t {
  kAuto,    // the widest vector form the processor runs
  kScalar,  // the scalar reference form
  kVector,  // the widest vector form the processor runs
  kSse2,    // the SSE2 form, also where the AVX2 form would run
};

// Forces a path for the rest of the process (or until the next call). The
// row tables refill themselves on their next use.
void setSimdPathOverride(SimdPath path);

// True when the row tables should hold the vector members.
[[nodiscard]] bool renderUsesVectorPath();

// True when the row tables should hold the AVX2 members where they have
// them (and the SSE2 members elsewhere).
[[nodiscard]] bool renderUsesWidePath();

// Changes each time the override changes, so tables filled for an older
// choice know to refill.
[[nodiscard]] uint32_t simdPathGeneration();
