// Layout of collected pages: the page headers that the write barrier reads,
// the collector's size classes and the process-wide page-kind map.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/memory/PageArena.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

class Collector;

// ---------------------------------------------------------------------------
// Page kinds
//
// Two bits for every page of the process arena, four pages per byte: the
// pair of page p is bits (p & 3) * 2 and the next of byte p >> 2. Any address
// outside the arena is kind 0 after one range compare, so the barrier can ask
// about any slot address.
// ---------------------------------------------------------------------------
enum class PageKind : uint8_t {
  kNotCollected = 0,
  kSmallBlocks = 1,
  kLargeContinuation = 2,
  kLargeFirst = 3,
};

namespace page_kind_detail {
// The map's bytes are plain bytes reached through atomic_ref: they come as
// zeroed pages and are never constructed, so a page of the map is touched
// only once a page it describes is used (the map of the whole arena is 1 MB,
// of which a small heap uses a few bytes).
struct PageKindMap {
  uintptr_t base;      // first address of the arena
  uintptr_t byteSpan;  // bytes the map covers; 0 until created
  uint8_t* kindBytes;  // capacity / 4 bytes, 2 bits per page
};
extern PageKindMap g_pageKindMap;

// The byte that holds the kinds of pages 4 * index to 4 * index + 3; pages of
// different collectors share it, so it is read and changed atomically.
inline std::atomic_ref<uint8_t> kindByte(const PageKindMap& map, uintptr_t index) {
  return std::atomic_ref<uint8_t>(map.kindBytes[index]);
}
}  // namespace page_kind_detail

// Kind of the page that holds address. Never touches memory outside the map.
inline PageKind pageKindOf(const void* address) {
  const page_kind_detail::PageKindMap& map = page_kind_detail::g_pageKindMap;
  uintptr_t offset = reinterpret_cast<uintptr_t>(address) - map.base;
  if (offset >= map.byteSpan) return PageKind::kNotCollected;
  uintptr_t page = offset >> PageArena::kPageShift;
  const uint8_t kinds = page_kind_detail::kindByte(map, page >> 2).load(std::memory_order_relaxed);
  unsigned pair = (kinds >> ((page & 3) * 2)) & 3;
  return static_cast<PageKind>(pair);
}

// The start of the first page of the large object whose continuation page
// holds address: the page of address itself when that page is no
// continuation page. The map is read four pages to a byte where it can be,
// so a store into a big object's far end does not walk every page back.
uintptr_t largeObjectFirstPage(const void* address);

// Creates the map on first use (idempotent, thread-safe); false when the
// arena or the map's memory cannot be had, and then the next call tries
// again.
[[nodiscard]] bool ensurePageKindMap();

// Sets the kind of the arena page that holds page (called by the collector
// when it takes or gives back pages).
void setPageKind(const void* page, PageKind kind);

// ---------------------------------------------------------------------------
// Blocks
//
// Every collected block carries four bits of state: bit 0 is its mark, bits
// 1-3 its type. A small block keeps them in the nibble of its page's mark
// array (block 2k in the low nibble of byte k, block 2k+1 in the high one);
// a large object keeps them in bits 0-3 of its flag word.
// ---------------------------------------------------------------------------
enum class BlockType : uint8_t {
  kFree = 0,            // not handed out
  kLeaf = 1,            // holds no pointers: never scanned (double cells)
  kScanned = 2,         // holds pointers or value words: scanned conservatively
  kObject = 3,          // a GcObject: scanned, finalised when unreachable
  kCountedObject = 4,   // a CountedObject: also a root while held from outside collected memory
  kFinalised = 5,       // a GcObject whose destructor has run; storage not yet given back
};

inline constexpr uint8_t kBlockMarkBit = 1;
inline constexpr unsigned kBlockTypeShift = 1;
inline constexpr uint8_t kBlockStateMask = 0xF;

inline bool blockTypeIsScanned(BlockType type) {
  return type == BlockType::kScanned || type == BlockType::kObject || type == BlockType::kCountedObject;
}
inline bool blockTypeIsObject(BlockType type) {
  return type == BlockType::kObject || type == BlockType::kCountedObject;
}

// ---------------------------------------------------------------------------
// Size classes
//
// A small block's index in its page is ((a - first block) * reciprocal) >>
// shift: a multiply and a shift instead of a division. The reciprocal is
// ceil(2^shift / size) for the largest shift that keeps it in 16 bits, and
// is checked over every offset of a page when the table is built.
// ---------------------------------------------------------------------------
struct SizeClassRecord {
  uint16_t blockSize;      // bytes, a multiple of 16
  uint16_t reciprocal;     // see above
  uint8_t shift;           // see above
  uint16_t blocksPerPage;  // blocks that fit after the page header
};

// Small-block page header. The barrier reads the first five fields in this
// order; the rest is the collector's bookkeeping. The mark array follows in
// the header itself, and blocks start after it, so no block ever lies at
// offset 16 of a page (that offset identifies a large object).
//
//   0   owning collector
//   8   size-class record
//   16  mark array pointer (points at marks below)
//   24  block size (u16), block count (u16), blocks in use (u16), class index (u8)
//   32  first block address
//   40  free list, page links ...
//   80  marks[kMarkArrayBytes]
//   204 holds counted objects (u8)
//   ... blocks from kFirstBlockOffset
struct CollectedPageHeader {
  Collector* collector;
  const SizeClassRecord* sizeClass;
  uint8_t* markArray;
  uint16_t blockSize;
  uint16_t blockCount;
  uint16_t blocksInUse;
  uint8_t sizeClassIndex;
  uint8_t isAvailable;             // 1 while on its class's list of pages with free blocks
  uintptr_t firstBlock;
  void* freeList;                  // first free block; each free block's first word links the next
  CollectedPageHeader* next;       // all pages of the class
  CollectedPageHeader* previous;
  CollectedPageHeader* nextAvailable;
  CollectedPageHeader* previousAvailable;
  uint8_t marks[124];
  // 1 once a counted object was made here (until the page goes back): the
  // walk for counted roots that starts a cycle visits only such pages.
  uint8_t holdsCountedObjects;
};

// Large-object header: the first 16 bytes of the object's first page.
//
//   0   owning collector
//   8   flag word: bits 0-3 block state (bit 0 the mark), bits 32-63 page count
//   16  the object
struct LargeObjectHeader {
  Collector* collector;
  uintptr_t flagWord;
};

inline constexpr uintptr_t kPageOffsetMask = PageArena::kPageSize - 1;
inline constexpr size_t kLargeObjectOffset = 16;
inline constexpr unsigned kLargePageCountShift = 32;
inline constexpr size_t kFirstBlockOffset = (sizeof(CollectedPageHeader) + 15) & ~size_t{15};
inline constexpr size_t kSmallPageSpan = PageArena::kPageSize - kFirstBlockOffset;

static_assert(sizeof(LargeObjectHeader) == kLargeObjectOffset, "a large object begins 16 bytes into its page");
static_assert(offsetof(CollectedPageHeader, collector) == 0, "the first word of a collected page names its collector");
static_assert(offsetof(CollectedPageHeader, sizeClass) == 8);
static_assert(offsetof(CollectedPageHeader, markArray) == 16);
static_assert(offsetof(CollectedPageHeader, blockSize) == 24);
static_assert(offsetof(CollectedPageHeader, firstBlock) == 32);
static_assert(kFirstBlockOffset > kLargeObjectOffset, "no small block may lie at offset 16");
static_assert(kFirstBlockOffset == 208, "the counted-objects flag fits in the header's padding");
static_assert(sizeof(CollectedPageHeader::marks) * 2 >= kSmallPageSpan / 16, "one nibble per block of the smallest class");

namespace size_class_detail {
constexpr bool reciprocalIsExact(uint32_t size, uint32_t reciprocal, uint32_t shift) {
  for (uint32_t offset = 0; offset < kSmallPageSpan; ++offset) {
    if (((offset * reciprocal) >> shift) != offset / size) return false;
  }
  return true;
}

constexpr SizeClassRecord makeSizeClass(uint16_t size) {
  for (uint32_t shift = 31; shift > 0; --shift) {
    uint64_t reciprocal = ((uint64_t{1} << shift) + size - 1) / size;
    if (reciprocal > 0xFFFF) continue;
    if (reciprocalIsExact(size, static_cast<uint32_t>(reciprocal), shift)) {
      return SizeClassRecord{size, static_cast<uint16_t>(reciprocal), static_cast<uint8_t>(shift),
                             static_cast<uint16_t>(kSmallPageSpan / size)};
    }
  }
  return SizeClassRecord{size, 0, 0, 0};  // rejected by the static_assert below
}
}  // namespace size_class_detail

// Block sizes grow by about a quarter, so internal waste stays under 25%;
// the largest class still fits two blocks in a page. Anything larger is a
// large object on pages of its own.
inline constexpr SizeClassRecord kSizeClasses[] = {
    size_class_detail::makeSizeClass(16),   size_class_detail::makeSizeClass(32),
    size_class_detail::makeSizeClass(48),   size_class_detail::makeSizeClass(64),
    size_class_detail::makeSizeClass(80),   size_class_detail::makeSizeClass(96),
    size_class_detail::makeSizeClass(112),  size_class_detail::makeSizeClass(128),
    size_class_detail::makeSizeClass(160),  size_class_detail::makeSizeClass(192),
    size_class_detail::makeSizeClass(224),  size_class_detail::makeSizeClass(256),
    size_class_detail::makeSizeClass(320),  size_class_detail::makeSizeClass(384),
    size_class_detail::makeSizeClass(448),  size_class_detail::makeSizeClass(512),
    size_class_detail::makeSizeClass(640),  size_class_detail::makeSizeClass(768),
    size_class_detail::makeSizeClass(960),  size_class_detail::makeSizeClass(1280),
    size_class_detail::makeSizeClass(1936),
};
inline constexpr size_t kSizeClassCount = sizeof(kSizeClasses) / sizeof(kSizeClasses[0]);
inline constexpr size_t kLargestSmallBlock = 1936;

static_assert(kSizeClassCount < 256);
static_assert([] {
  for (const SizeClassRecord& record : kSizeClasses) {
    if (record.reciprocal == 0 || record.blocksPerPage == 0 || record.blockSize % 16 != 0) return false;
  }
  return true;
}(), "every size class needs an exact 16-bit reciprocal");
static_assert(kSizeClasses[kSizeClassCount - 1].blockSize == kLargestSmallBlock);
static_assert(kSizeClasses[kSizeClassCount - 1].blocksPerPage >= 2);

namespace size_class_detail {
// Class index by size in 16-byte units, rounded up.
struct ClassByUnits {
  uint8_t index[kLargestSmallBlock / 16 + 1];
};
constexpr ClassByUnits makeClassByUnits() {
  ClassByUnits table{};
  size_t classIndex = 0;
  for (size_t units = 0; units <= kLargestSmallBlock / 16; ++units) {
    while (kSizeClasses[classIndex].blockSize < units * 16) ++classIndex;
    table.index[units] = static_cast<uint8_t>(classIndex);
  }
  return table;
}
inline constexpr ClassByUnits kClassByUnits = makeClassByUnits();
}  // namespace size_class_detail

// Index of the smallest class that holds size bytes (size <= kLargestSmallBlock).
inline size_t sizeClassIndexFor(size_t size) { return size_class_detail::kClassByUnits.index[(size + 15) >> 4]; }

// ---------------------------------------------------------------------------
// Layout queries
// ---------------------------------------------------------------------------
inline CollectedPageHeader* smallPageOf(const void* address) {
  return reinterpret_cast<CollectedPageHeader*>(reinterpret_cast<uintptr_t>(address) & ~kPageOffsetMask);
}

inline LargeObjectHeader* largeHeaderOf(const void* objectStart) {
  return reinterpret_cast<LargeObjectHeader*>(reinterpret_cast<uintptr_t>(objectStart) - kLargeObjectOffset);
}

inline uint32_t smallBlockIndex(const CollectedPageHeader* page, uintptr_t address) {
  uint32_t offset = static_cast<uint32_t>(address - page->firstBlock);
  return (offset * page->sizeClass->reciprocal) >> page->sizeClass->shift;
}

inline uint8_t smallBlockState(const CollectedPageHeader* page, uint32_t index) {
  return (page->markArray[index >> 1] >> ((index & 1) * 4)) & kBlockStateMask;
}

inline void setSmallBlockState(CollectedPageHeader* page, uint32_t index, uint8_t state) {
  uint8_t& byte = page->markArray[index >> 1];
  unsigned shift = (index & 1) * 4;
  byte = static_cast<uint8_t>((byte & ~(kBlockStateMask << shift)) | (state << shift));
}

// ---------------------------------------------------------------------------
// Free-block poisoning
//
// Collected pages come from the arena, which the address sanitizer sees as
// one mapped range. Under the sanitizer the collector poisons every free
// block except its first word (the free-list link), so a use of a freed
// object is reported.
// ---------------------------------------------------------------------------
namespace collected_page_detail {
inline void poisonFreeBlock(void* block, size_t byteCount) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), byteCount - sizeof(void*));
#else
  (void)block;
  (void)byteCount;
#endif
}

inline void unpoison(void* memory, size_t byteCount) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(memory, byteCount);
#else
  (void)memory;
  (void)byteCount;
#endif
}
}  // namespace collected_page_detail
