// The list of visible fills after one fill went in or out of an active list whose stack is known: found from that stack and the fill alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/FillNode.h"
#include "render/FillStackStore.h"

namespace coverage_run {

// Lists of movies up to version 7 keep 12 entries, later ones 24.
inline constexpr int32_t kShortListEntries = 12;
inline constexpr int32_t kLastShortListVersion = 7;
inline int32_t listCapacity(int32_t movieVersion) {
  return movieVersion <= kLastShortListVersion ? kShortListEntries : kCoverageListEntries;
}

// The flag bytes of a stack gathered in one word, in their order:
// nonSolid, translucent, needsBackground, overflowed.
inline constexpr uint32_t kNonSolid = 1, kTranslucent = 1u << 8, kNeedsBackground = 1u << 16, kOverflowed = 1u << 24;
static_assert(offsetof(FillStack, translucent) == offsetof(FillStack, nonSolid) + 1 &&
                  offsetof(FillStack, needsBackground) == offsetof(FillStack, nonSolid) + 2 &&
                  offsetof(FillStack, overflowed) == offsetof(FillStack, nonSolid) + 3,
              "the flag bytes of a stack lie together");

// The flags of one visible fill that is not the opaque last one of its list.
inline uint32_t translucentFillFlags(const FillNode& fill) {
  return (fill.kind != static_cast<uint8_t>(FillKind::kSolid) ? kNonSolid : 0) | kTranslucent |
         (fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage) || fill.layerStack != nullptr ? kNeedsBackground
                                                                                                     : 0);
}

// The flags a list of visible fills takes, as collecting sets them: every
// fill but an opaque last one is translucent.
inline uint32_t flagsOfList(FillNode* const* fills, int32_t count) {
  uint32_t flags = 0;
  for (int32_t i = 0; i < count; ++i) {
    const FillNode& fill = *fills[i];
    if (fill.blendMode == 0) return flags | (fill.kind != static_cast<uint8_t>(FillKind::kSolid) ? kNonSolid : 0);
    flags |= translucentFillFlags(fill);
  }
  return flags;
}

// What collectVisibleFills gives after one fill went in or out of an active
// list whose complete stack is `from`: `from`'s entries with the fill taken
// out at `place`, or put in there, and the flags and hash of that list.
struct FollowedList {
  const FillStack* from;
  FillNode* fill;
  int32_t place;
  int32_t length;
  uint32_t hash;
  uint32_t flags;  // the flag bytes nonSolid..overflowed as one word
  uint8_t complete;
  bool wentIn;
};

// The list after `toggled` went in or out of the active list (which
// `activeFills` now heads) whose complete stack is `from`. False where it
// does not follow from them alone: a mask or masked fill, a fill below an
// opaque one, a list that would not hold it (unless keepRoom is off,
// which only a test of that guard does); such a list is collected.
inline bool followList(FollowedList& out, const FillStack& from, FillNode& toggled, const FillNode* activeFills,
                       int32_t movieVersion, bool keepRoom) {
  // A mask, or a fill a mask hides, may change what else is hidden.
  if (toggled.maskChain != nullptr || toggled.kind == static_cast<uint8_t>(FillKind::kMask)) return false;
  const int32_t count = from.count;
  FillNode* const* const fills = from.fills;
  FillNode* const before = toggled.activePrev;
  out.from = &from;
  out.fill = &toggled;
  out.complete = 1;
  out.hash = from.hash ^ FillStackStore::fillHash(&toggled);
  int32_t place = 0;
  if (before != nullptr || activeFills == &toggled) {
    // The fill went in, after the fill before it in the active list or
    // first; a list that would not hold it is collected.
    if (keepRoom && count >= listCapacity(movieVersion)) return false;
    if (before != nullptr) {
      while (place < count && fills[place] != before) ++place;
      if (place == count) return false;
      ++place;
    }
    // Below an opaque fill it is hidden.
    if (place == count && count > 0 && fills[count - 1]->blendMode == 0) return false;
    out.wentIn = true;
    out.place = place;
    if (toggled.blendMode != 0) {
      out.length = count + 1;
      uint32_t flags;
      std::memcpy(&flags, &from.nonSolid, sizeof flags);
      out.flags = flags | translucentFillFlags(toggled);
      return true;
    }
    // An opaque fill hides the fills below it: the list ends with it.
    out.length = place + 1;
    out.complete = place == count ? 1 : 0;
    FillNode* const added = &toggled;
    out.flags = flagsOfList(fills, place) | flagsOfList(&added, 1);
    uint32_t hash = FillStackStore::fillHash(&toggled);
    for (int32_t i = 0; i < place; ++i) hash ^= FillStackStore::fillHash(fills[i]);
    out.hash = hash;
    return true;
  }
  // The fill went out: the others stay as they were, the list complete.
  while (place < count && fills[place] != &toggled) ++place;
  if (place == count || count == 1) return false;
  out.wentIn = false;
  out.place = place;
  out.length = count - 1;
  // The fills other than the last are translucent; a kind flag may go with
  // the fill that carried it.
  if (from.nonSolid != 0 || from.needsBackground != 0)
    out.flags = flagsOfList(fills, place) | flagsOfList(fills + place + 1, count - 1 - place);
  else
    out.flags = count > 2 || fills[place == 0 ? 1 : 0]->blendMode != 0 ? kTranslucent : 0;
  return true;
}

// Whether a stored stack holds the list as collecting would have stored it.
inline bool holdsList(const FillStack& stack, const FollowedList& list) {
  uint32_t flags;
  std::memcpy(&flags, &stack.nonSolid, sizeof flags);
  if (stack.hash != list.hash || stack.count != list.length || flags != list.flags || stack.complete != list.complete)
    return false;
  FillNode* const* const fills = list.from->fills;
  const int32_t place = list.place;
  if (!sameFills(stack.fills, fills, place)) return false;
  if (!list.wentIn) return sameFills(stack.fills + place, fills + place + 1, list.length - place);
  return stack.fills[place] == list.fill && sameFills(stack.fills + place + 1, fills + place, list.length - place - 1);
}

// The list written into a candidate stack, as collecting writes it.
inline void writeList(FillStack& out, const FollowedList& list) {
  FillNode* const* const fills = list.from->fills;
  const int32_t place = list.place;
  const int32_t length = list.length;
  for (int32_t i = 0; i < place; ++i) out.fills[i] = fills[i];
  if (!list.wentIn) {
    for (int32_t i = place; i < length; ++i) out.fills[i] = fills[i + 1];
  } else {
    out.fills[place] = list.fill;
    for (int32_t i = place + 1; i < length; ++i) out.fills[i] = fills[i - 1];
  }
  out.count = static_cast<uint8_t>(length);
  std::memcpy(&out.nonSolid, &list.flags, sizeof list.flags);
  out.complete = list.complete;
  out.hash = list.hash;
}

}  // namespace coverage_run
