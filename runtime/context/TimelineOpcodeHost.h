// TimelineOpcodeHost: what the timeline opcodes (frames, play and stop, quality, sounds, labels, the set-target override and frame calls) ask of the layer that owns clips. The player answers it.
#pragma once

#include <cstdint>

class MovieInstance;

class TimelineOpcodeHost {
 public:
 protected:
  ~TimelineOpcodeHost() = default;
};
