// DeskPlayerContextMenus: the context menus' resource templates. The stage
// menu lists its items in the order of the player's context-menu table
// (ContextMenuEntry 1 to 22), with the quality items in one submenu that
// stands for three entries.
#include "apps/deskplayer/DeskPlayerContextMenus.h"

#include <utility>
#include <vector>

#include "player/ContextMenuState.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/PlatformTexts.h"

namespace {

namespace Command = ContextMenuCommand;

// ORDER: ContextMenuEntry
MenuTemplate stageMenu() {
  // The three quality items get their check marks by command id, in applyContextMenuState and
  // again in updateMenuState, so their order in here does not affect those marks.
  std::vector<MenuTemplateItem> quality = {
      menuCommand(kContextQualityHighCaption, Command::kQualityHigh),
      menuCommand(kContextQualityMediumCaption, Command::kQualityMedium),
      menuCommand(kContextQualityLowCaption, Command::kQualityLow),
  };
  // applyContextMenuState pairs these items with the table by position, so separators count as
  // entries too. The 20 items cover 22 entries: the quality popup is the sixth item and takes
  // entries 6 to 8, which puts Actual Size at entry 9 and About at 22. An item added, dropped or
  // moved here without the same change in the table would give every item after it its neighbour's
  // state.
  std::vector<MenuTemplateItem> items = {
      menuCommand(kContextZoomInCaption, Command::kZoomIn),
      menuCommand(kContextZoomInHereCaption, Command::kZoomInAtClick),
      menuCommand(kContextZoomOutCaption, Command::kZoomOut),
      menuSeparator(),
      menuCommand(kContextShowAllCaption, Command::kShowAll),
      menuPopup(kContextQualityCaption, std::move(quality)),
      menuCommand(kContextActualSizeCaption, Command::kActualSize),
      menuSeparator(),
      menuCommand(kContextPlayCaption, Command::kPlay),
      menuCommand(kContextLoopCaption, Command::kLoop),
      menuSeparator(),
      menuCommand(kContextRewindCaption, Command::kRewind),
      menuCommand(kContextForwardCaption, Command::kForward),
      menuCommand(kContextBackCaption, Command::kBack),
      menuSeparator(),
      menuCommand(kContextPrintCaption, Command::kPrint),
      menuSeparator(),
      menuCommand(kContextSettingsCaption, Command::kSettings),
      menuSeparator(),
      menuCommand(kContextAboutCaption, Command::kAbout),
  };
  MenuTemplate menu;
  // The outer item only holds the popup; an empty label keeps it out of
  // the caption test custom items go through.
  menu.items.push_back(menuPopup("", std::move(items)));
  return menu;
}

// No positional walk runs over this menu: updateMenuState enables or greys its five commands by
// id, so the items may be reordered freely.
MenuTemplate textFieldMenu() {
  MenuTemplate menu;
  menu.items.push_back(menuPopup("", {
                                         menuCommand(kContextCutCaption, Command::kCut),
                                         menuCommand(kContextCopyCaption, Command::kCopy),
                                         menuCommand(kContextPasteCaption, Command::kPaste),
                                         menuCommand(kContextClearCaption, Command::kClear),
                                         menuSeparator(),
                                         menuCommand(kContextSelectAllCaption, Command::kSelectAll),
                                     }));
  return menu;
}

// Shown in place of the text field menu when the stage's text pointer is over a link.
// updateMenuState leaves both commands alone, and runContextMenuCommand does nothing for either
// when there is no link URL.
MenuTemplate linkMenu() {
  MenuTemplate menu;
  menu.items.push_back(menuPopup("", {
                                         menuCommand(kContextOpenLinkCaption, Command::kOpenLink),
                                         menuCommand(kContextCopyLinkCaption, Command::kCopyLink),
                                     }));
  return menu;
}

}  // namespace

// The ids must stay paired with these builders, since showContextMenu loads by id and applies the
// table's state by position to the stage menu alone.
void registerContextMenuResources() {
  registerMenuResource(kStageContextMenuId, stageMenu());
  registerMenuResource(kTextFieldContextMenuId, textFieldMenu());
  registerMenuResource(kLinkContextMenuId, linkMenu());
}
