// The shell's dialogs: open location (403), about (401), and centring a
// dialog over the window that owns it.
#pragma once

#include <cstdint>

struct Window;

// The procedure of dialog 403: OK is enabled exactly while the location
// field holds text; OK opens what it holds, Browse fills it from the
// open-file chooser.
intptr_t openLocationDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second);

// The procedure of dialog 401: OK and Cancel close it.
intptr_t aboutDialogProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second);

// Moves the dialog so that it is centred over the owner, kept on the screen
// (its left and top edges never above or left of it); nothing when either
// is null.
void centreDialogOverOwner(Window* dialog, Window* owner);

// A dialog hook that centres the dialog over its owner when it starts and
// reports that message as handled.
intptr_t centringDialogHook(Window* dialog, uint32_t message, uintptr_t first, intptr_t second);
