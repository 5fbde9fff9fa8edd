// The registry of window classes.
#include <cstring>

#include "winplatform/os/WindowSystemState.h"

// Keeps window classes in a map from atom to entry. Atoms come from a counter that registration
// only moves up, so unregistering a class does not free its number for the next one. Lookup by
// name scans the entries for an exact match, while windows hold just the atom, which is why a
// class must stay as long as one of them carries it.
uint16_t registerWindowClass(const WindowClass& windowClass) {
  if (windowClass.procedure == nullptr || windowClass.name == nullptr || windowClass.name[0] == '\0') return 0;
  WindowSystem& system = windowSystem();
  if (findWindowClass(windowClass.name) != 0) return 0;
  // The last atom handed out is 0xFFFE, so the counter cannot wrap to 0, the value that means
  // failure.
  if (system.nextAtom == 0xFFFF) return 0;
  uint16_t atom = system.nextAtom++;
  WindowClassEntry entry;
  entry.description = windowClass;
  entry.name = windowClass.name;
  entry.description.name = nullptr;  // the entry's own copy is `name`
  system.classes.emplace(atom, std::move(entry));
  return atom;
}

bool unregisterWindowClass(uint16_t atom) {
  WindowSystem& system = windowSystem();
  auto found = system.classes.find(atom);
  if (found == system.classes.end()) return false;
  for (Window* window : system.windows) {
    if (window->classAtom == atom) return false;
  }
  system.classes.erase(found);
  return true;
}

uint16_t findWindowClass(const char* name) {
  if (name == nullptr) return 0;
  for (const auto& [atom, entry] : windowSystem().classes) {
    if (entry.name == name) return atom;
  }
  return 0;
}

// A class already registered is returned as it stands, and the procedure and style passed here are
// then ignored. A null name fails both calls and gives 0.
uint16_t findOrRegisterWindowClass(const WindowClass& windowClass) {
  const uint16_t atom = findWindowClass(windowClass.name);
  return atom != 0 ? atom : registerWindowClass(windowClass);
}

const WindowClassEntry* findClassEntry(uint16_t atom) {
  WindowSystem& system = windowSystem();
  auto found = system.classes.find(atom);
  return found == system.classes.end() ? nullptr : &found->second;
}
