// Layer stacks: their entries, the lookup tables built from their colour transforms, and the scalar table pass.
#include "render/RenderLayerStack.h"

#include <new>

#include "render/RenderSimd.h"
#include "runtime/memory/Memory.h"

namespace {

bool validLevel(int level) { return level >= 0 && level < kMaxRenderLayers; }

void freePrepared(LayerEntry& entry) {
  freeMemory(entry.prepared);
  entry.prepared = nullptr;
}

// A level's entry, made when missing; null when memory is exhausted.
LayerEntry* entryFor(RenderLayerStack& stack, int level) {
  if (stack.entries[level] == nullptr) {
    void* block = allocMemory(sizeof(LayerEntry));
    if (block == nullptr) return nullptr;
    stack.entries[level] = new (block) LayerEntry();
  }
  return stack.entries[level];
}

// The entry reset to identity with its tables dropped, then given the transform.
void holdTransform(LayerEntry& entry, const ColourTransform& transform) {
  freePrepared(entry);
  entry.transform = transform;
}

// 256 entries of clamp((add x 256 + i x multiplier) >> 8, 0, 255), stepping
// the sum; a sum outside 0..0xFFFF clamps to 255 above and to 0 below.
void buildTable(uint8_t table[256], const ColourPair& pair) {
  int32_t sum = int32_t{pair.add} * 256;
  for (int i = 0; i < 256; ++i, sum += pair.multiplier) {
    if (sum < 0) {
      table[i] = 0;
    } else if (sum > 0xFFFF) {
      table[i] = 255;
    } else {
      table[i] = static_cast<uint8_t>(sum >> 8);
    }
  }
}

// Built on first request: none for the identity, the alpha multiplier alone
// when nothing else changes (every lane scales alike, so the pixel stays
// premultiplied), the four tables otherwise.
PreparedTransform* preparedFor(LayerEntry* entry) {
  if (entry == nullptr || entry->transform.flags == 0) return nullptr;
  if (entry->prepared == nullptr) {
    void* block = allocMemory(sizeof(PreparedTransform));
    if (block == nullptr) return nullptr;
    auto* prepared = new (block) PreparedTransform();
    // Only a multiplier within 0..256 keeps every scaled lane inside a byte;
    // other alpha multipliers take the tables, which clamp.
    const PreparedTransform::Mode mode = ColourTransform::isAlphaMultiplyOnly(entry->transform)
                                             ? PreparedTransform::kAlphaOnly
                                             : PreparedTransform::kTables;
    buildPreparedTransform(*prepared, entry->transform, mode);
    entry->prepared = prepared;
  }
  return entry->prepared;
}

void applyAlphaOnly(const PreparedTransform& prepared, Pixel64* pixels, int32_t n) {
  const int32_t m = prepared.multipliers[3];
  for (int32_t i = 0; i < n; ++i) {
    Pixel64& p = pixels[i];
    p.blue = static_cast<uint16_t>((p.blue * m) >> 8);
    p.green = static_cast<uint16_t>((p.green * m) >> 8);
    p.red = static_cast<uint16_t>((p.red * m) >> 8);
    p.alpha = static_cast<uint16_t>((p.alpha * m) >> 8);
  }
}

}  // namespace

namespace layer_stack {

void assign(RenderLayerStack& dst, const RenderLayerStack& src) {
  if (&dst == &src) return;
  // Every level owns its entry, whether or not it lies below the count, so
  // the levels src does not have are freed rather than forgotten.
  const int count = src.count <= kMaxRenderLayers ? src.count : kMaxRenderLayers;
  for (int level = count; level < kMaxRenderLayers; ++level) freeEntry(dst, level);
  dst.count = static_cast<uint8_t>(count);
  if (count == 0) return;
  dst.current = src.current;
  for (int level = 0; level < count; ++level) {
    dst.ids[level] = src.ids[level];
    dst.kinds[level] = src.kinds[level];
    setEntry(dst, level, src.entries[level] != nullptr ? &src.entries[level]->transform : nullptr);
  }
}

void setEntry(RenderLayerStack& stack, int level, const ColourTransform* transform) {
  if (!validLevel(level)) return;
  if (transform == nullptr) {
    freeEntry(stack, level);
    return;
  }
  // Without memory for an entry the level draws untransformed.
  LayerEntry* entry = entryFor(stack, level);
  if (entry != nullptr) holdTransform(*entry, *transform);
}

void freeEntry(RenderLayerStack& stack, int level) {
  if (!validLevel(level) || stack.entries[level] == nullptr) return;
  freePrepared(*stack.entries[level]);
  freeMemory(stack.entries[level]);
  stack.entries[level] = nullptr;
}

void clearEntries(RenderLayerStack& stack) {
  for (LayerEntry*& entry : stack.entries) entry = nullptr;
}

void releaseEntries(RenderLayerStack& stack) {
  for (int level = 0; level < kMaxRenderLayers; ++level) freeEntry(stack, level);
}

PreparedTransform* preparedTransform(RenderLayerStack& stack, int* cursor) {
  const int current = stack.current & ~RenderLayerStack::kFromCurrentUp;
  if ((stack.current & RenderLayerStack::kFromCurrentUp) == 0 || cursor == nullptr) {
    if (current >= stack.count || !validLevel(current)) return nullptr;
    return preparedFor(stack.entries[current]);
  }
  for (int level = current + *cursor; level < stack.count && validLevel(level); ++level) {
    if (PreparedTransform* prepared = preparedFor(stack.entries[level])) {
      *cursor = level - current + 1;
      return prepared;
    }
  }
  *cursor = stack.count - current;
  return nullptr;
}

}  // namespace layer_stack

void buildPreparedTransform(PreparedTransform& prepared, const ColourTransform& transform,
                            PreparedTransform::Mode mode) {
  buildTable(prepared.red, transform.red);
  buildTable(prepared.green, transform.green);
  buildTable(prepared.blue, transform.blue);
  buildTable(prepared.alpha, transform.alpha);
  prepared.alpha[0] = 0;
  prepared.mode = mode;
  const ColourPair* lanes[4] = {&transform.blue, &transform.green, &transform.red, &transform.alpha};
  for (int lane = 0; lane < 4; ++lane) {
    prepared.multipliers[lane] = lanes[lane]->multiplier;
    prepared.adds[lane] = lanes[lane]->add;
  }
}

void applyPreparedTransformScalar(const PreparedTransform& prepared, Pixel64* pixels, int32_t n) {
  switch (prepared.mode) {
    case PreparedTransform::kAlphaOnly: applyAlphaOnly(prepared, pixels, n); return;
    case PreparedTransform::kAllLanes:
      for (int32_t i = 0; i < n; ++i) {
        Pixel64& p = pixels[i];
        p.blue = prepared.blue[p.blue & 0xFF];
        p.green = prepared.green[p.green & 0xFF];
        p.red = prepared.red[p.red & 0xFF];
        p.alpha = prepared.alpha[p.alpha & 0xFF];
      }
      return;
    default: break;
  }
  // The colour lanes are un-premultiplied through the alpha reciprocals,
  // mapped, and premultiplied by the new alpha.
  for (int32_t i = 0; i < n; ++i) {
    Pixel64& p = pixels[i];
    const uint32_t a = p.alpha & 0xFF;
    const uint32_t newAlpha = prepared.alpha[a];
    if (newAlpha == 0) {
      p = Pixel64{};
      continue;
    }
    const uint32_t f = newAlpha + 1;
    auto lane = [&](const uint8_t table[256], uint16_t c) {
      const uint32_t u = a < 255 ? ((c * static_cast<uint32_t>(alphaReciprocal(a))) >> 8) & 0xFF : c & 0xFFu;
      return static_cast<uint16_t>((f * table[u]) >> 8);
    };
    p.blue = lane(prepared.blue, p.blue);
    p.green = lane(prepared.green, p.green);
    p.red = lane(prepared.red, p.red);
    p.alpha = static_cast<uint16_t>(newAlpha);
  }
}

void applyPreparedTransform(const PreparedTransform& prepared, Pixel64* pixels, int32_t n) {
  if (renderUsesVectorPath()) {
    applyPreparedTransformVector(prepared, pixels, n);
  } else {
    applyPreparedTransformScalar(prepared, pixels, n);
  }
}
