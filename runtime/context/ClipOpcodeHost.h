// ClipOpcodeHost: what the clip opcodes (duplicating and removing clips, dragging) ask of the layer that owns clips. The player answers it.
#pragma once

#include <cstdint>

class MovieInstance;

class ClipOpcodeHost {
 public:
 protected:
  ~ClipOpcodeHost() = default;
};
