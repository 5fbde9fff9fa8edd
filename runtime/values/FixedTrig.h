// Fixed-point trigonometry in degrees: table-driven sine and cosine and a
// polynomial arctangent for the geometry and rendering code.
//
// An angle a with b fraction bits measures degrees: a full turn is 360 << b.
// Results carry c fraction bits. b and c are at most 20; the engine's
// callers use b = c = 16 (16.16 degrees in, 16.16 values out).
#pragma once

#include <cstdint>

// Entries 0..361 of the quarter-degree sine table are read: entry i holds
// sin(i / 4 degrees) * 2^31 (entry 360, 90 degrees, is 0x80000000).
inline constexpr int kSineTableEntries = 362;
extern const uint32_t kSineTable[kSineTableEntries];

// The largest fraction-bit count the functions below accept for b and c.
inline constexpr int kMaxTrigFractionBits = 20;

// Sine of an angle a from 0 to 90 degrees (b fraction bits) from the
// quarter-degree table entries; the result has c fraction bits. Between two
// entries the difference is added scaled by 2^-(32 - b), so with 16
// fraction bits a quarter of the way to the next entry is reached; above 17
// fraction bits the scaling is held at the full step.
int32_t sineTableLookup(int32_t a, int32_t b, int32_t c);

// Sine and cosine of any angle a (b fraction bits); results with c bits.
int32_t fixedSin(int32_t a, int32_t b, int32_t c);
int32_t fixedCos(int32_t a, int32_t b, int32_t c);

// Arctangent in degrees (c fraction bits) of a ratio 0 <= x <= 1 with b
// fraction bits, by a ten-step polynomial; other ratios are held to [0, 1].
int32_t fixedAtanPolynomial(int32_t x, int32_t b, int32_t c);

// Arctangent in degrees (c fraction bits) of any ratio x (b fraction bits).
int32_t fixedAtan(int32_t x, int32_t b, int32_t c);

// Angle in degrees (c fraction bits) of the vector (x, y) whose ratio y / x
// is taken with b fraction bits; x = 0 gives +90, or -90 when y < 0.
int32_t fixedAtan2(int32_t y, int32_t x, int32_t b, int32_t c);
