// Glyph fill lists: adding glyphs and their settings, the y index, the active list of the current row, and giving it all back.
#include "render/GlyphFill.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "runtime/memory/Memory.h"

namespace {

constexpr int32_t kFirstRecords = 32;
constexpr int32_t kFirstActive = 8;
constexpr int32_t kFirstSettings = 2;

// Moves the array into a block of `capacity` elements; false (the array
// kept) when memory runs out.
template <typename T>
bool resize(T*& array, int32_t used, int32_t capacity) {
  void* block = allocMemory(sizeof(T) * static_cast<size_t>(capacity));
  if (block == nullptr) return false;
  if (used > 0) std::memcpy(block, array, sizeof(T) * static_cast<size_t>(used));
  freeMemory(array);
  array = static_cast<T*>(block);
  return true;
}

// Doubles a full array; false when it is full and cannot grow.
template <typename T>
bool makeRoom(T*& array, int32_t used, int32_t& capacity) {
  if (used < capacity) return true;
  if (capacity > INT32_MAX / 2) return false;
  if (!resize(array, used, capacity * 2)) return false;
  capacity *= 2;
  return true;
}

void releaseBitmaps(GlyphFill& data) {
  for (int32_t i = 0; i < data.glyphCount; ++i) {
    glyph_bitmap::release(data.records[i].bitmap);
    data.records[i].bitmap = nullptr;
  }
}

// Forgets the active list and its range, so the next row rebuilds it from
// the first glyph.
void invalidate(GlyphFill& data) {
  data.currentRow = 0x7FFF;
  data.validFirst = -0x7FFF;
  data.validEnd = -0x7FFF;
  data.firstUnfinished = 0;
  data.activeCount = 0;
  data.searchStart = 0;
  data.searchX = 0;
}

bool appendActive(GlyphFill& data, int32_t key, int32_t record) {
  if (!makeRoom(data.active, data.activeCount, data.activeCapacity)) return false;
  data.active[data.activeCount++] = GlyphActiveEntry{key, record};
  return true;
}

// Renders a glyph that has no bitmap yet; true when it has one of the
// format afterwards.
bool ensureBitmap(GlyphFill& data, GlyphCoverageFormat format, GlyphRecord& glyph) {
  if (glyph.bitmap == nullptr && data.renderer != nullptr && glyph.settingsIndex >= 0 &&
      glyph.settingsIndex < data.settingsCount) {
    data.renderer->renderGlyph(format, data.settings[glyph.settingsIndex], glyph);
    if (glyph.bitmap != nullptr) glyph_bitmap::addReference(*glyph.bitmap);
  }
  return glyph.bitmap != nullptr && glyph.bitmap->format == format;
}

void rebuild(GlyphFill& data, GlyphCoverageFormat format, int32_t row) {
  data.activeCount = 0;
  int32_t next = data.firstUnfinished;
  bool unfinishedSeen = false;
  int32_t validEnd = 0x7FFF;
  for (; next < data.glyphCount; ++next) {
    const GlyphIndexEntry entry = data.yIndex[next];
    if (entry.top > row) {
      validEnd = entry.top;
      break;
    }
    GlyphRecord& glyph = data.records[entry.record];
    if (glyph.bottom < row) continue;
    if (!unfinishedSeen) {
      data.firstUnfinished = next;
      unfinishedSeen = true;
    }
    // A glyph that cannot be rendered is left out; so is one that cannot
    // be had room for.
    if (ensureBitmap(data, format, glyph)) (void)appendActive(data, glyphKey(glyph), entry.record);
  }
  if (!unfinishedSeen) data.firstUnfinished = next;
  std::sort(data.active, data.active + data.activeCount, [](const GlyphActiveEntry& a, const GlyphActiveEntry& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  const int32_t sentinelKey = kGlyphSentinelLeft << 16 | 0xFFFF;
  if (!appendActive(data, sentinelKey, -1)) {
    // Without room for the sentinel the last glyph gives way to it.
    if (data.activeCount == 0) {
      data.validFirst = data.validEnd = -0x7FFF;
      return;
    }
    data.active[data.activeCount - 1] = GlyphActiveEntry{sentinelKey, -1};
  }
  data.validFirst = row;
  data.validEnd = validEnd;
}

}  // namespace

GlyphSettings defaultGlyphSettings() {
  GlyphSettings settings;
  const float defaults[] = {16.0f, 0.0f, 0.5f, -0.56f, 1.0f};
  for (size_t i = 0; i < std::size(defaults); ++i) settings.words[i] = std::bit_cast<uint32_t>(defaults[i]);
  return settings;
}

namespace glyph_fill {

bool init(GlyphFill& data) {
  if (data.initialised != 0) return true;
  // The renderer may have been taken when the fill was prepared.
  GlyphRenderer* renderer = data.renderer;
  data = GlyphFill{};
  data.renderer = renderer;
  auto* records = static_cast<GlyphRecord*>(allocMemory(sizeof(GlyphRecord) * kFirstRecords));
  auto* index = static_cast<GlyphIndexEntry*>(allocMemory(sizeof(GlyphIndexEntry) * kFirstRecords));
  auto* active = static_cast<GlyphActiveEntry*>(allocMemory(sizeof(GlyphActiveEntry) * kFirstActive));
  auto* settings = static_cast<GlyphSettings*>(allocMemory(sizeof(GlyphSettings) * kFirstSettings));
  if (records == nullptr || index == nullptr || active == nullptr || settings == nullptr) {
    freeMemory(records);
    freeMemory(index);
    freeMemory(active);
    freeMemory(settings);
    return false;
  }
  for (int32_t i = 0; i < kFirstSettings; ++i) settings[i] = defaultGlyphSettings();
  data.records = records;
  data.yIndex = index;
  data.recordCapacity = kFirstRecords;
  data.active = active;
  data.activeCapacity = kFirstActive;
  data.settings = settings;
  data.settingsCapacity = kFirstSettings;
  data.initialised = 1;
  return true;
}

bool addGlyph(GlyphFill& data, const GlyphRecord& glyph, const GlyphSettings& settings) {
  if (!init(data)) return false;
  if (data.reset != 0) {
    releaseBitmaps(data);
    data.glyphCount = 0;
    data.settingsCount = 0;
    data.reset = 0;
    data.sorted = 0;
    invalidate(data);
  }
  int32_t settingsIndex = 0;
  while (settingsIndex < data.settingsCount && !(data.settings[settingsIndex] == settings)) ++settingsIndex;
  if (settingsIndex == data.settingsCount) {
    // The index is a signed 16-bit word of the record.
    if (settingsIndex > INT16_MAX) return false;
    if (!makeRoom(data.settings, data.settingsCount, data.settingsCapacity)) return false;
    data.settings[data.settingsCount++] = settings;
  }
  if (data.glyphCount == data.recordCapacity) {
    if (data.recordCapacity > INT32_MAX / 2) return false;
    const int32_t capacity = data.recordCapacity * 2;
    if (!resize(data.records, data.glyphCount, capacity)) return false;
    if (!resize(data.yIndex, data.glyphCount, capacity)) return false;
    data.recordCapacity = capacity;
  }
  GlyphRecord& copy = data.records[data.glyphCount];
  copy = glyph;
  copy.settingsIndex = static_cast<int16_t>(settingsIndex);
  if (copy.bitmap != nullptr) glyph_bitmap::addReference(*copy.bitmap);
  data.yIndex[data.glyphCount] = GlyphIndexEntry{glyph.top, data.glyphCount};
  ++data.glyphCount;
  // A glyph added after rows were drawn joins at the next rebuild.
  data.sorted = 0;
  invalidate(data);
  return true;
}

void prepareRow(GlyphFill& data, GlyphCoverageFormat format, int32_t row) {
  if (data.initialised == 0) return;
  if (data.sorted == 0) {
    std::sort(data.yIndex, data.yIndex + data.glyphCount, [](const GlyphIndexEntry& a, const GlyphIndexEntry& b) {
      return a.top != b.top ? a.top < b.top : a.record < b.record;
    });
    data.sorted = 1;
    invalidate(data);
  }
  if (row == data.currentRow) return;
  if (row < data.currentRow) invalidate(data);
  data.currentRow = row;
  if (row < data.validFirst || row >= data.validEnd) rebuild(data, format, row);
  data.searchStart = 0;
  data.searchX = INT32_MIN;
}

void release(GlyphFill& data) {
  if (data.initialised == 0) return;
  releaseBitmaps(data);
  freeMemory(data.records);
  freeMemory(data.yIndex);
  freeMemory(data.active);
  freeMemory(data.settings);
  GlyphRenderer* renderer = data.renderer;
  data = GlyphFill{};
  data.renderer = renderer;
}

}  // namespace glyph_fill
