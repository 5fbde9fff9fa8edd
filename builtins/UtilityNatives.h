// UtilityNatives: the small natives that each form a class of their own:
// the construct-call test, the redraw request, ASCII case conversion, the
// always-false native, the clipboard write, the privilege test, property
// attribute flags, the markup parser and the loopback ports.
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

// True when the current call frame was entered by a construct call.
void isConstructCallNative(NativeCall& call);
// Asks for a redraw once the running event handler or timer returns.
void requestRedrawNative(NativeCall& call);
// Method 0 upper-cases, method 1 lower-cases the ASCII letters of the this
// value's text, passing over multi-byte characters.
void caseConversionNatives(NativeCall& call);
// Method 0 answers false.
void alwaysFalseNative(NativeCall& call);
// Method 0 puts its one argument's text on the clipboard.
void clipboardNative(NativeCall& call);
// Method 101: whether the current context is privileged and the hosting
// page is known.
void privilegeNative(NativeCall& call);
// (object, "names" or null, bits to set, bits to clear): changes the
// attributes of the object's own properties.
void propertyFlagsNative(NativeCall& call);
// (text, target, skip white): the markup's tokens as objects in target.
void markupParseNative(NativeCall& call);
// The markup parser stores at most this many tokens; a longer text ends
// with the out-of-memory code after them.
inline constexpr int32_t kMaxMarkupTokens = 1 << 18;
// Method 5 opens, 1 closes a loopback port; 19 sends a text and answers
// the reply.
void loopbackPortNatives(NativeCall& call);

// The loopback methods.
enum class LoopbackMethod : intptr_t { kClose = 1, kOpen = 5, kRequest = 19 };
// The only method number the privilege native serves.
inline constexpr intptr_t kPrivilegeMethod = 101;
