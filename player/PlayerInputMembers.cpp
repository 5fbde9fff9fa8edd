// The members of clips' script objects that input reads.
#include "player/Player.h"

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/text/ReservedNames.h"

namespace {

// ORDER: MovieOwner::InputMember
constexpr const char* kInputMemberNames[] = {
    ReservedNames::kInputEnabledName, ReservedNames::kTrackAsMenuName, ReservedNames::kHitAreaName,
    ReservedNames::kHandCursorName,   ReservedNames::kTabEnabledName,  ReservedNames::kTabChildrenName,
};
constexpr size_t kInputMemberCount = sizeof kInputMemberNames / sizeof kInputMemberNames[0];
// Catches a name added or dropped without its enumerator, as long as kTabChildren stays the last
// one. It can't see two names swapped; the order has to be kept by hand.
static_assert(kInputMemberCount == static_cast<size_t>(MovieOwner::InputMember::kTabChildren) + 1,
              "one name per input member");

}  // namespace

ScriptValue Player::inputMemberName(InputMember which) {
  const size_t index = static_cast<size_t>(which);
  // A value outside the table yields undefined instead of reading past its end.
  return index < kInputMemberCount ? intern(kInputMemberNames[index]) : ScriptValue::undefined();
}

// Returns false with *out undefined when the node has no timeline, definition or script object to
// read from; past those checks the result is getMember's.
bool Player::readNodeMember(DisplayNode& node, ScriptValue name, ScriptValue* out) {
  *out = ScriptValue::undefined();
  MovieInstance* own = node.ownTimeline();
  if (own == nullptr || node.definition == nullptr) return false;
  ScriptObject* face = StageView::clipScriptObject(*own);
  if (face == nullptr) return false;
  // Read as the node's own code would: its movie runs, under its object's
  // security context.
  CurrentMovieScope movie(*this, own->definingMovie());
  // Both scopes are locals, so they stay in force for the whole getMember call and end in reverse
  // order once it has returned.
  SecurityScope scope(this, face->securityContext());
  return getMember(face, name, out, 0, nullptr);
}

bool Player::valueIsTrue(ScriptValue value) { return valueToBoolean(value); }

DisplayNode* Player::nodeOfClipValue(ScriptValue value) {
  MovieInstance* clip = clipOfValue(value);
  // Null also stands for a value that clipOfValue finds no clip for, so callers need just one
  // test.
  return clip != nullptr ? clip->displayNode() : nullptr;
}
