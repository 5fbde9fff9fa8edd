// MovieInstance: the end of a load: a movie stays as a timeline; a package,
// a stream to an object, a policy file, an object's data or variables for a
// clip or a level go to their target, and the loader then deletes itself.
#include <cstring>

#include "movie/display/StageView.h"
#include "movie/format/Inflater.h"
#include "movie/host/HostContext.h"
#include "movie/host/HostContextTexts.h"
#include "movie/host/MovieOwner.h"
#include "movie/script/ClipReference.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "movie/timeline/StreamedAudioMovie.h"
#include "net/UrlParts.h"
#include "net/UrlVariables.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Calls object's method by name with one argument, then runs the actions
// the call queued (unless an interpreter run is already under way, whose
// loop runs them).
void callWithOneArgument(MovieOwner& player, ScriptObject& object, const char* methodName, ScriptValue argument) {
  if (player.scriptAborted()) return;
  InterpreterState* state = player.ensureInterpreterState();
  if (state == nullptr) return;
  // The object and the argument stay reachable while the call may
  // collect: nothing but locals hold them.
  ScriptValue held[2];
  held[0].setObject(&object);
  held[1] = argument;
  GcRoot root;
  root.setRange(held, sizeof held);
  const int32_t base = state->valueStack().top();
  if (state->push(argument)) {
    CallRequest request;
    request.object = &object;
    request.name = player.intern(methodName);
    request.argumentCount = 1;
    ActionInterpreter::callAndRun(*state, request);
  }
  state->cutValueStack(base);
  root.unregister();
  if (player.interpreterDepth() == 0) ActionInterpreter::run(*state, NestedRun::kRefused);
}

// Hands decoded pairs to the host as variables of one timeline.
class LoadedVariables final : public UrlVariableSink {
 public:
  LoadedVariables(LoadHost& host, MovieInstance& timeline) : m_host(host), m_timeline(timeline) {}
  void setVariable(const char* name, const char* value) override { m_host.setTimelineVariable(m_timeline, name, value); }

 private:
  LoadHost& m_host;
  MovieInstance& m_timeline;
};

// The level a level name gives: the prefix, then decimal digits only;
// -1 for any other text.
int32_t levelOfName(const char* text) {
  const size_t prefix = ReservedNames::kLevelPrefix.size();
  if (std::strncmp(text, ReservedNames::kLevelPrefix.data(), prefix) != 0) return -1;
  const char* digits = text + prefix;
  if (*digits == 0) return -1;
  int64_t level = 0;
  for (const char* c = digits; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return -1;
    level = level * 10 + (*c - '0');
    if (level > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(level);
}

}  // namespace

MovieInstance::LoadEnd MovieInstance::finishLoad(bool success, int32_t version) {
  LoadHost* host = m_stage != nullptr ? &m_stage->runState().loadHost() : nullptr;
  const bool shuttingDown = host != nullptr && host->isShuttingDown();
  if (m_deferCompletion && success && !shuttingDown) {
    m_completionPending = true;
    return LoadEnd::kTimelineKept;
  }
  if (m_loadKind == kKindStreamingAudio) closeStreamedAudioMovie();
  delete m_inflater;
  m_inflater = nullptr;
  if (m_packageDownload != nullptr) {
    // A failed download leaves the package object nothing to install; a
    // completed one was handed its bytes as the stream completed.
    if (!success) {
      m_packageDownload->setReceivedCount(-1);
      m_packageDownload->setExpectedLength(-1);
      m_packageDownload->takeData(nullptr, 0);
    }
  } else if (loadsMovie()) {
    return finishMovieLoad(success);
  } else {
    if (m_streamToObject) {
      // The stream's end: a call without bytes.
      LoadTargetHooks* hooks = loadTargetHooks();
      if (hooks != nullptr && m_loadTarget.isObject()) hooks->receiveTargetData(*this, nullptr, 0);
    } else if (m_policyLoad) {
      finishPolicyLoad(success);
    } else if (m_loadTarget.isObject()) {
      finishObjectLoad(*static_cast<ScriptObject*>(m_loadTarget.countedObject()), success, version);
    } else if (success) {
      finishVariablesLoad(version);
    }
    freeTargetData();
  }
  // A stage's root movie is its stage's, and the levels behind it hang
  // from it: it stays, whatever its load brought.
  if (m_stage != nullptr && m_stage->rootMovie() == this) return LoadEnd::kTimelineKept;
  delete this;
  return LoadEnd::kLoaderDeleted;
}

MovieInstance::LoadEnd MovieInstance::resumeDeferredFinish(bool allowed) {
  m_deferCompletion = false;
  if (m_loadCompleted) return LoadEnd::kTimelineKept;
  const int32_t version = m_player != nullptr ? m_player->runningVersion() : this->version();
  if (!allowed) return finishLoad(false, version);
  if (!m_completionPending) return LoadEnd::kTimelineKept;
  m_completionPending = false;
  return finishLoad(true, version);
}

bool MovieInstance::setLoadListener(ScriptObject* listener) {
  if (listener == nullptr) {
    m_loadListener = nullptr;
    return true;
  }
  ClipReference* reference = ClipReference::create(*listener);
  if (reference == nullptr) return false;
  m_loadListener = reference;
  return true;
}

MovieInstance::LoadEnd MovieInstance::finishMovieLoad(bool success) {
  // An import source only supplies definitions: it reads them all now, so
  // that an import tag of its own is met (and waited for by its importers)
  // before anyone takes its exports. Its importers are told through their
  // pending imports.
  if (success && m_importSource) readImportSourceDefinitions();
  if (success && !m_importSource) sendClipEvent(kEventData);
  if (m_streamedAudio != nullptr) m_streamedAudio->clearStartTime();
  const bool shuttingDown = m_stage != nullptr && m_stage->runState().loadHost().isShuttingDown();
  if (m_loadListener != nullptr && m_player != nullptr && !shuttingDown) {
    // A listener whose clip went is found again by its path.
    if (ScriptObject* listener = m_loadListener->resolve(ReferenceAccess::kSkip)) {
      callWithOneArgument(*m_player, *listener, kLoadEndedMethodName, ScriptValue::boolean(success));
    }
  }
  // A failed movie keeps its timeline and sends no load event.
  if (!success) return LoadEnd::kTimelineKept;
  if (!m_loadEventFired && !hasFlag(TimelineFlag::kUnloaded) && m_displayNode != nullptr) {
    sendClipEvent(kEventLoad);
    m_loadEventFired = true;
  }
  m_loadCompleted = true;
  return LoadEnd::kTimelineKept;
}

void MovieInstance::finishPolicyLoad(bool success) {
  if (m_stage == nullptr) return;
  // A load that lost bytes to memory is a failure; a file that arrived
  // empty is still a file, with an empty text.
  const bool loaded = success && m_loadState == 0;
  const char* data = !loaded ? nullptr : m_data != nullptr ? reinterpret_cast<const char*>(m_data) : "";
  // A file that a redirect brought from elsewhere speaks for that place,
  // not for the one asked about: its record is told of a failure.
  const PolicyOutcome outcome = loaded && policyFileCameFromItsUrl() ? PolicyOutcome::kLoaded : PolicyOutcome::kFailed;
  m_stage->runState().loadHost().filePolicyFile(*this, outcome, data);
}

bool MovieInstance::policyFileCameFromItsUrl() const {
  if (isSameUrl(m_url.text(), m_requestedUrl.text())) return true;
  if (m_player == nullptr) return false;
  const HostSettings& settings = m_player->host().settings();
  for (const ByteString* prefix : {&settings.settingsAddress, &settings.builtInUrlPrefix}) {
    if (prefix->isSet() && isUrlUnder(m_url.text(), prefix->text())) return true;
  }
  return false;
}

void MovieInstance::finishObjectLoad(ScriptObject& object, bool success, int32_t version) {
  MovieOwner* owner = MovieOwner::of(object.scriptContext());
  if (owner == nullptr) return;
  // The object learns of a failure too, with undefined for the data.
  ScriptValue value;
  if (success && m_data != nullptr && m_loadState == 0) {
    if (version < 6) {
      value = ScriptStringRef::fromText(owner->atoms(), reinterpret_cast<const char*>(m_data), version).asStringValue();
    } else {
      SecurityScope scope(owner, object.securityContext());
      char* text = loadedDataAsText(LoadedTextUse::kText);
      if (text != nullptr) value = ScriptStringRef::fromText(owner->atoms(), text, version).asStringValue();
      freeMemory(text);
    }
  }
  freeTargetData();
  LoadHost& host = m_stage != nullptr ? m_stage->runState().loadHost() : owner->runState().loadHost();
  if (host.isShuttingDown()) return;
  callWithOneArgument(*owner, object, kLoadedDataMethodName, value);
}

void MovieInstance::finishVariablesLoad(int32_t version) {
  if (m_stage == nullptr || m_loadState != 0) return;
  LoadHost& host = m_stage->runState().loadHost();
  MovieInstance* timeline = nullptr;
  int32_t level = -1;
  if (const char* path = m_loadTargetPath.text) {
    if (m_stage->rootNode() != nullptr) timeline = host.timelineAtPath(path);
    if (timeline == nullptr) level = levelOfName(path);
  } else if (m_loadTarget.typeCode() == ValueType::kInteger) {
    level = m_loadTarget.smallIntegerValue();
  }
  if (timeline == nullptr && level >= 0) {
    timeline = host.timelineForLevel(level);
    // An empty level is shown from now on, so the variables have a clip.
    if (timeline != nullptr && !timeline->ensureRootNode()) timeline = nullptr;
  }
  if (timeline == nullptr || timeline == this) return;
  if (ClipScriptObject* face = timeline->scriptObject()) {
    if (!face->hasSecurityContext() && m_securityContext != nullptr) face->setSecurityContext(m_securityContext);
  }
  decodeVariablesInto(*timeline, version);
  timeline->sendClipEvent(kEventData);
}

void MovieInstance::decodeVariablesInto(MovieInstance& timeline, int32_t version) {
  if (m_data == nullptr) return;
  LoadHost& host = m_stage->runState().loadHost();
  LoadedVariables sink(host, timeline);
  // Variables that memory could not hold are not set; the others stay.
  if (version < 6) {
    (void)decodeUrlVariables(sink, reinterpret_cast<const char*>(m_data), version, SystemCodePageSwitch::kOn);
    return;
  }
  ClipScriptObject* face = timeline.scriptObject();
  SecurityScope scope(m_player, face != nullptr ? face->securityContext() : nullptr);
  char* text = loadedDataAsText(LoadedTextUse::kVariables);
  if (text == nullptr) return;
  (void)decodeUrlVariables(sink, text, version, host.loadedVariablesCodePage());
  freeMemory(text);
}
