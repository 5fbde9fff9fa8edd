// The user-interface thread's message queue: posting and sending, the
// message loop's get, peek, translate and dispatch, window timers and
// nested modal loops.
#pragma once

#include <cstdint>

#include "winplatform/os/WindowMessages.h"

// Appends a message for the window's procedure. Safe from any thread. False
// when the window is gone (or null); the message is then not queued.
[[nodiscard]] bool postMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second);

// Calls the window's procedure now and returns its answer; 0 when the window
// is gone. User-interface thread only.
intptr_t sendMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second);

// Asks the loop to end with the code: getMessage returns false once every
// message posted before has been taken.
void postQuitMessage(int32_t code);

// The next message, in this order: posted messages, input, paint of an
// invalid window, due window timers. Blocks in the backend until one is
// there. False when the quit message is taken (its code is quitCode()), and
// also, without a backend, when nothing is ready.
[[nodiscard]] bool getMessage(WindowMessage* message);

enum class PeekMode { kKeep, kRemove };
// As getMessage without blocking: false when nothing is ready. A quit seen
// with kRemove is taken (message->message is then kMsgQuit and the result true).
[[nodiscard]] bool peekMessage(WindowMessage* message, PeekMode mode);

// Key-down messages of keys that type control characters queue the
// character message too: Ctrl+letter 1-26, backspace 8, tab 9, enter 13 and
// escape 27. Typed text arrives from the backend as character messages.
void translateMessage(const WindowMessage& message);

// Calls the procedure of the message's window (0 when it is gone).
intptr_t dispatchMessage(const WindowMessage& message);

// The code of the last quit message taken.
int32_t quitCode();

// Window timers: kMsgTimer with the id in `first`, generated only when
// nothing else is waiting, at most one pending per timer, the first one
// period after setting. Setting an existing id restarts it. False when the
// window is gone.
[[nodiscard]] bool setWindowTimer(Window* window, uintptr_t id, uint32_t periodMs);
bool killWindowTimer(Window* window, uintptr_t id);

// Runs a nested get-and-dispatch loop until done(state) is true, checked
// before each message. A quit message taken inside ends the loop and is
// posted again for the loop outside.
using ModalLoopDone = bool (*)(void* state);
void runModalLoop(ModalLoopDone done, void* state);
// How deep modal loops are nested now (0 in the main loop).
int32_t modalLoopDepth();

// Translates and dispatches every message that is ready now, never
// blocking; false when a quit was taken (it stays recorded in quitCode()).
// For tests and headless runs.
bool pumpPendingMessages();

// Offered each message that pumpPendingMessages (and so the headless
// backend's advanceTime) takes, before translation, as a program's own loop
// would offer it to its accelerators; true consumes the message. Null
// removes the hook.
using PumpHook = bool (*)(const WindowMessage& message);
void setPumpHook(PumpHook hook);
