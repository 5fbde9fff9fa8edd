// StreamRequest: the texts, the body and the references of a queued URL request.
#include "movie/host/StreamRequest.h"

#include "movie/script/ClipReference.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/CText.h"

// Manages the memory behind one queued request: its texts and body are blocks freed on replacement
// or deletion, while script objects are held through collector references. The set functions copy
// a text, then hand the copy to the take functions, which keep the pointer itself.
StreamRequest* StreamRequest::create(Collector& collector) { return new (collector) StreamRequest(); }

StreamRequest::~StreamRequest() {
  freeMemory(m_url);
  freeMemory(m_target);
  freeMemory(m_postData);
  m_targetObject.assign(nullptr);
  m_listener.assign(nullptr);
  m_requester = nullptr;
}

bool StreamRequest::setUrl(const char* url) {
  // Copying before the old block is freed keeps the old URL on failure and lets url() itself be
  // passed in.
  char* copy = duplicateText(url != nullptr ? url : "");
  if (copy == nullptr) return false;
  takeUrl(copy);
  return true;
}

bool StreamRequest::setTarget(const char* target) {
  char* copy = duplicateText(target != nullptr ? target : "");
  if (copy == nullptr) return false;
  takeTarget(copy);
  return true;
}

void StreamRequest::takeUrl(char* url) {
  freeMemory(m_url);
  m_url = url;
}

void StreamRequest::takeTarget(char* target) {
  freeMemory(m_target);
  m_target = target;
}

void StreamRequest::takePostData(uint8_t* data, int32_t length) {
  freeMemory(m_postData);
  m_postData = data;
  // A null block forces the length to 0, so the two fields always agree.
  m_postLength = data != nullptr ? length : 0;
}

void StreamRequest::setTargetObject(ScriptObject* object) { m_targetObject.assign(object); }

void StreamRequest::setListener(ScriptObject* listener) { m_listener.assign(listener); }

void StreamRequest::clearListener() { m_listener.assign(nullptr); }
