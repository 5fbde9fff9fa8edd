// ButtonStates: the state a button node shows, kept in its flag word, and
// the record bits each state shows.
#pragma once

#include <cstdint>

#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayNode.h"

namespace button_states {

inline constexpr int32_t kShift = 13;
// The highest state a node can be asked to show (StageView::ButtonState).
inline constexpr uint32_t kHighest = 4;

inline uint32_t shownState(const DisplayNode& node) {
  return (node.flags & DisplayNodeFlag::kButtonStateBits) >> kShift;
}

inline void setShownState(DisplayNode& node, uint32_t state) {
  node.flags = (node.flags & ~DisplayNodeFlag::kButtonStateBits) |
               ((state << kShift) & DisplayNodeFlag::kButtonStateBits);
}

// The record bits a state shows. State 0 is a node not yet showing
// anything (a placement applies its first state from there). Pressed
// outside shows the over records: the press is still armed, since coming
// back over the button resumes it, and a sprite acting as a button shows
// its over frame for the same event.
inline uint8_t recordBits(uint32_t state) {
  static constexpr uint8_t kBits[kHighest + 1] = {
      0,
      ButtonRecordBit::kUp,
      ButtonRecordBit::kOver,
      ButtonRecordBit::kDown,
      ButtonRecordBit::kOver,
  };
  return state <= kHighest ? kBits[state] : 0;
}

}  // namespace button_states
