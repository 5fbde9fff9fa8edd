// ActionRequests: enqueueAction with its acceptance rules.
#include "movie/timeline/ActionRequests.h"

#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"
#include "net/SecurityContext.h"
#include "runtime/objects/ScriptObject.h"

bool enqueueAction(ActionQueue& queue, MovieOwner* player, const ActionRequest& request) {
  if (queue.isClosed()) return false;
  MovieInstance* target = request.target;
  if (target != nullptr && request.specialId != ActionRecord::kNoSpecialId) {
    // Handler methods by event name are a version 6 feature.
    if (target->definingMovie()->version() < 6) return false;
  }
  SecurityContext* context = request.context;
  if (context == nullptr) {
    if (target == nullptr || request.targetObject == nullptr) return false;
    context = request.targetObject->securityContext();
    if (context == nullptr) return false;
  }
  // The player's own start-up code runs under built-in contexts; an action
  // queued under one while a movie of version 7 or later of the same domain
  // runs takes that movie's context instead.
  bool builtIn = request.builtInContext;
  if (builtIn && player != nullptr) {
    SecurityContext* current = player->currentSecurityContext();
    if (current != nullptr && current->movieVersion() >= 7 && SecurityContext::sameOwner(current, context)) {
      context = current;
      builtIn = false;
    }
  }
  // The player's collector; without a player, the one that owns the
  // target's script object.
  Collector* collector = player != nullptr ? &player->collector() : nullptr;
  if (collector == nullptr && request.targetObject != nullptr) collector = &request.targetObject->collector();
  if (collector == nullptr) return false;
  auto* record = new (*collector) ActionRecord();
  if (record == nullptr) return false;
  record->setCode(request.code, request.available, request.limit);
  record->setTarget(target);
  if (request.targetObject != nullptr) record->setTargetObject(request.targetObject);
  record->setSpecialId(request.specialId);
  record->setSecurityContext(context);
  record->setBuiltInContext(builtIn);
  if (target != nullptr) record->setVersion(target->definingMovie()->version());
  // A movie waiting for its imports holds its new records with the ones
  // it held when the wait began.
  ActionQueue* held = target != nullptr ? target->heldQueueFor(queue) : nullptr;
  return (held != nullptr ? *held : queue).append(record);
}
