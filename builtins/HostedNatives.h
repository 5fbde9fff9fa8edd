// HostedNatives: the bodies of the natives that need the player's host,
// with the host given (null: a player without one), so that the table's
// handlers pass the player's and a test can pass its own.
#pragma once

#include "runtime/objects/NativeMembers.h"

class NativeHost;

void requestRedrawWith(NativeCall& call, NativeHost* host);
void clipboardWith(NativeCall& call, NativeHost* host);
void privilegeWith(NativeCall& call, NativeHost* host);
void markupParseWith(NativeCall& call, NativeHost* host);
void loopbackPortsWith(NativeCall& call, NativeHost* host);
void registerClassAliasWith(NativeCall& call, NativeHost* host);
