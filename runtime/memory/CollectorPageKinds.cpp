// The process-wide page-kind map of collected pages.
#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/memory/CollectedPage.h"
#include "runtime/memory/Memory.h"

namespace page_kind_detail {
PageKindMap g_pageKindMap = {0, 0, nullptr};
}  // namespace page_kind_detail

namespace {
// The map is made by the first Collector::create that can have its memory.
// A failed attempt leaves nothing behind and the next create tries again
// (a once-only initialisation would keep the process without collectors
// after one moment of exhausted memory). The flag is read without the lock
// on every later create; the lock only orders the attempts.
std::mutex g_mapLock;
std::atomic<bool> g_mapCreated{false};

bool createMap() {
  uintptr_t base = PageArena::base();
  size_t pages = PageArena::capacityPages();
  if (pages == 0) return false;  // the arena could not be reserved
  size_t bytes = (pages + 3) / 4;
  // Zeroed pages: every page reads as kind 0 without the map being written.
  auto* kindBytes = static_cast<uint8_t*>(allocZeroedMemory(bytes));
  if (kindBytes == nullptr) return false;
  page_kind_detail::PageKindMap& map = page_kind_detail::g_pageKindMap;
  map.base = base;
  map.kindBytes = kindBytes;
  // The span is published last: until then every address reads as kind 0.
  std::atomic_thread_fence(std::memory_order_release);
  map.byteSpan = pages * PageArena::kPageSize;
  return true;
}
}  // namespace

bool ensurePageKindMap() {
  if (g_mapCreated.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> guard(g_mapLock);
  if (g_mapCreated.load(std::memory_order_relaxed)) return true;
  if (!createMap()) return false;
  g_mapCreated.store(true, std::memory_order_release);
  return true;
}

void setPageKind(const void* page, PageKind kind) {
  page_kind_detail::PageKindMap& map = page_kind_detail::g_pageKindMap;
  uintptr_t offset = reinterpret_cast<uintptr_t>(page) - map.base;
  assert(offset < map.byteSpan);
  uintptr_t index = offset >> PageArena::kPageShift;
  unsigned shift = (index & 3) * 2;
  std::atomic_ref<uint8_t> byte = page_kind_detail::kindByte(map, index >> 2);
  // Pages of other collectors share the byte, so the update is atomic.
  byte.fetch_and(static_cast<uint8_t>(~(3u << shift)), std::memory_order_relaxed);
  byte.fetch_or(static_cast<uint8_t>(static_cast<unsigned>(kind) << shift), std::memory_order_relaxed);
}

uintptr_t largeObjectFirstPage(const void* address) {
  const page_kind_detail::PageKindMap& map = page_kind_detail::g_pageKindMap;
  const uintptr_t pageStart = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t{PageArena::kPageSize} - 1);
  const uintptr_t offset = pageStart - map.base;
  if (offset >= map.byteSpan) return pageStart;
  // Four continuation pages in one byte of the map.
  constexpr uint8_t kFourContinuations = 0xAA;
  static_assert(static_cast<unsigned>(PageKind::kLargeContinuation) == 2);
  uintptr_t page = offset >> PageArena::kPageShift;
  for (;;) {
    if ((page & 3) == 3 && page >= 4 &&
        page_kind_detail::kindByte(map, page >> 2).load(std::memory_order_relaxed) == kFourContinuations) {
      page -= 4;
      continue;
    }
    const unsigned pair =
        (page_kind_detail::kindByte(map, page >> 2).load(std::memory_order_relaxed) >> ((page & 3) * 2)) & 3;
    if (pair != static_cast<unsigned>(PageKind::kLargeContinuation) || page == 0) break;
    page -= 1;
  }
  return map.base + (page << PageArena::kPageShift);
}
