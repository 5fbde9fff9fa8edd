// ClipScriptObject: the script face of a timeline clip.
#pragma once

#include <cstdint>

#include "runtime/objects/ScriptObject.h"

class MovieInstance;
class MovieOwner;

// The object through which scripts see a timeline clip (a MovieInstance).
// The clip holds the face (ClipScriptObjectLink); the face names its clip
// without owning it. Script values name the face through its clip
// reference (tag 3, ScriptValue::setClipReference), which outlives it.
class ClipScriptObject : public ScriptObject {
 public:
  // Room for this many slots to start with.
  static constexpr uint32_t kInitialCapacity = 4;

  // A face for clip in the player's collector, with the player's current
  // security contexts; null when the collector has no room.
  [[nodiscard]] static ClipScriptObject* create(MovieOwner& player, MovieInstance& clip);
  // Clears the clip's link back to this face before finalising.
  ~ClipScriptObject() override;

  // The clip goes away: the face no longer names it.
  void detachClip() { m_clip = nullptr; }

  // The clip's handler mask: nothing below movie version 6; the events a
  // clip of its definition kind cannot receive are left out.
  uint32_t computeEventHandlerMask() override;

 private:
  explicit ClipScriptObject(MovieInstance& clip) : ScriptObject(kInitialCapacity), m_clip(&clip) {
    setFaceKind(FaceKind::kClipFace);
  }
  MovieInstance* clipOfFace() const override { return m_clip; }
  // The face's clip was removed during a callback: its reference no longer resolves.
  bool clipVanished() const override;

  MovieInstance* m_clip;  //!< not owned; null once the clip has gone
};

// Which clip-event bits a clip of the definition kind can receive.
uint32_t clipEventMaskForKind(uint8_t definitionKind, uint32_t mask);
