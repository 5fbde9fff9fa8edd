// Popup menu tracking and keyboard accelerators.
#include "winplatform/os/Menu.h"

int32_t trackPopupMenu(Menu* menu, uint32_t flags, WinPoint screen, Window* owner) { return 0; }
void registerAcceleratorResource(int32_t id, std::vector<AcceleratorEntry> entries) {}
Accelerators* loadAccelerators(int32_t id) { return nullptr; }
bool translateAccelerator(Window* window, Accelerators* accelerators, const WindowMessage& message) { return false; }
