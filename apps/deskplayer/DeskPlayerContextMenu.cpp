// DeskPlayerApp: the right button's context menu: built from the player's
// table, tracked, and the commands it sends; the menus' states as they open.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/DeskPlayerContextMenus.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/Timeline.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/Window.h"

namespace {

namespace Command = ContextMenuCommand;

// The stage's pointer state over a link of a text field: the menu offers
// the link's commands.
constexpr int32_t kTextPointerOverLink = 1;
// The edit keys of the text field commands.
constexpr int32_t kClearEditKey = 7;
constexpr int32_t kCutEditKey = 9;
constexpr int32_t kCopyEditKey = 10;
constexpr int32_t kPasteEditKey = 11;
constexpr int32_t kSelectAllEditKey = 12;
// The entries a submenu item stands for besides its own.
constexpr int32_t kSubmenuExtraEntries = 2;
constexpr int32_t kFirstItemEntry = 1;
constexpr int32_t kLastItemEntry = kContextMenuEntryCount - 1;

MenuEnable enabledOrGrey(bool enabled) { return enabled ? MenuEnable::kEnabled : MenuEnable::kGrayed; }

void setEnabled(Menu* menu, int32_t command, bool enabled) {
  (void)enableMenuItem(menu, command, MenuPlace::kByCommand, enabledOrGrey(enabled));
}

void setChecked(Menu* menu, int32_t command, bool checked) {
  (void)checkMenuItem(menu, command, MenuPlace::kByCommand, checked);
}

}  // namespace

void DeskPlayerApp::sendEditKey(int32_t key) {
  const KeyEvent event(key, KeyFlag::kSpecial, KeyMotion::kPress);
  (void)keyPress(event, nullptr);
}

// Walks the stage menu's items with the table's entries 1 to 22 in step.
// An item whose entry is absent goes (the position stays); the quality
// submenu is one item for three entries and carries their check marks.
void DeskPlayerApp::applyContextMenuState(Menu* menu, const ContextMenuState& state) {
  int32_t position = 0;
  for (int32_t entry = kFirstItemEntry; entry <= kLastItemEntry; ++entry) {
    if (position >= menuItemCount(menu)) break;
    const ContextMenuEntryState& item = state.entries[entry];
    const int32_t id = menuItemId(menu, position);
    if (!item.present) {
      // The menu leaves a removed item's submenu to its caller.
      Menu* child = id == kSubmenuItemId ? subMenu(menu, position) : nullptr;
      (void)removeMenuItemAt(menu, position);
      destroyMenu(child);
      if (id == kSubmenuItemId) entry += kSubmenuExtraEntries;
      continue;
    }
    if (id > 0) {
      (void)enableMenuItem(menu, position, MenuPlace::kByPosition, enabledOrGrey(item.enabled));
      (void)checkMenuItem(menu, position, MenuPlace::kByPosition, item.checked);
    } else if (id == kSubmenuItemId) {
      entry += kSubmenuExtraEntries;
      setChecked(menu, Command::kQualityHigh, state[ContextMenuEntry::kQualityHigh].checked);
      setChecked(menu, Command::kQualityMedium, state[ContextMenuEntry::kQualityMedium].checked);
      setChecked(menu, Command::kQualityLow, state[ContextMenuEntry::kQualityLow].checked);
    }
    ++position;
  }
}

void DeskPlayerApp::showContextMenu(int32_t x, int32_t y) {
  (void)setCursorVisible(true);
  focusTextAt(x, y);
  CustomMenuItem* custom = nullptr;
  const ContextMenuState& state = buildContextMenuState(x, y, &custom);
  Menu* loaded = nullptr;
  Menu* popup = nullptr;
  if (state.onTextField()) {
    const StageView* view = stage();
    const bool overLink = view != nullptr && view->textPointer() == kTextPointerOverLink;
    loaded = loadMenuResource(overLink ? kLinkContextMenuId : kTextFieldContextMenuId);
    popup = subMenu(loaded, 0);
  } else {
    loaded = loadMenuResource(kStageContextMenuId);
    popup = subMenu(loaded, 0);
    if (popup != nullptr) applyContextMenuState(popup, state);
  }
  if (popup == nullptr) {
    destroyMenu(loaded);
    return;
  }
  insertCustomMenuItems(popup);
  updateMenuState(popup);
  // The point goes back to signed coordinates: the zoom at the click may
  // be asked for a point left of or above the window.
  m_menuPoint = WinPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  if (m_viewWindow != nullptr) {
    (void)trackPopupMenu(popup, kTrackRightButton, clientToScreen(m_viewWindow, m_menuPoint), m_viewWindow);
  }
  destroyMenu(loaded);
}

DeskPlayerApp::CommandOutcome DeskPlayerApp::runContextMenuCommand(int32_t id) {
  MovieInstance* root = rootMovie();
  switch (id) {
    case Command::kRewind: gotoRootFrame(0); break;
    case Command::kZoomOut: zoom(kZoomOut, nullptr); break;
    case Command::kZoomIn: zoom(kZoomIn, nullptr); break;
    case Command::kZoomInAtClick: {
      const IntPoint point{m_menuPoint.x, m_menuPoint.y};
      zoom(kZoomIn, &point);
      break;
    }
    case Command::kShowAll: showAll(); break;
    case Command::kQualityLow: setQuality(0); break;
    case Command::kQualityMedium: setQuality(1); break;
    case Command::kQualityHigh: setQuality(2); break;
    case Command::kPlay:
      if (root == nullptr) break;
      if (root->hasFlag(TimelineFlag::kPlaying)) {
        root->haltPlayback();
      } else {
        root->startPlaying(Rewind::kAtEnd);
      }
      break;
    case Command::kForward: stepForward(); break;
    case Command::kBack: stepBack(); break;
    case Command::kLoop:
      if (root != nullptr) setLoop(!root->hasFlag(TimelineFlag::kLoop));
      break;
    case Command::kAbout: m_hostApp->showAbout(); break;
    case Command::kActualSize: viewActualSize(); break;
    case Command::kPrint: (void)printTarget(nullptr, 2); break;
    case Command::kClear: sendEditKey(kClearEditKey); return CommandOutcome::kPassOn;
    case Command::kCopy: sendEditKey(kCopyEditKey); return CommandOutcome::kPassOn;
    case Command::kCut: sendEditKey(kCutEditKey); return CommandOutcome::kPassOn;
    case Command::kPaste: sendEditKey(kPasteEditKey); return CommandOutcome::kPassOn;
    case Command::kSelectAll: sendEditKey(kSelectAllEditKey); return CommandOutcome::kPassOn;
    case Command::kOpenLink:
      if (contextMenuLinkUrl() != nullptr) {
        (void)queueHostUrlRequest(contextMenuLinkUrl(), contextMenuLinkTarget(), HostUrlWindow::kNewWindow);
      }
      return CommandOutcome::kPassOn;
    case Command::kCopyLink:
      if (contextMenuLinkUrl() != nullptr) copyTextToClipboard(contextMenuLinkUrl(), runningVersion());
      return CommandOutcome::kPassOn;
    default:
      if (id >= Command::kFirstCustom && id <= Command::kLastCustom) {
        runCustomMenuItem(id - Command::kFirstCustom);
        return CommandOutcome::kPassOn;
      }
      // The main window's own commands share the menu's range: its
      // procedure carries them out.
      if (id == kCommandSaveProjector || id == kCommandToggleFullScreen || id == kCommandLeaveFullScreen ||
          id == kCommandCloseMovie) {
        return CommandOutcome::kPassOn;
      }
      // The other commands of the menu's range (the settings panel among
      // them) are the player's and end here.
      if (id >= Command::kRewind && id <= Command::kSettings) return CommandOutcome::kConsumed;
      return CommandOutcome::kPassOn;
  }
  return CommandOutcome::kConsumed;
}

void DeskPlayerApp::updateMenuState(Menu* menu) {
  if (menu == nullptr) return;
  HostMenuState words;
  fillHostMenuState(words);
  setEnabled(menu, Command::kCut, words.cutEnabled);
  setEnabled(menu, Command::kCopy, words.copyEnabled);
  setEnabled(menu, Command::kClear, words.clearEnabled);
  setEnabled(menu, Command::kPaste, words.pasteEnabled);
  setEnabled(menu, Command::kSelectAll, words.selectAllEnabled);
  setChecked(menu, Command::kQualityHigh, words.qualityHighChecked);
  setChecked(menu, Command::kQualityMedium, words.qualityMediumChecked);
  setChecked(menu, Command::kQualityLow, words.qualityLowChecked);
  setEnabled(menu, Command::kZoomOut, words.zoomOutEnabled);
  setEnabled(menu, Command::kZoomIn, words.zoomInEnabled);
  setEnabled(menu, Command::kActualSize, words.actualSizeEnabled);
  setChecked(menu, Command::kActualSize, words.actualSizeChecked);
  setEnabled(menu, Command::kShowAll, words.showAllEnabled);
  setChecked(menu, Command::kShowAll, words.showAllChecked);
  setEnabled(menu, Command::kPlay, words.playEnabled);
  setChecked(menu, Command::kPlay, words.playChecked);
  setEnabled(menu, Command::kLoop, words.loopEnabled);
  setChecked(menu, Command::kLoop, words.loopChecked);
  setEnabled(menu, Command::kRewind, words.rewindEnabled);
  setEnabled(menu, Command::kForward, words.forwardEnabled);
  setEnabled(menu, Command::kBack, words.backEnabled);
  setEnabled(menu, Command::kSettings, words.settingsEnabled);
  setEnabled(menu, Command::kPrint, words.printEnabled);
}
