// ConstantPoolCache: the per-movie cache of the pools that constant-pool
// operands inside a movie's data make.
#pragma once

#include <cstdint>

class ConstantPool;
class MovieInstance;
class ScriptContext;

// The pool of a constant-pool operand inside movie's loaded data, shared by
// every action of the movie whose operand is those same bytes (the movie's
// cache, keyed by the operand's position); an operand outside the data, or
// no movie, gets a pool of its own. Null when memory fails.
[[nodiscard]] ConstantPool* constantPoolForOperand(ScriptContext& player, MovieInstance* movie, const uint8_t* operand,
                                                   int32_t length, int movieVersion);
