// Keyboard accelerators: the resource registry and the translation of key
// messages into commands.
#include <map>
#include <utility>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Window.h"

struct Accelerators {
  std::vector<AcceleratorEntry> entries;
};

namespace {

constexpr uint32_t kMsgSysChar = 0x106;

// Tables keep their addresses for the program's life; registering an id
// again replaces the entries of the same table.
std::map<int32_t, Accelerators>& acceleratorRegistry() {
  static std::map<int32_t, Accelerators> registry;
  return registry;
}

uint8_t heldModifiers(bool systemKey) {
  uint8_t modifiers = 0;
  if (keyIsDown(kVkShift)) modifiers |= kAcceleratorShift;
  if (keyIsDown(kVkControl)) modifiers |= kAcceleratorControl;
  if (systemKey || keyIsDown(kVkMenu)) modifiers |= kAcceleratorAlt;
  return modifiers;
}

bool matches(const AcceleratorEntry& entry, const WindowMessage& message) {
  constexpr uint8_t kModifierBits = kAcceleratorShift | kAcceleratorControl | kAcceleratorAlt;
  if ((entry.modifiers & kAcceleratorVirtualKey) != 0) {
    if (message.message != kMsgKeyDown && message.message != kMsgSysKeyDown) return false;
    return static_cast<int32_t>(message.first) == entry.key &&
           heldModifiers(message.message == kMsgSysKeyDown) == (entry.modifiers & kModifierBits);
  }
  // A character entry matches the typed character; only Alt is told apart.
  if (message.message != kMsgChar && message.message != kMsgSysChar) return false;
  bool alt = message.message == kMsgSysChar;
  return static_cast<int32_t>(message.first) == entry.key && alt == ((entry.modifiers & kAcceleratorAlt) != 0);
}

}  // namespace

void registerAcceleratorResource(int32_t id, std::vector<AcceleratorEntry> entries) {
  acceleratorRegistry()[id].entries = std::move(entries);
}

Accelerators* loadAccelerators(int32_t id) {
  auto found = acceleratorRegistry().find(id);
  return found == acceleratorRegistry().end() ? nullptr : &found->second;
}

bool translateAccelerator(Window* window, Accelerators* accelerators, const WindowMessage& message) {
  if (window == nullptr || accelerators == nullptr || !isWindow(window)) return false;
  for (const AcceleratorEntry& entry : accelerators->entries) {
    if (!matches(entry, message)) continue;
    sendMessage(window, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(entry.command, 1)), 0);
    return true;
  }
  return false;
}
