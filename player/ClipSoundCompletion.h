// ClipSoundCompletion: the notice of a finished sound that tells a clip
// (through its completion method) that the sound it started is done.
#pragma once

#include "runtime/memory/GcRoot.h"
#include "sound/SoundCompletion.h"

class ClipReference;
class ScriptObject;

// Holds a reference to the clip's script face, which the notice keeps
// alive (the face may go; the reference then finds the clip again by its
// path). The mixer may delete an unreaped notice on its own thread; only
// the root registration, which has a lock of its own, is undone then.
class ClipSoundCompletion final : public SoundCompletion {
 public:
  // A notice for target; null when memory fails.
  [[nodiscard]] static ClipSoundCompletion* create(ScriptObject& target);
  ~ClipSoundCompletion() override = default;

  ClipReference* reference() const { return m_reference; }

 private:
  explicit ClipSoundCompletion(ClipReference* reference);

  ClipReference* m_reference;  //!< collected; kept by m_root
  GcRoot m_root;
};
