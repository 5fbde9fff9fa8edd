// TimelineOpcodeHost: what the timeline opcodes (frames, play and stop,
// quality, sounds, labels, the set-target override and frame calls) ask of
// the layer that owns clips, with the path lookups every clip opcode shares.
// The player answers it.
#pragma once

#include <cstdint>

class ActionQueue;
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

  // ---- Timeline opcodes ----
  // A clip's current frame, 0-based.
  virtual int32_t clipCurrentFrame(const MovieInstance& clip) const = 0;
  // The clip stops at a 0-based frame (a negative frame means the first).
  virtual void gotoClipFrame(MovieInstance& clip, int32_t frame) = 0;
  // The clip plays on; from its first frame when it stands at its last
  // and does not loop.
  virtual void playClip(MovieInstance& clip) = 0;
  // The clip stops where it is, with its streaming sound.
  virtual void stopClip(MovieInstance& clip) = 0;
  // The 0-based frame of the clip's first label equal to label; -1 when
  // it has none.
  virtual int32_t findClipFrameLabel(MovieInstance& clip, const char* label) = 0;
  // Low quality after high, else high; automatic quality ends and the
  // view is laid out and painted again.
  virtual void toggleQuality() = 0;
  // Every sound of the host's sound output stops.
  virtual void stopAllSounds() = 0;
  // The clip a set-target path from the stack names from clip, at access
  // level 1: root locks are ignored during the lookup unless the movie at
  // clip's root, or the movie that root is shown in, is of version 8 or
  // later. Null when it names none.
  virtual MovieInstance* resolveTargetPastRootLock(MovieInstance* clip, const char* path) = 0;
  // What queueFrameActions found of the frame.
  enum class FrameActions : uint8_t {
    kRead,       //!< the frame's action tags are queued (there may be none)
    kNotLoaded,  //!< the loaded bytes end before the frame does: nothing queued
    kMalformed,  //!< a tag header is malformed: the player's abort flag is set, nothing queued
  };
  // Appends to queue one record for each action tag of the clip's 0-based
  // frame, read from its timeline's first tag within the bytes loaded,
  // with the clip as target.
  [[nodiscard]] virtual FrameActions queueFrameActions(MovieInstance& clip, int32_t frame, ActionQueue& queue) = 0;

 protected:
  ~TimelineOpcodeHost() = default;
};
