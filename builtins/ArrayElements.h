// ArrayElements: element reads and writes of the array class's natives, and
// the bound on walks over sparse arrays.
#pragma once

#include <cstdint>

#include "runtime/values/ScriptValue.h"

class ScriptContext;
class ScriptObject;

// A walk over array positions visits every position, missing or not. A
// length comes from a script, so a walk that would visit more than this
// many positions beyond the properties the object really holds is refused:
// the missing positions would each cost time and, when written, memory.
inline constexpr int64_t kSparseWalkAllowance = 1 << 20;

// Whether a walk over width positions of the object stays within the bound.
bool walkableRange(const ScriptObject& object, int64_t width);

// The element at index (an own property named by the index), undefined
// when it is missing.
ScriptValue readElement(ScriptContext& player, ScriptObject& object, int32_t index);
void writeElement(ScriptContext& player, ScriptObject& object, int32_t index, ScriptValue value);

// The array object of a value (kind 7), or null.
ScriptObject* arrayOfValue(ScriptValue value);

// The object's length, 0 when it is negative.
int32_t elementCount(ScriptObject& object);

// Tells the member-store observer that index of a tracked array changed.
void noteTrackedElement(ScriptContext& player, ScriptObject& object, int32_t index);
