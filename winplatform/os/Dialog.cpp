// Dialog boxes, message boxes and the open-file chooser.
#include "winplatform/os/Dialog.h"

#include <map>
#include <utility>

namespace {
std::map<int32_t, DialogTemplate>& dialogRegistry() {
  static std::map<int32_t, DialogTemplate> registry;
  return registry;
}
}  // namespace

void registerDialogResource(int32_t id, DialogTemplate dialogTemplate) {
  dialogRegistry()[id] = std::move(dialogTemplate);
}

intptr_t dialogBox(int32_t templateId, Window* owner, DialogProc procedure, intptr_t parameter) { return -1; }
bool endDialog(Window* dialog, intptr_t result) { return false; }
Window* dialogItem(Window* dialog, int32_t id) { return nullptr; }
int32_t dialogControlId(Window* control) { return 0; }
bool clickDialogButton(Window* dialog, int32_t id) { return false; }
bool windowText(Window* window, std::string* text) { return false; }
void setWindowText(Window* window, const char* text) {}
int32_t messageBox(Window* owner, const char* text, const char* caption, uint32_t style) { return kIdCancel; }
bool chooseFile(Window* owner, const char* filter, std::string* path) { return false; }
