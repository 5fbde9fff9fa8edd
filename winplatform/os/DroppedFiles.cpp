// The files of one drop.
#include "winplatform/os/DroppedFiles.h"

#include "winplatform/os/WindowSystemState.h"

// Reads a drop's list through accessors that take a null list as an empty one; a returned name
// points into the list and ends with it in finishDrop.
int32_t dropFileCount(DropList* drop) { return drop != nullptr ? static_cast<int32_t>(drop->paths.size()) : 0; }

const char* dropFileName(DropList* drop, int32_t index) {
  if (drop == nullptr || index < 0 || index >= dropFileCount(drop)) return nullptr;
  return drop->paths[static_cast<size_t>(index)].c_str();
}

WinPoint dropPoint(DropList* drop) { return drop != nullptr ? drop->point : WinPoint(); }

void finishDrop(DropList* drop) { delete drop; }
