// NativeHost: finding the host of a script context.
#include "builtins/NativeHost.h"

#include "runtime/context/ScriptContext.h"

NativeHost* nativeHostOf(ScriptContext& context) { return dynamic_cast<NativeHost*>(&context); }
