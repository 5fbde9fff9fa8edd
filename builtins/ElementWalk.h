// ElementWalk: stepping through the elements of an array-like object whose
// length a script may have set to anything.
#pragma once

#include <cstdint>

class ScriptContext;
class ScriptObject;

// The first position at or after from and below length where the object
// may hold an element; length when there is none. Where the range is no
// wider than the object's slots every position counts; a wider range is
// mostly holes, and the next element is found among the slots, so a walk
// never takes more steps than the object has properties.
int32_t nextElementPosition(ScriptContext& player, ScriptObject& object, int32_t from, int32_t length);
