// ClipSoundCompletion: making the notice and rooting its clip reference.
#include "player/ClipSoundCompletion.h"

#include "movie/script/ClipReference.h"

ClipSoundCompletion* ClipSoundCompletion::create(ScriptObject& target) {
  ClipReference* reference = ClipReference::create(target);
  if (reference == nullptr) return nullptr;
  // Until the notice roots it, the reference lives only in this frame; no
  // collection runs between the two.
  return new ClipSoundCompletion(reference);
}

ClipSoundCompletion::ClipSoundCompletion(ClipReference* reference) : m_reference(reference) {
  m_root.setRange(&m_reference, sizeof m_reference);
}
