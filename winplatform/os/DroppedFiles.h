// The files of one drop: what kMsgDropFiles's first argument points to.
#pragma once

#include <cstdint>

#include "winplatform/os/WinRect.h"

struct DropList;

int32_t dropFileCount(DropList* drop);
// The path of a file (UTF-8); null when index is out of range.
const char* dropFileName(DropList* drop, int32_t index);
// Where the files were dropped, in the window's client coordinates.
WinPoint dropPoint(DropList* drop);
// Frees the list; the receiver calls it once.
void finishDrop(DropList* drop);
