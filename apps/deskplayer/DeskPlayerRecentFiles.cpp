// The recent-files list: nine values of the current user's store, newest
// first, and their items in the main window's first menu before Quit.
#include <string>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerShell.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/TextEncoding.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Registry.h"
#include "winplatform/os/Window.h"

namespace {

// The most bytes of a stored path that the list reads.
constexpr size_t kMaxRecentFileBytes = 4096;

std::string valueName(int32_t index) { return kShellRecentFileValuePrefix + std::to_string(index); }

// Value index (1 to 9); false when it is missing, empty or unreadable.
[[nodiscard]] bool readRecentFile(RegistryKey* key, int32_t index, std::string* path) {
  if (key == nullptr) return false;
  const RegistryQueryResult result =
      registryQueryTextValue(key, valueName(index).c_str(), kMaxRecentFileBytes, path);
  return result == RegistryQueryResult::kFound && !path->empty();
}

// A label as the narrow menu functions leave it: through the system code
// page and back, losing what the code page cannot hold.
std::string narrowLabel(const std::string& label) {
  char* narrow = utf8ToMultiByte(label.c_str());
  char* back = narrow != nullptr ? multiByteToUtf8(narrow, static_cast<int32_t>(TextEncoding::kSystemCodePage))
                                 : nullptr;
  std::string result = back != nullptr ? back : "";
  freeMemory(narrow);
  freeMemory(back);
  return result;
}

// Records current as value 1, moving the older entries down until the one
// that held the same path (which it replaces) or the end of the list.
void recordNewest(RegistryKey* key, std::string current) {
  const std::string newest = current;
  for (int32_t i = 1; i <= kRecentFileCount; ++i) {
    std::string old;
    const bool hadOld = readRecentFile(key, i, &old);
    if (!hadOld || old != current) {
      (void)registrySetTextValue(key, valueName(i).c_str(), current.c_str());
    }
    if (hadOld && old == newest) return;
    if (!hadOld) return;
    current = old;
  }
}

void rebuildMenu(DeskPlayerApp& app, Menu* menu, RegistryKey* key) {
  const bool wide = shellUsesWideText(app);
  int32_t inserted = 0;
  for (int32_t j = 1; j <= kRecentFileCount; ++j) {
    std::string path;
    if (!readRecentFile(key, j, &path)) break;
    std::string label;
    label.push_back(kShellRecentLabelPrefix);
    label += std::to_string(j);
    label.push_back(' ');
    label += path;
    if (!wide) label = narrowLabel(label);
    if (insertMenuItem(menu, kCommandQuit, MenuPlace::kByCommand, kMenuString, kCommandFirstRecentFile + (j - 1),
                       label.c_str())) {
      ++inserted;
    }
  }
  if (inserted > 0) {
    (void)insertMenuItem(menu, kCommandQuit, MenuPlace::kByCommand, kMenuSeparator, kCommandRecentSeparator, "");
  }
}

}  // namespace

void DeskPlayerApp::updateRecentFiles(const char* path, bool pathIsCodePage) {
  Menu* menu = subMenu(windowMenu(m_mainWindow), 0);
  if (menu != nullptr) {
    for (int32_t id = kCommandFirstRecentFile; id <= kCommandRecentSeparator; ++id) {
      (void)deleteMenuItemByCommand(menu, id);
    }
  }
  RegistryKey* key = path != nullptr ? registryCreateKey(RegistryRoot::kCurrentUser, kShellRecentFilesKey)
                                     : registryOpenKey(RegistryRoot::kCurrentUser, kShellRecentFilesKey);
  if (path != nullptr) {
    const std::string current = utf8OfPath(path, pathIsCodePage);
    if (!current.empty()) recordNewest(key, current);
  }
  if (menu != nullptr) rebuildMenu(*this, menu, key);
  registryCloseKey(key);
}
