// The contents of the desktop player's resources: menu 602 (the recent
// files go into its first submenu, before Quit), accelerator table 602,
// dialogs 401 and 403, and the program's strings.
#include "apps/deskplayer/DeskPlayerResources.h"

#include "winplatform/os/Dialog.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/StringResources.h"

namespace {

// Saving projectors and full screen are not part of this program's menu:
// their commands are handled elsewhere and their items left out.
MenuTemplate mainMenu() {
  MenuTemplate menu;
  // The File popup has to stay first: updateRecentFiles takes submenu 0 of the main window's menu
  // and inserts its entries there by position of kCommandQuit. With two stored paths the popup
  // reads Open, Close, separator, the two paths, a second separator, Quit.
  menu.items.push_back(menuPopup(kShellMenuFile, {
                                                     menuCommand(kShellMenuOpenLocation, kCommandOpenLocation),
                                                     menuCommand(kShellMenuCloseMovie, kCommandCloseMovie),
                                                     menuSeparator(),
                                                     menuCommand(kShellMenuQuit, kCommandQuit),
                                                 }));
  menu.items.push_back(menuPopup(kShellMenuHelp, {menuCommand(kShellMenuAbout, kCommandAbout)}));
  return menu;
}

// The entries carry the same command ids as the menu items, so a shortcut and its item arrive as
// one command; a changed id has to change in both places.
std::vector<AcceleratorEntry> mainAccelerators() {
  // With the virtual-key flag the letters below are key codes, which match the capital letters; a
  // lower-case 'o' would name a different key.
  constexpr uint8_t kControlKey = kAcceleratorVirtualKey | kAcceleratorControl;
  return {
      {kControlKey, 'O', kCommandOpenLocation},
      {kControlKey, 'W', kCommandCloseMovie},
      {kControlKey, 'Q', kCommandQuit},
  };
}

// The rectangle holds left, top, right and bottom edges in the dialog's own coordinates, not a
// width and height.
DialogControl control(DialogControlKind kind, int32_t id, const char* text, WinRect rect) {
  DialogControl result;
  result.kind = kind;
  result.id = id;
  result.text = text;
  result.rect = rect;
  return result;
}

// Both text lines have id 0, so an id cannot tell them apart. The button spans 110 to 190 of a
// width of 300, which leaves 110 on either side.
DialogTemplate aboutDialog() {
  DialogTemplate dialog;
  dialog.title = kShellAboutTitle;
  dialog.width = 300;
  dialog.height = 104;
  dialog.controls = {
      control(DialogControlKind::kStaticText, 0, kShellAboutLine1, {12, 12, 288, 28}),
      control(DialogControlKind::kStaticText, 0, kShellAboutLine2, {12, 32, 288, 48}),
      control(DialogControlKind::kDefaultButton, kIdOk, kShellButtonOk, {110, 68, 190, 92}),
  };
  return dialog;
}

// The edit field starts empty, and its id and the Browse button's are the ones other code can
// address them by. Controls keep a margin of 12: the right edge is 368 of 380.
DialogTemplate openLocationDialog() {
  DialogTemplate dialog;
  dialog.title = kShellOpenLocationTitle;
  dialog.width = 380;
  dialog.height = 104;
  dialog.controls = {
      control(DialogControlKind::kStaticText, 0, kShellOpenLocationPrompt, {12, 10, 368, 26}),
      control(DialogControlKind::kEditField, kOpenLocationEditControl, "", {12, 30, 368, 52}),
      control(DialogControlKind::kPushButton, kOpenLocationBrowseButton, kShellButtonBrowse, {12, 68, 112, 92}),
      control(DialogControlKind::kDefaultButton, kIdOk, kShellButtonOk, {188, 68, 272, 92}),
      control(DialogControlKind::kPushButton, kIdCancel, kShellButtonCancel, {284, 68, 368, 92}),
  };
  return dialog;
}

}  // namespace

// createMainWindow ignores a failed load of the title string, so registering too late would give
// no error there.
void registerDeskPlayerResources() {
  registerMenuResource(kMainMenuResource, mainMenu());
  registerAcceleratorResource(kMainAcceleratorResource, mainAccelerators());
  registerDialogResource(kAboutDialogResource, aboutDialog());
  registerDialogResource(kOpenLocationDialogResource, openLocationDialog());
  registerStringResource(kTitleString, kShellWindowTitle);
  registerStringResource(kOpenFilterString, kShellOpenFilter);
  registerStringResource(kSlowScriptTextString, kShellSlowScriptText);
  registerStringResource(kSlowScriptCaptionString, kShellSlowScriptCaption);
  registerStringResource(kAlertTextString, kShellAlertText);
  registerStringResource(kAlertCaptionString, kShellAlertCaption);
}
