// Player's answers to the interpreter's target-path questions: the walks
// over clips of ClipTargetPaths.
#include "movie/script/ClipTargetPaths.h"
#include "player/Player.h"

// Passes each question on to the free function of the same name, with no checks or state of its
// own. The leading :: matters: inside a member, the plain name would find the member itself, and
// the call would recurse without end.
ScriptObject* Player::clipObjectOfNode(DisplayNode* node) { return ::clipObjectOfNode(node); }

ScriptObject* Player::resolveTargetPath(InterpreterState& state, ScriptObject* start, const char* path, int version,
                                        uint32_t flags) {
  return ::resolveTargetPath(state, start, path, version, flags);
}

bool Player::readClipSpecialMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                                   MemberAccess access, ScriptValue* value) {
  return ::readClipSpecialMember(state, object, name, version, access, value);
}

// The answer comes back through value, holder and handled as well as the return value, and the
// free function alone decides what they hold.
bool Player::lookUpPathVariable(InterpreterState& state, ScriptObject* const* entries, int32_t count,
                                ScriptObject* clipObject, ScriptValue name, int version, ScriptValue* value,
                                ScriptObject** holder, bool* handled) {
  return ::lookUpPathVariable(state, entries, count, clipObject, name, version, value, holder, handled);
}

void Player::pushChildNames(InterpreterState& state, MovieInstance& clip) { ::pushChildNames(state, clip); }
