// TimelineOpcodeHost: what the timeline opcodes (frames, play and stop,
// quality, sounds, labels, the set-target override and frame calls) ask of
// the layer that owns clips, with the path lookups every clip opcode shares.
// The player answers it.
#pragma once

#include <cstdint>

class MovieInstance;

class TimelineOpcodeHost {
 public:
  // ---- Paths, shared by the clip opcodes ----
  // The clip a target path names from clip (null: the root movie), kept
  // only when the running code may reach it at the access level; null
  // when it names none.
  virtual MovieInstance* resolveTargetChecked(MovieInstance* clip, const char* path, int level) = 0;
  // A frame given as a number from 1 or a label, after an optional path
  // and separator: the clip and its 0-based frame into *frame; null (and
  // -1) when the clip, its access or the frame is missing.
  virtual MovieInstance* resolveFrameSpec(const char* text, MovieInstance* base, int32_t* frame) = 0;

 protected:
  ~TimelineOpcodeHost() = default;
};
