// StreamRequest: one URL request that script or the host queued for the
// player to fetch, post, print or load into a target.
#pragma once

#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRef.h"

class ClipReference;
class Collector;
class ScriptObject;
class SecurityContext;

// A collected record, so that what it names of the script world (the
// requesting clip, the object that receives the result, the listener)
// stays reachable while it waits; its texts are its own allocMemory
// blocks. Its queue (StreamRequestQueue) keeps it reachable and deletes it
// once it is handled.
class StreamRequest final : public GcObject {
 public:
  // The kind bits of flags.
  static constexpr uint32_t kMethodMask = 0x03;      //!< 0 no variables, 1 in the URL, 2 as a post body
  static constexpr uint32_t kDataFetch = 0x20;       //!< never opened in a browser window
  static constexpr uint32_t kLoadIntoTarget = 0x40;  //!< the target text names a clip or level to load into
  static constexpr uint32_t kLoadVariables = 0x80;   //!< the response is decoded into the target
  // Data loads of the built-in data objects and of media streams: a newer
  // one for the same object takes the place of the one queued before.
  static constexpr uint32_t kDataObjectLoad = 0x800;
  static constexpr uint32_t kDataObjectLoadComplete = 0x1000;
  static constexpr uint32_t kMediaStreamLoad = 0x4000;

  // An empty request of the collector; null when memory fails.
  [[nodiscard]] static StreamRequest* create(Collector& collector);
  // Frees the texts and the body, drops the counted references.
  ~StreamRequest() override;

  // The URL as requested ("" when none) and the target text: empty, a
  // level name, a clip path or a window name.
  const char* url() const { return m_url != nullptr ? m_url : ""; }
  const char* target() const { return m_target != nullptr ? m_target : ""; }
  // Copies of the texts; false (the old text kept) when memory fails.
  [[nodiscard]] bool setUrl(const char* url);
  [[nodiscard]] bool setTarget(const char* target);
  // Takes an allocMemory text.
  void takeUrl(char* url);
  void takeTarget(char* target);
  bool hasTarget() const { return m_target != nullptr && m_target[0] != 0; }

  // The body to post, or null, and its length in bytes.
  const uint8_t* postData() const { return m_postData; }
  int32_t postLength() const { return m_postLength; }
  // Takes an allocMemory block of length bytes (null: no body); the old one is freed.
  void takePostData(uint8_t* data, int32_t length);

  uint32_t flags() const { return m_flags; }
  void setFlags(uint32_t flags) { m_flags = flags; }

  // The object that receives the result (a data object, a clip loader's
  // object), counted; null when the target text names it.
  ScriptObject* targetObject() const { return m_targetObject.get(); }
  void setTargetObject(ScriptObject* object);
  // The clip on whose behalf the request was made.
  ClipReference* requester() const { return m_requester.get(); }
  void setRequester(ClipReference* requester) { m_requester = requester; }
  // The object told when the load fails, counted; null: none. A listener
  // hears at most once: clearListener drops it.
  ScriptObject* listener() const { return m_listener.get(); }
  void setListener(ScriptObject* listener);
  void clearListener();
  // The security context of the code that asked; not owned.
  SecurityContext* context() const { return m_context; }
  void setContext(SecurityContext* context) { m_context = context; }

 private:
  friend class StreamRequestQueue;
  StreamRequest() = default;

  GcField<StreamRequest> m_next;  //!< the queue's link
  char* m_url = nullptr;          //!< allocMemory, owned
  char* m_target = nullptr;       //!< allocMemory, owned
  uint8_t* m_postData = nullptr;  //!< allocMemory, owned
  int32_t m_postLength = 0;       //!< bytes of m_postData
  uint32_t m_flags = 0;
  GcRef<ScriptObject> m_targetObject;
  GcField<ClipReference> m_requester;
  GcRef<ScriptObject> m_listener;
  SecurityContext* m_context = nullptr;  //!< not owned; the security registry's
};
