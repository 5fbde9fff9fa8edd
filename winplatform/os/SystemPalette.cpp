// The system palette of a palette display: simulated, since the displays this layer drives are true colour.
#include "winplatform/os/SystemPalette.h"

#include <algorithm>

#include "winplatform/os/Window.h"

namespace {

// The reserved colours: dark primaries and greys at the start, bright
// primaries and white at the end.
constexpr SystemPaletteEntry kFirstReserved[kSystemReservedColours / 2] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {160, 160, 160, 0}, {224, 224, 224, 0}};
// These ten land on entries 246 to 255, because reset copies them to 256 - 20 / 2.
constexpr SystemPaletteEntry kLastReserved[kSystemReservedColours / 2] = {
    {96, 96, 96, 0},  {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},   {255, 0, 255, 0},   {0, 255, 255, 0}, {240, 240, 240, 0}, {255, 255, 255, 0}};

struct SystemPalette {
  SystemPaletteEntry entries[kSystemPaletteSize];
  SystemPalette() { reset(); }
  // Blackens all 256 entries before the reserved ones are copied in, so nothing of an earlier
  // write survives; entries 10 to 245 stay black.
  void reset() {
    std::fill(std::begin(entries), std::end(entries), SystemPaletteEntry{});
    std::copy(std::begin(kFirstReserved), std::end(kFirstReserved), entries);
    std::copy(std::begin(kLastReserved), std::end(kLastReserved), entries + kSystemPaletteSize - kSystemReservedColours / 2);
  }
};

SystemPalette& systemPalette() {
  static SystemPalette palette;
  return palette;
}

}  // namespace

int32_t systemReservedColourCount() { return screenInfo().paletteDevice ? kSystemReservedColours : 0; }

// The caller's array must have room for all 256 entries.
void readSystemPalette(SystemPaletteEntry* entries) {
  std::copy(std::begin(systemPalette().entries), std::end(systemPalette().entries), entries);
}

void writeSystemPalette(int32_t first, int32_t count, const SystemPaletteEntry* entries) {
  // Both ends are clamped in 64 bits, so first + count cannot overflow. A negative count, or a
  // first past the palette, makes end equal to start and nothing is written.
  const int64_t start = std::clamp<int64_t>(first, 0, kSystemPaletteSize);
  const int64_t end = std::clamp<int64_t>(int64_t{first} + std::max(count, 0), start, kSystemPaletteSize);
  // The source index counts from the unclipped first: with first -2 and count 5 the loop writes
  // palette entries 0 to 2 from entries[2] to entries[4].
  for (int64_t i = start; i < end; ++i) systemPalette().entries[i] = entries[i - first];
}

void resetSystemPalette() { systemPalette().reset(); }
