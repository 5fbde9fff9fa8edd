// ClipScriptObjectLink: a timeline clip's counted hold on its script face.
#pragma once

class ClipScriptObject;
class MovieInstance;

// The clip keeps its script face alive with one counted reference (held
// from outside collected memory, so the face is a root while the clip
// lives). The two sides know each other: when the clip goes, the link's
// destructor detaches the face from the clip and gives up the reference;
// when the face is finalised first (its collector going away with the
// player), the face clears the link, which then holds nothing.
class ClipScriptObjectLink {
 public:
  ClipScriptObjectLink() = default;
  ~ClipScriptObjectLink() { reset(); }
  ClipScriptObjectLink(const ClipScriptObjectLink&) = delete;
  ClipScriptObjectLink& operator=(const ClipScriptObjectLink&) = delete;

  ClipScriptObject* get() const { return m_object; }
  // Holds object (with a reference); a face held before is reset first.
  void hold(ClipScriptObject* object);
  // Detaches the held face from its clip and releases it.
  void reset();
  // The face is being finalised: forget it without touching it further.
  void forget() { m_object = nullptr; }

 private:
  ClipScriptObject* m_object = nullptr;  //!< counted; null when none
};
