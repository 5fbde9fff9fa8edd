// BuiltinGlobals: what the built-in classes give a new global object, in
// the order the player's globals construction asks for it.
#pragma once

#include <cstddef>
#include <cstdint>

class ScriptContext;
class ScriptObject;

// The compressed bytes of the built-in class movie that wires every
// built-in class's constructor, methods and properties to its natives.
struct BuiltinMovieBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;          //!< compressed length
  size_t inflatedSize = 0;  //!< length once inflated
  // The inflated bytes themselves when they are at hand (the built-in
  // movie's are); null for a movie that has to be inflated.
  const uint8_t* inflated = nullptr;
};

// Installs the native classes into global before the built-in movie runs
// (the function-making natives and the base object and function classes).
// False when memory fails; what was installed stays.
[[nodiscard]] bool installNativeClasses(ScriptContext& context, ScriptObject& global);

// The built-in class movie; empty when there is none.
BuiltinMovieBytes builtinMovieBytes();

// After the built-in movie ran in global: links what the engine itself
// needs from the classes it made (the prototype new arrays get).
void finishNativeClasses(ScriptContext& context, ScriptObject& global);
