// Constant tables shared by the pixel converters: channel expansion and dither.
#pragma once

#include <cstdint>

// The 5-bit expansion table: 32 entries give the expanded channel in the blue
// position, 32 in the red position, 32 in the green position. Expansion is
// bit replication, (v << 3) | (v >> 2), so 0 stays 0 and 31 becomes 255. The
// blue entries carry an opaque alpha byte, so OR-ing one entry of each group
// gives a complete opaque 32-bit pixel.
//
//   index   0..31   0xFF000000 | e(v)
//   index  32..63   e(v) << 16
//   index  64..95   e(v) << 8
extern const uint32_t kExpand5[96];
inline constexpr int kExpandBlue = 0;
inline constexpr int kExpandRed = 32;
inline constexpr int kExpandGreen = 64;

// The expanded 8-bit value of a 5-bit channel.
inline constexpr uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// The 6-bit green of 565 expands without a table: 0 stays 0, g becomes
// (g << 2) | 3.
inline constexpr uint32_t expand565Green(uint32_t g) { return g == 0 ? 0 : (g << 2) | 3; }

// The 4 x 4 ordered dither of the 16-bit converters and writers, indexed
// [(y & 3) * 4 + (x & 3)]: the Bayer matrix halved, values 0..7 with mean
// 3.5, which centres the rounding of a >> 3 truncation.
extern const uint8_t kDither4x4[16];

inline uint32_t ditherValue4x4(int32_t x, int32_t y) { return kDither4x4[(y & 3) * 4 + (x & 3)]; }

// The three 555 packing tables, indexed by (channel + dither) >> 3: each
// places min(index, 31) in its field. Dithered 8-bit channels reach index
// 32 at most; callers clamp their index to the last entry, so a source that
// breaks the premultiplied rule cannot index past a table.
extern const uint16_t kPack555Red[36];
extern const uint16_t kPack555Green[36];
extern const uint8_t kPack555Blue[34];

// The 8 x 8 ordered dither of the indexed converters (Bayer 8 x 8 >> 2,
// values 0..15) and the matrix of the error-diffusion converter
// (4 + (Bayer 8 x 8 >> 3), values 4..11: low-amplitude noise that breaks up
// the regular patterns of plain diffusion).
extern const uint8_t kDither8x8[64];
extern const uint8_t kDiffusion8x8[64];
