// Encoding 32-bit window pixels as a PNG image without a compression
// library: 8-bit RGB rows in stored (uncompressed) zlib blocks.
#pragma once

#include <cstdint>
#include <vector>

// The PNG file of width x height pixels, 0x00RRGGBB words (the top byte is
// ignored), `stride` pixels from one row to the next.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
