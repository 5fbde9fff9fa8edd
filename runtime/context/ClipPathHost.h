// ClipPathHost: what the interpreter asks of the layer that owns clips when
// a name is a target path or a clip answers to names beyond its members.
// The player answers it.
#pragma once

#include <cstdint>

#include "runtime/values/ScriptValue.h"

class DisplayNode;
class InterpreterState;
class MovieInstance;
class ScriptObject;

// Whether a member read may reach the object it is at.
enum class MemberAccess : uint8_t { kRefused, kAllowed };

// Target paths walk clips and their display nodes, which the runtime holds
// only as opaque pointers; every such walk goes through this interface.
class ClipPathHost {
 public:
  // The script object of a node's own clip, or null.
  virtual ScriptObject* clipObjectOfNode(DisplayNode* node) = 0;
  // The object a target path names from start: clips by the path rules,
  // then members; null when any step fails. flags are TargetPathFlag bits
  // (runtime/text/PathText.h).
  virtual ScriptObject* resolveTargetPath(InterpreterState& state, ScriptObject* start, const char* path,
                                          int version, uint32_t flags) = 0;
  // What a clip object answers to beyond its own properties: the global and
  // root names, level targets and display properties, and with access the
  // parent name and children by instance name.
  virtual bool readClipSpecialMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                                     MemberAccess access, ScriptValue* value) = 0;
  // A variable named by a slash path (the clip itself) or by a path, a
  // separator and a name (the name read from the path resolved against each
  // scope entry). *handled tells whether the name was such a path.
  virtual bool lookUpPathVariable(InterpreterState& state, ScriptObject* const* entries, int32_t count,
                                  ScriptObject* clipObject, ScriptValue name, int version, ScriptValue* value,
                                  ScriptObject** holder, bool* handled) = 0;
  // Pushes the instance names (atoms) of the clip's children, in depth order.
  virtual void pushChildNames(InterpreterState& state, MovieInstance& clip) = 0;

 protected:
  ~ClipPathHost() = default;
};
