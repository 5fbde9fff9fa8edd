// BuiltinGlobals: the built-in classes a new global object receives.
#include "builtins/BuiltinGlobals.h"

bool installNativeClasses(ScriptContext&, ScriptObject&) { return true; }

BuiltinMovieBytes builtinMovieBytes() { return {}; }

void finishNativeClasses(ScriptContext&, ScriptObject&) {}
