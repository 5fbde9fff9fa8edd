// ContextMenuState: what the player tells a window host about its context
// menu and its shell menus: the command ids, the table of the standard
// menu's entries in menu order, and the menu-state words.
#pragma once

#include <cstdint>

// The command ids of the context menu and of the shell menus that carry the
// same commands. The quality commands go low, medium, high.
namespace ContextMenuCommand {
inline constexpr int32_t kRewind = 20025;
inline constexpr int32_t kZoomOut = 20030;
inline constexpr int32_t kZoomIn = 20033;
inline constexpr int32_t kShowAll = 20034;
inline constexpr int32_t kQualityLow = 20035;
inline constexpr int32_t kQualityMedium = 20036;
inline constexpr int32_t kQualityHigh = 20037;
inline constexpr int32_t kPlay = 20039;
inline constexpr int32_t kForward = 20040;
inline constexpr int32_t kBack = 20041;
inline constexpr int32_t kZoomInAtClick = 20042;
inline constexpr int32_t kLoop = 20043;
inline constexpr int32_t kAbout = 20044;
inline constexpr int32_t kActualSize = 20046;
inline constexpr int32_t kPrint = 20054;
inline constexpr int32_t kSettings = 20058;
// The custom items a movie adds take ids from here, one each in list order.
inline constexpr int32_t kFirstCustom = 20059;
inline constexpr int32_t kLastCustom = 20088;
// The text-field menu's edit and link commands.
inline constexpr int32_t kClear = 0xE120;
inline constexpr int32_t kCopy = 0xE122;
inline constexpr int32_t kCut = 0xE123;
inline constexpr int32_t kPaste = 0xE125;
inline constexpr int32_t kSelectAll = 0xE12A;
inline constexpr int32_t kOpenLink = 0xE12D;
inline constexpr int32_t kCopyLink = 0xE12F;
}  // namespace ContextMenuCommand

// The entries of the state table. Entry 0 says whether the click was on a
// text field; entries 1 to 22 are the items of the standard context menu in
// the order the menu lists them, separators included. The quality submenu
// is one item of the menu that takes three entries: its own (which carries
// the high quality's check) and the medium and low entries after it.
enum class ContextMenuEntry : int32_t {
  kTextField = 0,
  kZoomIn = 1,
  kZoomInAtClick = 2,
  kZoomOut = 3,
  kSeparatorAfterZoom = 4,
  kShowAll = 5,
  kQualityHigh = 6,  //!< the quality submenu
  kQualityMedium = 7,
  kQualityLow = 8,
  kActualSize = 9,
  kSeparatorAfterView = 10,
  kPlay = 11,
  kLoop = 12,
  kSeparatorAfterPlay = 13,
  kRewind = 14,
  kForward = 15,
  kBack = 16,
  kSeparatorAfterSteps = 17,
  kPrint = 18,
  kSeparatorAfterPrint = 19,
  kSettings = 20,
  kSeparatorAfterSettings = 21,
  kAbout = 22,
};
inline constexpr int32_t kContextMenuEntryCount = 23;

// One entry: the command it carries (0 for a separator, and for entry 0),
// whether the menu shows it, whether it can be chosen, whether it carries
// a check mark.
struct ContextMenuEntryState {
  int32_t commandId = 0;
  bool present = false;
  bool enabled = false;
  bool checked = false;
};

// The table a right click builds (Player::buildContextMenuState), with the
// link under the click when it was on a link of a text field.
struct ContextMenuState {
  ContextMenuEntryState entries[kContextMenuEntryCount];
  const ContextMenuEntryState& operator[](ContextMenuEntry entry) const {
    return entries[static_cast<int32_t>(entry)];
  }
  ContextMenuEntryState& operator[](ContextMenuEntry entry) { return entries[static_cast<int32_t>(entry)]; }
  bool onTextField() const { return (*this)[ContextMenuEntry::kTextField].present; }
};

// The words a host's menus are brought up to date from when they open
// (Player::fillHostMenuState): the edit commands from the focused text
// field, the view, quality and playback states from the root movie.
struct HostMenuState {
  bool cutEnabled = false;
  bool copyEnabled = false;
  bool clearEnabled = false;
  bool pasteEnabled = false;
  bool selectAllEnabled = false;
  bool qualityLowChecked = false;
  bool qualityMediumChecked = false;
  bool qualityHighChecked = false;
  bool zoomInEnabled = false;
  bool zoomOutEnabled = false;
  bool actualSizeEnabled = false;
  bool actualSizeChecked = false;
  bool showAllEnabled = false;
  bool showAllChecked = false;
  bool playEnabled = false;
  bool playChecked = false;
  bool loopEnabled = false;
  bool loopChecked = false;
  bool rewindEnabled = false;
  bool forwardEnabled = false;
  bool backEnabled = false;
  bool printEnabled = false;
  // The settings panel belongs to another part of the player; until it
  // exists this stays false and the item is greyed.
  bool settingsEnabled = false;
};
