// Player: the URL requests that scripts and the host queued, run once a
// tick: method calls on the requesting clip, target and URL resolution, the
// hand-over to the load dispatcher and the notices of a refused load.
#include <cstring>

#include "movie/host/StreamRequest.h"
#include "movie/script/ClipReference.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "net/Url.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/CText.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// The longest method name a method-call URL may give; a longer one names
// no method.
constexpr size_t kMaxMethodName = 255;

bool isDataLoader(const ScriptObject& object) {
  return object.kind() == ObjectKind::kDocument || object.kind() == ObjectKind::kVariablesLoader;
}

}  // namespace

void Player::setLoadDispatcher(UrlLoadDispatcher* dispatcher) {
  m_loadDispatcher = dispatcher != nullptr ? dispatcher : &m_offlineDispatcher;
}

bool Player::queueStreamRequest(StreamRequest* request) {
  if (request == nullptr) return false;
  const uint32_t kind = request->flags();
  const bool replaces = runningVersion() >= 8 || kind == StreamRequest::kDataObjectLoad ||
                        kind == StreamRequest::kDataObjectLoadComplete || kind == StreamRequest::kMediaStreamLoad;
  m_urlRequests.add(request, replaces ? SameTargetRule::kReplace : SameTargetRule::kAppend);
  return true;
}

void Player::runUrlRequests(bool discard) {
  // The request being handled leaves the queue first, so a run started
  // from inside it (by script that a method call runs) goes on with the
  // next one. The local root keeps it reachable meanwhile.
  StreamRequest* request = nullptr;
  GcRoot held;
  held.setRange(&request, sizeof(request));
  StreamRequest* const outer = m_urlRequests.current();
  // Only the requests queued before the run: a method that queues a call
  // of itself would otherwise hold the tick here for ever.
  for (int32_t left = m_urlRequests.count(); left > 0; --left) {
    request = m_urlRequests.takeFirst();
    if (request == nullptr) break;
    m_urlRequests.setCurrent(request);
    const RequestFate fate = discard ? RequestFate::kDelete : runUrlRequest(*request);
    m_urlRequests.setCurrent(outer);
    if (fate == RequestFate::kDelete) delete request;
    request = nullptr;
  }
}

Player::RequestFate Player::runUrlRequest(StreamRequest& request) {
  if (skipPrefixNoCase(request.url(), PlayerNames::kMethodCallPrefix) != nullptr) {
    callRequestedMethod(request);
    return RequestFate::kDelete;
  }
  if (!request.hasTarget() && request.targetObject() == nullptr) return RequestFate::kDelete;
  MovieInstance* target = requestTargetClip(request);
  Url url;
  // The player keeps no URL map, so the URL is taken as it was written.
  if (!url.setText(request.url())) return RequestFate::kDelete;
  switch (m_loadDispatcher->dispatch(*this, request, url, target)) {
    case UrlLoadDispatcher::Outcome::kHandedOver:
      return RequestFate::kHandedOver;
    case UrlLoadDispatcher::Outcome::kRefused:
      reportRefusedLoad(request);
      return RequestFate::kDelete;
    case UrlLoadDispatcher::Outcome::kDone:
      break;
  }
  return RequestFate::kDelete;
}

void Player::callRequestedMethod(StreamRequest& request) {
  const char* rest = skipPrefixNoCase(request.url(), PlayerNames::kMethodCallPrefix);
  const char* comma = std::strchr(rest, ',');
  const size_t nameLength = comma != nullptr ? static_cast<size_t>(comma - rest) : std::strlen(rest);
  if (nameLength == 0 || nameLength > kMaxMethodName) return;
  char name[kMaxMethodName + 1];
  std::memcpy(name, rest, nameLength);
  name[nameLength] = 0;
  ClipReference* reference = request.requester();
  ScriptObject* object = reference != nullptr ? reference->resolve(ReferenceAccess::kSkip) : nullptr;
  if (object == nullptr || interpreterState() == nullptr || scriptAborted()) return;
  SecurityScope scope(this, object->securityContext());
  InterpreterState& state = *interpreterState();
  const int32_t base = state.valueStack().top();
  int32_t count = 0;
  if (comma != nullptr) {
    if (!pushValue(ScriptStringRef::fromText(atoms(), comma + 1, runningVersion()).asStringValue())) return;
    count = 1;
  }
  if (callMethodByCString(*object, name, count)) ActionInterpreter::run(state, NestedRun::kAllowed);
  state.cutValueStack(base);
}

MovieInstance* Player::requestTargetClip(StreamRequest& request) {
  if (ScriptObject* object = request.targetObject()) return object->attachedClip();
  MovieInstance* clip = findClipByPath(nullptr, request.target());
  return clip != nullptr && mayReachRequestTarget(*clip) ? clip : nullptr;
}

bool Player::mayReachRequestTarget(MovieInstance& clip) {
  // A movie's own root may always be loaded into.
  if (clip.definingMovie() == &clip) return true;
  if (runningVersion() < 6 && clip.version() < 6) return true;
  return isSameDomainAsNode(clip.scriptObject(), kValueAccessLevel);
}

void Player::reportRefusedLoad(StreamRequest& request) {
  ScriptObject* object = request.targetObject();
  if (object != nullptr && isDataLoader(*object)) {
    const ScriptValue loaded = ScriptValue::undefined();
    callNotifyMethod(*object, PlayerNames::kDataLoadFinishedName, &loaded, 1);
  }
  ScriptObject* listener = request.listener();
  if (listener == nullptr) return;
  ClipReference* reference = request.requester();
  ScriptObject* face = reference != nullptr ? reference->resolve(ReferenceAccess::kSkip) : nullptr;
  ScriptValue arguments[3];
  arguments[0] = face != nullptr ? clipReferenceValue(*face) : ScriptValue::undefined();
  arguments[1] = ScriptStringRef::fromText(atoms(), PlayerNames::kLoadRefusedText, runningVersion()).asStringValue();
  arguments[2] = ScriptValue::smallInteger(0);
  callNotifyMethod(*listener, PlayerNames::kLoadFailedName, arguments, 3);
  request.clearListener();
}

void Player::callNotifyMethod(ScriptObject& object, const char* name, const ScriptValue* arguments, int32_t count) {
  if (interpreterState() == nullptr || scriptAborted()) return;
  SecurityScope scope(this, object.securityContext());
  InterpreterState& state = *interpreterState();
  const int32_t base = state.valueStack().top();
  // The call takes its first argument on top.
  for (int32_t index = count - 1; index >= 0; --index) {
    if (!pushValue(arguments[index])) {
      state.cutValueStack(base);
      return;
    }
  }
  if (callMethodByCString(object, name, count)) ActionInterpreter::run(state, NestedRun::kAllowed);
  state.cutValueStack(base);
}

UrlLoadDispatcher::Outcome OfflineLoadDispatcher::dispatch(Player& player, StreamRequest& request, const Url& url,
                                                           MovieInstance* target) {
  (void)target;
  if (player.handlePrintUrl(url.text(), request.target()) != 0) return Outcome::kDone;
  return Outcome::kRefused;
}

bool Player::queueHostUrlRequest(const char* url, const char* target, HostUrlWindow window) {
  if (url == nullptr || url[0] == '\0') return false;
  const char* where = window == HostUrlWindow::kNewWindow ? PlayerNames::kNewWindowTarget : target;
  char* urlCopy = duplicateText(url);
  char* targetCopy = duplicateText(where != nullptr ? where : "");
  StreamRequest* request = urlCopy != nullptr && targetCopy != nullptr ? StreamRequest::create(collector()) : nullptr;
  if (request == nullptr) {
    freeMemory(urlCopy);
    freeMemory(targetCopy);
    return false;
  }
  request->takeUrl(urlCopy);
  request->takeTarget(targetCopy);
  // The host asks for the root movie: its context stands for the request.
  const MovieInstance* root = rootMovie();
  request->setContext(root != nullptr ? root->securityContext() : nullptr);
  return queueStreamRequest(request);
}
