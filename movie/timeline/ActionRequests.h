// ActionRequests: what the movie layer asks a stage queue to run, and the
// acceptance rules that turn a request into a queued record.
#pragma once

#include <cstdint>

#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/ActionRecord.h"

class MovieInstance;
class MovieOwner;
class ScriptObject;
class SecurityContext;

// What a producer asks to run. The code is bounded by the bytes that follow
// it (available) and by the record's own limit (-1: none).
struct ActionRequest {
  const uint8_t* code = nullptr;  //!< none for a construction request or a handler-method call
  int32_t available = 0;
  MovieInstance* target = nullptr;
  // The target clip's script object (the stage gives the timeline's own
  // face); a request for a clip without one, and without a context of its
  // own, is refused.
  ScriptObject* targetObject = nullptr;
  int32_t specialId = ActionRecord::kNoSpecialId;
  SecurityContext* context = nullptr;  //!< none: the target object's
  // The context is one of the player's built-in start-up contexts.
  // Security contexts do not carry that flag yet, so the producer says so.
  bool builtInContext = false;
  int32_t limit = -1;
};

// Makes a record for the request and appends it to queue. Refused (false,
// nothing queued): a closed queue; a special id for a target whose defining
// movie is older than version 6; no context and no target object, or a
// target object without a context; no memory. A built-in context gives
// way to the player's current one when that is of version 7 or later and
// of the same domain.
[[nodiscard]] bool enqueueAction(ActionQueue& queue, MovieOwner* player, const ActionRequest& request);
