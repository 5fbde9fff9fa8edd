// The coverage run: the fills visible over one x interval of a pixel row, recorded sub-row by sub-row, and the painted intervals of the sub-rows it is made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/FillStackStore.h"

struct FillNode;
class Rasterizer;

inline constexpr int kCoverageSubRows = 4;

// The recorded lists of a run, one stored stack a sub-row: lists[s][i] is
// entry i of sub-row s. Only the sub-rows the run counts are set.
struct CoverageLists {
  FillStack* stacks[kCoverageSubRows] = {};
  FillNode** operator[](int32_t subRow) const { return stacks[subRow]->fills; }
};

// One x interval of a pixel row at anti-aliasing factor 2 or 4 over which
// every sub-row shows one list: 64 bytes, the stacks it records being
// shared with the other runs of the row.
struct CoverageRun {
  int32_t x0 = 0;  // sub-pixels, half-open
  int32_t x1 = 0;
  // The sum of the colours its sub-rows' intervals keep (the lists
  // composed alone), made as the run is, so that a run of solid lists is
  // resolved without reading its stacks; meaningful only where every list
  // is solid and needs no background.
  CoverageSum keptSum;
  uint8_t subRows = 0;          // sub-rows recorded, 0..4
  uint8_t nonSolid = 0;         // some recorded fill is not of kind 0
  uint8_t listsDiffer = 0;      // a recorded list differs from the first
  uint8_t translucent = 0;      // some recorded list holds a fill that is not opaque
  uint8_t needsBackground = 0;  // a non-opaque glyph fill or a fill with a layer stack
  uint8_t counts[kCoverageSubRows] = {};
  CoverageLists lists;          // top-most first
};

// The flags of a stack as an interval keeps them.
enum CoverageIntervalFlag : uint8_t {
  kIntervalNonSolid = 1,
  kIntervalTranslucent = 2,
  kIntervalNeedsBackground = 4,
  kIntervalOverflowed = 8,
  kIntervalShows = 16,  // the interval has a stack
};

// One painted interval of one sub-row: sub-pixels x0..x1, half-open and
// inside the clip, and the stored stack of its visible fills (null when
// none is visible: the interval still ends the runs of the other sub-rows).
// The stack's hash, count and flags are copied here, so that making the
// runs of a row reads no stack, and for a stack of solid fills that needs
// no background, its colour composed alone.
struct CoverageInterval {
  int32_t x0;
  int32_t x1;
  FillStack* stack;
  uint32_t hash;
  uint8_t count;
  uint8_t flags;  // CoverageIntervalFlag bits
  CoverageSum colour;
};

// The stack's four flag bytes, each 0 or 1 and in the order of the
// interval's flag bits, read as one word: the product gathers byte k into
// bit 24 + k, no two of its partial products sharing a bit.
static_assert(offsetof(FillStack, translucent) == offsetof(FillStack, nonSolid) + 1 &&
                  offsetof(FillStack, needsBackground) == offsetof(FillStack, nonSolid) + 2 &&
                  offsetof(FillStack, overflowed) == offsetof(FillStack, nonSolid) + 3,
              "the flag bytes of a stack lie together in the order of the interval's flag bits");
static_assert(kIntervalNonSolid == 1 && kIntervalTranslucent == 2 && kIntervalNeedsBackground == 4 &&
                  kIntervalOverflowed == 8,
              "the interval's flag bits follow the stack's flag bytes");
inline uint8_t intervalFlagsOf(const FillStack& stack) {
  uint32_t bytes;
  std::memcpy(&bytes, &stack.nonSolid, sizeof bytes);
  return static_cast<uint8_t>(((bytes * 0x01020408u) >> 24) & 0x0F);
}

inline CoverageInterval makeInterval(int32_t x0, int32_t x1, FillStack* stack) {
  if (stack == nullptr) return CoverageInterval{x0, x1, nullptr, 0, 0, 0, {}};
  return CoverageInterval{x0, x1, stack, stack->hash, stack->count,
                          static_cast<uint8_t>(intervalFlagsOf(*stack) | kIntervalShows), {}};
}

// Whole pixels p0..p1-1 of a pixel row over which every sub-row seen so
// far shows a list alike with `stack`, sub-row 0's.
struct CoverageWholeSpan {
  int32_t p0;
  int32_t p1;
  FillStack* stack;
};

// The intervals the sub-rows of the current pixel row painted, each
// sub-row's in x order in its own part of one block. The runs of the row
// are the pieces between the ends of all of them, made when the row is
// resolved.
struct CoverageIntervals {
  // kCoverageSubRows parts of `capacity` entries and one more, where the
  // resolution puts an end marker.
  CoverageInterval* block = nullptr;
  int32_t capacity = 0;
  int32_t counts[kCoverageSubRows] = {};
  int32_t subRow = 0;                 // the part being recorded
  // The form of the colours each sub-row's intervals keep.
  ComposeForm colourForms[kCoverageSubRows] = {};
  // Intervals of the pixel row whose stack holds a fill that is not solid
  // or needs the background.
  int32_t complexIntervals = 0;
  // For rows of solid fills (null until a row needs them): a colour change
  // for each sub-column of `columnCapacity` pixels (the clip's and one
  // more, kCoverageSubRows entries a pixel), clear between rows; and room
  // for `spanCapacity` whole pixel spans (those alike on every sub-row).
  CoverageSum* columns = nullptr;
  int32_t columnCapacity = 0;
  CoverageWholeSpan* spans = nullptr;
  int32_t spanCapacity = 0;
  // A guard of a fast path of the recording or the resolution that a test
  // turns off to show the fault it prevents; the rasterizer leaves every
  // guard on.
  enum class DisabledGuard : uint8_t {
    kNone,
    kRoomInThePart,    // the recording without a call writes into a full part
    kKeptValidColour,  // it takes the colour a stack keeps for the form whether or not it was composed and is valid
    kPlainOverLists,   // the scalar resolution composes lists of any fills in place by the plain over rule
    kPremultipliedTargetsOnly,  // the pixel sums resolve rows of a target that keeps no alpha
    kUnchangedPixelsOnly,       // the vector pass lays the running colour on pixels whatever their changes
    kRoomInTheFollowedList,     // a stack built from the one before takes a fill more than a list holds
    kSingleFillSpansOnly,       // the pass takes whole pixels under any list alike on every sub-row, not only one translucent fill
  };
  DisabledGuard disabledGuard = DisabledGuard::kNone;
  // What the recording without a call may take, set as each sub-row starts
  // and as the storage changes: the entries of the current part, and the
  // bit of the stacks' composedForms that says their colour in its form is
  // kept and valid (1 more entry and 0 with the guards off).
  CoverageInterval* fastPart = nullptr;  // the current part
  int32_t fastRoom = 0;
  uint8_t fastColourBit = 0;
  CoverageInterval* part(int32_t index) const { return block + static_cast<ptrdiff_t>(index) * (capacity + 1); }
};

namespace coverage_run {
// The visible fills of an active list (top-most first) as a candidate
// stack, its hash set: lists hold 12 entries for movies up to version 7 and
// 24 from version 8, the last slot taking the fill nearest the bottom.
void collectVisibleFills(FillStack& out, FillNode* activeFills, int32_t movieVersion);
// Records a stored stack as the list of the run's next sub-row; a run that
// holds all its sub-rows, or an empty or missing stack, records nothing.
inline void recordStack(CoverageRun& run, FillStack* stack) {
  const int32_t subRow = run.subRows;
  if (subRow >= kCoverageSubRows || stack == nullptr || stack->count == 0) return;
  run.lists.stacks[subRow] = stack;
  run.counts[subRow] = stack->count;
  run.nonSolid |= stack->nonSolid;
  run.translucent |= stack->translucent;
  run.needsBackground |= stack->needsBackground;
  // An overflowed list wrote fills into its last slot that the first list
  // does not hold there, so it always differs. Other lists differ when their
  // entries do; stored stacks of equal entries are mostly one record.
  if (subRow > 0) {
    const FillStack* first = run.lists.stacks[0];
    const bool differs = stack->overflowed != 0 ||
                         (stack != first && (stack->hash != first->hash || stack->count != first->count ||
                                             !sameFills(stack->fills, first->fills, stack->count)));
    if (differs) run.listsDiffer = 1;
  }
  run.subRows = static_cast<uint8_t>(subRow + 1);
}
// Records the visible fills of the active list as the list of the run's
// next sub-row, the list kept in the stack store of the rasterizer the
// fills draw for (the recording of one run outside the scanline loop).
void appendVisibleFills(CoverageRun& run, FillNode* activeFills, int32_t movieVersion);
// The sum over the recorded sub-rows of the composed colour of pixel px of
// the rasterizer's current row (the scalar and the SSE2 forms).
CoverageSum colourSum(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
CoverageSum colourSumScalar(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
CoverageSum colourSumVector(Rasterizer& rasterizer, CoverageRun& run, int32_t px);
// colourSumScalar of a run whose fills are all solid and need no
// background, the same at every pixel: the sum of each recorded list
// composed alone.
CoverageSum uniformSumScalar(CoverageRun& run);
// How the list's fills compose onto a span: kSpanRulePlainOver when every
// one is solid and composes by the plain over rule of its colour (blend
// mode 0 or 1, no layers), else kSpanRuleOther.
uint8_t spanRuleOf(const FillStack& list);
// The colour is a valid premultiplied colour: no channel above its alpha.
inline bool isValidColour(const CoverageSum& colour) {
  const uint32_t alpha = colour.high >> 16;
  return (colour.low & 0xFFFF) <= alpha && (colour.low >> 16) <= alpha && (colour.high & 0xFFFF) <= alpha;
}
// A stack's composedForms holds, beside the bit of each form whose colour
// is kept, the same bit this far up when that colour is valid
// (isValidColour), so that recording an interval need not test it again.
inline constexpr int32_t kComposedValidShift = 2;
inline uint8_t composedBits(ComposeForm form, const CoverageSum& colour) {
  const uint8_t kept = static_cast<uint8_t>(1u << static_cast<int32_t>(form));
  return static_cast<uint8_t>(kept | (isValidColour(colour) ? kept << kComposedValidShift : 0));
}
// A stack of solid fills composed alone, bottom entry first, kept with the
// stack (the scalar and the SSE2 forms).
const CoverageSum& composedSolidScalar(FillStack& stack);
const CoverageSum& composedSolidVector(FillStack& stack);
inline const CoverageSum& composedSolid(FillStack& stack, ComposeForm form) {
  const int32_t index = static_cast<int32_t>(form);
  if ((stack.composedForms & (1u << index)) != 0) return stack.composed[index];
  return form == ComposeForm::kVector ? composedSolidVector(stack) : composedSolidScalar(stack);
}
// composedSolid, and whether that colour is valid.
inline const CoverageSum& composedSolid(FillStack& stack, ComposeForm form, bool& valid) {
  const CoverageSum& colour = composedSolid(stack, form);
  valid = (stack.composedForms & (1u << (static_cast<int32_t>(form) + kComposedValidShift))) != 0;
  return colour;
}
}  // namespace coverage_run
