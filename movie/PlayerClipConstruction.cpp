// Player's construction of a placed clip by its class: the clip's face
// becomes an instance of the class its definition names.
#include "movie/ClipScriptObject.h"
#include "movie/DefinitionTable.h"
#include "movie/DisplayNode.h"
#include "movie/MovieInstance.h"
#include "movie/Player.h"
#include "runtime/SecurityScope.h"
#include "runtime/ActionInterpreterRun.h"
#include "runtime/InterpreterState.h"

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
