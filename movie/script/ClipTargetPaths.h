// ClipTargetPaths: the interpreter's target paths over clips and their
// display nodes, which the player answers ClipPathHost with.
#pragma once

#include <cstdint>

#include "runtime/context/ClipPathHost.h"
#include "runtime/values/ScriptValue.h"

class DisplayNode;
class InterpreterState;
class MovieInstance;
class ScriptObject;

// The script object of a node's own clip, or null.
ScriptObject* clipObjectOfNode(DisplayNode* node);
// The object a target path names from start: clips by the path rules
// (TargetPath::walk), then members; null when any step fails. flags are
// TargetPathFlag bits.
ScriptObject* resolveTargetPath(InterpreterState& state, ScriptObject* start, const char* path, int version,
                                uint32_t flags);
// What a clip object answers to beyond its own properties: the global and
// root names, level targets and display properties, and with access the
// parent name and children by instance name.
bool readClipSpecialMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                           MemberAccess access, ScriptValue* value);
// A variable named by a slash path (the clip itself) or by a path, a
// separator and a name (the name read from the path resolved against each
// scope entry). *handled tells whether the name was such a path.
bool lookUpPathVariable(InterpreterState& state, ScriptObject* const* entries, int32_t count, ScriptObject* clipObject,
                        ScriptValue name, int version, ScriptValue* value, ScriptObject** holder, bool* handled);
// Pushes the instance names (atoms) of the clip's children, in depth order.
void pushChildNames(InterpreterState& state, MovieInstance& clip);
