// Dialog boxes of the window system: templates, the modal dialog loop and
// its controls, message boxes and the open-file chooser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winplatform/os/WinRect.h"

struct Window;

// Command ids of the standard buttons and message box results.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

// Control notifications, in the high word of kMsgCommand's first argument.
inline constexpr uint32_t kButtonClicked = 0;
inline constexpr uint32_t kEditChanged = 0x300;

enum class DialogControlKind { kStaticText, kEditField, kPushButton, kDefaultButton };

// One control of a dialog template; rect in pixels of the dialog's client area.
struct DialogControl {
  DialogControlKind kind = DialogControlKind::kStaticText;
  int32_t id = 0;
  std::string text;  //!< UTF-8
  WinRect rect;
  bool disabled = false;
};

struct DialogTemplate {
  std::string title;  //!< UTF-8
  int32_t width = 0;   //!< client width in pixels
  int32_t height = 0;  //!< client height in pixels
  std::vector<DialogControl> controls;
};

// The dialog resource registry. A registered id replaces an earlier one.
void registerDialogResource(int32_t id, DialogTemplate dialogTemplate);

// A dialog procedure: returns nonzero when it handled the message. For
// kMsgInitDialog (second = the dialogBox parameter) nonzero lets the dialog
// put the focus on its first focusable control.
using DialogProc = intptr_t (*)(Window* dialog, uint32_t message, uintptr_t first, intptr_t second);

// Runs a modal dialog of a registered template, centred over the owner (or
// the screen): the owner is disabled, kMsgInitDialog is sent first, control
// notifications arrive as kMsgCommand (control id in the low word,
// notification in the high word). Enter clicks the default button, Escape
// sends kIdCancel. Returns the endDialog result, or -1 when the template is
// unknown or the window cannot be made.
intptr_t dialogBox(int32_t templateId, Window* owner, DialogProc procedure, intptr_t parameter);

// Ends the dialog's modal loop with the result; false when not a dialog.
bool endDialog(Window* dialog, intptr_t result);

// The dialog's control with this id, or null.
Window* dialogItem(Window* dialog, int32_t id);
// The control id of a control window, or 0.
int32_t dialogControlId(Window* control);

// Clicks a button as a person would: a disabled or missing button ignores
// it and false is returned.
bool clickDialogButton(Window* dialog, int32_t id);

// Text of a dialog, a control or any window (its title). UTF-8.
[[nodiscard]] bool windowText(Window* window, std::string* text);
void setWindowText(Window* window, const char* text);

// Message box styles: the low four bits choose the buttons; the icon bits
// only add a marker beside the text.
inline constexpr uint32_t kMessageBoxOk = 0x0;
inline constexpr uint32_t kMessageBoxOkCancel = 0x1;
inline constexpr uint32_t kMessageBoxYesNo = 0x4;
inline constexpr uint32_t kMessageBoxIconError = 0x10;
inline constexpr uint32_t kMessageBoxIconQuestion = 0x20;
inline constexpr uint32_t kMessageBoxIconWarning = 0x30;
inline constexpr uint32_t kMessageBoxIconInformation = 0x40;

// Shows a modal message box and returns the button chosen: kIdOk,
// kIdCancel, kIdYes or kIdNo (closing it counts as cancel, or no for
// yes/no boxes).
int32_t messageBox(Window* owner, const char* text, const char* caption, uint32_t style);

// The built-in path-entry dialog that the chooser falls back on, and the id
// of its edit field, for automation.
inline constexpr int32_t kFilePathDialogTemplate = 32600;
inline constexpr int32_t kFilePathDialogEdit = 100;

// The open-file chooser. The automation answer when a hook answers; else
// the desktop's chooser program when a display is present and it is
// installed; else the built-in path-entry dialog. `filter` lists pairs "description\0pattern\0" and
// ends with an empty string, as the system's filters do. Returns true with
// *path set to the chosen UTF-8 path; false when cancelled.
[[nodiscard]] bool chooseFile(Window* owner, const char* filter, std::string* path);
