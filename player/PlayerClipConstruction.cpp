// Player's construction of a placed clip by its class: the clip's face
// becomes an instance of the class its definition names.
#include "movie/script/ClipScriptObject.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"

void Player::constructClipByClass(MovieInstance& clip) {
  ClipScriptObject* face = clip.scriptObject();
  if (face == nullptr || interpreterState() == nullptr || scriptAborted()) return;
  const DisplayNode* node = clip.displayNode();
  const DefinitionRecord* definition = node != nullptr ? node->definition : nullptr;
  if (definition == nullptr) return;
  if (definition->kind != DefinitionKind::kSprite && definition->kind != DefinitionKind::kSpriteCopy) return;
  // The construction runs under the face's own security context.
  SecurityScope scope(this, face->securityContext());
  // Sprites take the class registered for their export name; until classes
  // can be registered every sprite is an instance of the default clip class.
  InterpreterState& state = *interpreterState();
  makeInstanceOf(state, face, clipClassName(), PrototypeLinkVisibility::kVisible);
}
