// Per-format row readers, row writers and palette-index converters of the rasterizer.
#include "render/RowFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "render/PixelTables.h"
#include "render/RenderSimd.h"
#include "runtime/memory/Memory.h"

namespace {

// Moves spans of pixels between a target row and unpacked Pixel64 values, and fills the table
// through which callers pick a routine by format number. A RowContext carries the state the
// routines share: row pointer, column offset, palette, inverse map, dither mode and two rows of
// diffusion errors. setRow comes before the spans of a row; readers then unpack from it, and
// writers pack into it. Indexed writers first turn colours into palette indexes through a 12-bit
// cell lookup. initRowFunctionTable must run before the table's lookups are used.
constexpr int kErrorChannels = 3;

// Bit positions of pixel (x & mask) within its byte, leftmost pixel highest.
constexpr uint8_t kShift1[8] = {7, 6, 5, 4, 3, 2, 1, 0};
constexpr uint8_t kShift2[4] = {6, 4, 2, 0};
constexpr uint8_t kShift4[2] = {4, 0};
constexpr uint8_t kShift8[1] = {0};

// For formats of whole bytes only; sub-byte rows do their own column arithmetic in indexAt and
// storeIndex. The offset is added in pixels, before scaling: x 5 with xOffset 2 and 3 bytes per
// pixel is byte 21.
inline uint8_t* pixelAt(const RowContext& context, int32_t x, int bytes) {
  return context.rowPointer + static_cast<ptrdiff_t>(x + context.xOffset) * bytes;
}

// Copied rather than read through a cast pointer, so the row may start at an odd address and no
// aliasing rule is broken.
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Without a palette every index unpacks from the value 0. The mask holds the lookup to entries 0
// to 255.
inline Pixel64 paletteColour(const RowContext& context, uint32_t index) {
  return unpackPixel32(context.palette != nullptr ? context.palette->entries[index & 255] : 0);
}

// The index of pixel x of a sub-byte or byte row.
inline uint32_t indexAt(const RowContext& context, int32_t x) {
  int32_t column = x + context.xOffset;
  // The shift by 3, 2 or 1 finds the byte and the masked low bits pick the pixel inside it. In
  // format 0, column 10 is byte 1, shift 5. Any format from 3 upwards is read as one byte per
  // pixel.
  switch (context.format) {
    case 0: return context.rowPointer[column >> 3] >> kShift1[column & 7] & 1;
    case 1: return context.rowPointer[column >> 2] >> kShift2[column & 3] & 3;
    case 2: return context.rowPointer[column >> 1] >> kShift4[column & 1] & 15;
    default: return context.rowPointer[column];
  }
}

// Sub-byte formats read, clear and rewrite the shared byte, so the neighbouring pixels survive. In
// format 1, column 5 with index 2 lies in byte 1 at shift 4: bits 0x30 are cleared and 0x20 is
// set. Two threads must therefore not write pixels that share a byte.
inline void storeIndex(RowContext& context, int32_t x, uint32_t index) {
  int32_t column = x + context.xOffset;
  uint8_t* row = context.rowPointer;
  switch (context.format) {
    case 0: {
      uint8_t shift = kShift1[column & 7];
      row[column >> 3] = static_cast<uint8_t>((row[column >> 3] & ~(1u << shift)) | (index & 1) << shift);
      break;
    }
    case 1: {
      uint8_t shift = kShift2[column & 3];
      row[column >> 2] = static_cast<uint8_t>((row[column >> 2] & ~(3u << shift)) | (index & 3) << shift);
      break;
    }
    case 2: {
      uint8_t shift = kShift4[column & 1];
      row[column >> 1] = static_cast<uint8_t>((row[column >> 1] & ~(15u << shift)) | (index & 15) << shift);
      break;
    }
    default: row[column] = static_cast<uint8_t>(index); break;
  }
}

// Gives a 4-bit level. With m = 12, channel 100 becomes 112 >> 4 = 7 instead of 6. The cap matters
// near white: 255 + 1 would give 16 and spill into the next channel's bits of the cell.
inline uint32_t orderedLevel(uint32_t channel, uint32_t m) { return std::min((channel + m) >> 4, 15u); }

// Carried error can push a channel below 0 or above 255, so both ends are clamped before the
// shift. A negative value cast to unsigned would otherwise give a cell far outside the inverse
// map.
inline uint32_t diffusedLevel(int32_t v) {
  if (v < 0) return 0;
  if (v >= 256) return 15;
  return static_cast<uint32_t>(v) >> 4;
}

// The cap keeps the result in five bits: 255 + 1 gives 32, which would carry into the neighbouring
// field of the packed pixel.
inline uint32_t ditherChannel5(uint32_t c, uint32_t b) { return std::min((c + b) >> 3, 31u); }

}  // namespace

// The context owns both error rows, so a copy sharing the same pointers would free them twice.
RowContext::~RowContext() {
  freeMemory(currentErrors);
  freeMemory(nextErrors);
}

// Allocates on first need, so contexts that never diffuse pay nothing. Either both rows exist or
// neither does; after a failure both pointers are null again, and the next call retries.
bool RowContext::ensureErrorRows() {
  if (currentErrors != nullptr) return true;
  // Slots are column + 1, which leaves one spare entry at the left for the down-left share and one
  // at the right for the rightward share. With width 100 and no offset there are 102 entries, and
  // pixels use slots 1 to 100.
  int32_t entries = targetWidth + std::abs(xOffset) + 2;
  size_t bytes = static_cast<size_t>(entries) * kErrorChannels * sizeof(int32_t);
  currentErrors = static_cast<int32_t*>(allocMemory(bytes));
  nextErrors = static_cast<int32_t*>(allocMemory(bytes));
  if (currentErrors == nullptr || nextErrors == nullptr) {
    freeMemory(std::exchange(currentErrors, nullptr));
    freeMemory(std::exchange(nextErrors, nullptr));
    return false;
  }
  std::memset(currentErrors, 0, bytes);
  std::memset(nextErrors, 0, bytes);
  errorEntries = entries;
  return true;
}

// Call it once for each row, in drawing order. y is not compared with the previous row, so every
// call advances the errors, even a repeated one.
void RowContext::setRow(uint8_t* row, int32_t y) {
  rowPointer = row;
  rowY = y;
  if (currentErrors == nullptr) return;
  // What the finished row left for the row below becomes the current error, and the old current
  // row is cleared to collect the next. Clearing before the swap would throw away the carried
  // error.
  std::swap(currentErrors, nextErrors);
  std::memset(nextErrors, 0, static_cast<size_t>(errorEntries) * kErrorChannels * sizeof(int32_t));
}

// Each 5-bit field selects an entry from its own section of the table, already placed in its byte
// of a 32-bit pixel, so the three are simply ORed. Bit 15 is ignored.
Pixel64 unpack555(uint32_t v) {
  return unpackPixel32(kExpand5[kExpandBlue + (v & 31)] | kExpand5[kExpandRed + (v >> 10 & 31)] |
                       kExpand5[kExpandGreen + (v >> 5 & 31)]);
}

// Red starts at bit 11 here, and green has six bits, too many for the 5-bit table. Green is
// therefore expanded separately and moved up to its byte by the shift of 8.
Pixel64 unpack565(uint32_t v) {
  return unpackPixel32(kExpand5[kExpandBlue + (v & 31)] | kExpand5[kExpandRed + (v >> 11 & 31)] |
                       expand565Green(v >> 5 & 63) << 8);
}

// The tables hold 8, 4, 2 and 1 entries, so the caller must mask the column with 7, 3, 1 or 0 to
// match the format. They are static and not to be freed; a format outside 0 to 3 gives null.
const uint8_t* shiftTableForFormat(int32_t bitmapFormat) {
  switch (bitmapFormat) {
    case 0: return kShift1;
    case 1: return kShift2;
    case 2: return kShift4;
    case 3: return kShift8;
    default: return nullptr;
  }
}

// ---- Index converters ----------------------------------------------------

void indexNearest(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes) {
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    // The top four bits of each channel form a cell from 0 to 4095. Red 200, green 100, blue 50
    // give 12, 6, 3, so cell 0xC63.
    uint32_t cell = (p.red >> 4 & 15) << 8 | (p.green >> 4 & 15) << 4 | (p.blue >> 4 & 15);
    indexes[x - x0] = context.inverseMap[cell];
  }
}

void indexOrdered(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes) {
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    // The phase comes from target coordinates, not from the position in the span. A row split into
    // several spans or chunks thus shows the same pattern as one written whole.
    uint32_t m = kDither8x8[(context.rowY & 7) * 8 + (x & 7)];
    uint32_t cell = orderedLevel(p.red, m) << 8 | orderedLevel(p.green, m) << 4 | orderedLevel(p.blue, m);
    indexes[x - x0] = context.inverseMap[cell];
  }
}

// Each channel carries the error of its neighbours; the error left by the
// chosen colour goes half to the right, a quarter down-left, a quarter down.
void indexDiffused(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels, uint8_t* indexes) {
  // Without memory for the error rows the span is still drawn, with ordered dithering instead.
  if (!context.ensureErrorRows()) {
    indexOrdered(context, x0, x1, pixels, indexes);
    return;
  }
  // Must run left to right, as each pixel adds to the error of the next. That error stays in the
  // context, so a following span or chunk that starts at x1 picks it up.
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    // The clamp keeps slot - 1 and slot + 1 inside the rows, as both are written below.
    int32_t slot = std::clamp(x + context.xOffset + 1, 1, context.errorEntries - 2);
    int32_t* here = context.currentErrors + kErrorChannels * slot;
    int32_t* below = context.nextErrors + kErrorChannels * slot;
    int32_t m = kDiffusion8x8[(context.rowY & 7) * 8 + (x & 7)];
    int32_t adjusted[3] = {p.red + here[0], p.green + here[1], p.blue + here[2]};
    // The matrix value only sways the choice of cell. It is left out of adjusted, so it never
    // enters the error passed on.
    uint32_t cell = diffusedLevel(adjusted[0] + m) << 8 | diffusedLevel(adjusted[1] + m) << 4 |
                    diffusedLevel(adjusted[2] + m);
    uint8_t index = context.inverseMap[cell];
    indexes[x - x0] = index;
    // The error is measured against the palette's real colour, not the cell's, so a coarse palette
    // is compensated too.
    Pixel64 chosen = paletteColour(context, index);
    int32_t chosenChannels[3] = {chosen.red, chosen.green, chosen.blue};
    for (int c = 0; c < kErrorChannels; ++c) {
      int32_t e = adjusted[c] - chosenChannels[c];
      // The shifts round down. An error of 15 passes on 7, 3 and 3 and loses 2; an error of -15
      // passes on -8, -4 and -4. The rightward share goes to this row's next slot, the others to
      // the row below.
      here[kErrorChannels + c] += e >> 1;
      below[c - kErrorChannels] += e >> 2;
      below[c] += e >> 2;
    }
  }
}

// ---- Readers --------------------------------------------------------------

void readRowIndexed(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  for (int32_t x = x0; x < x1; ++x) out[x - x0] = paletteColour(context, indexAt(context, x));
}

void readRow555(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  for (int32_t x = x0; x < x1; ++x) out[x - x0] = unpack555(load16(pixelAt(context, x, 2)));
}

void readRow565(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  for (int32_t x = x0; x < x1; ++x) out[x - x0] = unpack565(load16(pixelAt(context, x, 2)));
}

// The format stores no alpha, so each pixel is reported as opaque.
void readRow24(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  for (int32_t x = x0; x < x1; ++x) {
    const uint8_t* p = pixelAt(context, x, 3);
    out[x - x0] = Pixel64{p[0], p[1], p[2], 255};
  }
}

void readRow32(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  // Format 7 has no meaningful alpha: whatever its fourth byte holds, readers see 255. Format 8,
  // served by the same function, keeps the stored alpha.
  bool opaque = context.format == 7;
  for (int32_t x = x0; x < x1; ++x) {
    Pixel64 p = unpackBytes(pixelAt(context, x, 4));
    if (opaque) p.alpha = 255;
    out[x - x0] = p;
  }
}

// ---- Writers --------------------------------------------------------------

void writeRowIndexed(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  // Any mode other than 1 and 2 falls back to the nearest colour.
  IndexConverter convert = context.indexedMode == 1   ? indexOrdered
                           : context.indexedMode == 2 ? indexDiffused
                                                      : indexNearest;
  // One byte per pixel lets the converter write its indexes straight into the row, with no buffer.
  if (context.format == 3) {
    convert(context, x0, x1, pixels, pixelAt(context, x0, 1));
    return;
  }
  // Sub-byte rows need the indexes held first and then merged bit by bit. The buffer is fixed, so
  // longer spans go in chunks; each passes its true start column, which keeps the dither phase and
  // error slots right.
  uint8_t indexes[kMaxSpanPixels];
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    int32_t end = std::min(x1, start + kMaxSpanPixels);
    convert(context, start, end, pixels + (start - x0), indexes);
    for (int32_t x = start; x < end; ++x) storeIndex(context, x, indexes[x - start]);
  }
}

void writeRow555(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    uint16_t v;
    // Any mode but 0 dithers with the 4x4 matrix, so mode 2 does not diffuse here. With b = 5, red
    // 100 becomes 105 >> 3 = 13 instead of 12.
    if (context.indexedMode == 0) {
      v = pack555(p);
    } else {
      uint32_t b = ditherValue4x4(x, context.rowY);
      v = static_cast<uint16_t>(ditherChannel5(p.red, b) << 10 | ditherChannel5(p.green, b) << 5 |
                                ditherChannel5(p.blue, b));
    }
    std::memcpy(pixelAt(context, x, 2), &v, 2);
  }
}

void writeRow565(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    uint16_t v;
    if (context.indexedMode == 0) {
      v = pack565(p);
    } else {
      uint32_t b = ditherValue4x4(x, context.rowY);
      // Green has steps of 4 where red and blue have 8, so it takes half the offset. With b = 6,
      // green 101 gives 104 >> 2 = 26 instead of 25. The cap at 63 stops a carry into red.
      uint32_t green = std::min((p.green + (b >> 1)) >> 2, 63u);
      v = static_cast<uint16_t>(ditherChannel5(p.red, b) << 11 | green << 5 | ditherChannel5(p.blue, b));
    }
    std::memcpy(pixelAt(context, x, 2), &v, 2);
  }
}

// Alpha is dropped and the bytes go out blue first.
void writeRow24(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  for (int32_t x = x0; x < x1; ++x) {
    const Pixel64& p = pixels[x - x0];
    uint8_t* d = pixelAt(context, x, 3);
    d[0] = static_cast<uint8_t>(p.blue);
    d[1] = static_cast<uint8_t>(p.green);
    d[2] = static_cast<uint8_t>(p.red);
  }
}

// Serves formats 7 and 8 alike and stores the packed value as it is, without forcing alpha for
// format 7.
void writeRow32(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  for (int32_t x = x0; x < x1; ++x) {
    uint32_t v = packPixel32(pixels[x - x0]);
    std::memcpy(pixelAt(context, x, 4), &v, 4);
  }
}

// ---- The table -------------------------------------------------------------

namespace {

// The solid writers, direct blits and sampler groups. Bitmap formats 0..2
// have none; frame-backed bitmaps have blits and a nearest sampler only.
void fillSpanMembers(RowFunctionTable& table, bool vector) {
  // Indexed by target format 0 to 8. Formats 4 and 5 share a writer, as do 7 and 8, because a
  // solid fill needs only the pixel size here.
  const SolidSpanWriter solid[9] = {writeSolid1, writeSolid2, writeSolid4, writeSolid8, writeSolid16,
                                    writeSolid16, writeSolid24, writeSolid32, writeSolid32};
  const SolidSpanWriter solidVector[9] = {writeSolid1Vector,  writeSolid2Vector,  writeSolid4Vector,
                                          writeSolid8Vector,  writeSolid16Vector, writeSolid16Vector,
                                          writeSolid24Vector, writeSolid32Vector, writeSolid32Vector};
  std::copy(std::begin(vector ? solidVector : solid), std::end(vector ? solidVector : solid), table.solidWriters);

  // ORDER: bitmap formats 3 (8-bit), 4 (16-bit), 5 (32-bit), 6 (frame-backed).
  const DirectBlit blits[kDirectBlitTargets][4] = {{blit8To8, blit16To8, blit32To8, blitFrameTo8},
                                                   {blit8To555, blit16To555, blit32To555, blitFrameTo555},
                                                   {blit8To565, blit16To565, blit32To565, blitFrameTo565},
                                                   {blit8To32, blit16To32, blit32To32, blitFrameTo32}};
  for (int target = 0; target < kDirectBlitTargets; ++target)
    std::copy(std::begin(blits[target]), std::end(blits[target]), table.directBlits[target] + 3);
  // Target formats 3..8: 3, 4, 5 and 7 have groups; 24-bit and premultiplied targets none.
  const int groupOfTarget[6] = {0, 1, 2, -1, 3, -1};
  // Index i is target format i + 3. The pointers lead into this same table's directBlits, so the
  // table must be filled where it will stay: a plain copy would still point into the original.
  for (int i = 0; i < 6; ++i) table.blitGroups[i] = groupOfTarget[i] >= 0 ? table.directBlits[groupOfTarget[i]] : nullptr;

  // The rows must follow the numeric values of SamplerGroup, since samplerFor uses the enumerator
  // as the index. Without the vector path the last group holds the same samplers as the alpha
  // bilinear one, so callers can ask for it either way.
  const BitmapRowSampler groups[kSamplerGroupCount][4] = {
      {sampleNearest8, sampleNearest16, vector ? sampleNearest32Vector : sampleNearest32, sampleNearestFrame},
      {sampleBilinearOpaque8, sampleBilinearOpaque16, sampleBilinearOpaque32, nullptr},
      {sampleBilinearAlpha8, sampleBilinearAlpha16, sampleBilinearAlpha32, nullptr},
      {sampleVersion8Indexed, sampleVersion8Rgb16, vector ? sampleVersion8Rgb32Vector : sampleVersion8Rgb32, nullptr},
      {vector ? sampleBilinearVector8 : sampleBilinearAlpha8, vector ? sampleBilinearVector16 : sampleBilinearAlpha16,
       vector ? sampleBilinearVector32 : sampleBilinearAlpha32, nullptr}};
  for (int group = 0; group < kSamplerGroupCount; ++group)
    std::copy(std::begin(groups[group]), std::end(groups[group]), table.samplers[group] + 3);
}

}  // namespace


// The path is looked up at each call, so writers follow a path change at once. Readers, solid
// writers and samplers keep the choice made when the table was filled.
RowWriter RowFunctionTable::writerFor(int32_t format) const {
  if (format < 0 || format >= 9) return nullptr;
  return renderUsesVectorPath() ? vectorWriters[format] : writers[format];
}

void initRowFunctionTable(RowFunctionTable& table) {
  // The reset comes first because the later copies skip slots 0 to 2 of the blits and samplers,
  // which would otherwise keep entries from an earlier fill.
  table = RowFunctionTable{};
  table.indexConverters[0] = indexNearest;
  table.indexConverters[1] = indexOrdered;
  table.indexConverters[2] = indexDiffused;
  RowWriter scalar[9] = {writeRowIndexed, writeRowIndexed, writeRowIndexed, writeRowIndexed, writeRow555,
                         writeRow565,     writeRow24,      writeRow32,      writeRow32};
  RowWriter vector[9] = {writeRowIndexed,  writeRowIndexed,  writeRowIndexed,  writeRowIndexed, writeRow16Vector,
                         writeRow16Vector, writeRow24Vector, writeRow32Vector, writeRow32Vector};
  const RowReader reader32 = renderUsesVectorPath() ? readRow32Vector : readRow32;
  RowReader readers[9] = {readRowIndexed, readRowIndexed, readRowIndexed, readRowIndexed, readRow555,
                          readRow565,     readRow24,      reader32,       reader32};
  std::copy(std::begin(scalar), std::end(scalar), table.writers);
  std::copy(std::begin(vector), std::end(vector), table.vectorWriters);
  std::copy(std::begin(readers), std::end(readers), table.readers);
  fillSpanMembers(table, renderUsesVectorPath());
  // Records the path generation these choices belong to, so that a later change can be noticed and
  // the table filled again.
  table.simdGeneration = simdPathGeneration();
  table.ready = 1;
}

// Null means no direct blit: either the target has no group, such as format 6, or the bitmap's
// slot is empty. Target 7 with bitmap format 5 goes through blitGroups[4] to directBlits[3][5],
// which is blit32To32.
DirectBlit RowFunctionTable::directBlitFor(int32_t targetFormat, int32_t bitmapFormat) const {
  if (targetFormat < 3 || targetFormat > 8 || bitmapFormat < 0 || bitmapFormat >= kBitmapFormatSlots) return nullptr;
  const DirectBlit* group = blitGroups[targetFormat - 3];
  return group != nullptr ? group[bitmapFormat] : nullptr;
}

// Only the bitmap format is checked; group must be a real sampler group. A null result is normal,
// for instance for frame-backed bitmaps (format 6) in any group but the nearest one.
BitmapRowSampler RowFunctionTable::samplerFor(SamplerGroup group, int32_t bitmapFormat) const {
  if (bitmapFormat < 0 || bitmapFormat >= kBitmapFormatSlots) return nullptr;
  return samplers[static_cast<int>(group)][bitmapFormat];
}
