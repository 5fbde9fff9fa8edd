// Player: the context menu as a window host shows it: the state table of a
// right click, the menu-state words of the host's menus and the text field
// a right click focuses.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/render/ViewTransform.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/Timeline.h"
#include "player/Player.h"
#include "runtime/memory/Memory.h"

namespace {

// What the standard items are decided from.
struct MenuFacts {
  bool loaded = false;      //!< the root movie's header has been read
  bool animated = false;    //!< it has more than one frame
  bool playing = false;
  bool looping = false;
  int32_t frame = 0;
  int32_t frameCount = 0;
  bool zoomed = false;      //!< part of the frame is shown
  bool actualSize = false;  //!< one twip per twentieth of a pixel, nothing zoomed
  int32_t quality = 0;
};

// Both the right-click table and the host's own menus are decided from this one snapshot, so the
// two judge zoom, playback and quality alike. Without a root movie, or before its header is read,
// the frame facts keep their defaults of zero and false, while zoom and quality are read in either
// case.
MenuFacts menuFacts(const Player& player) {
  MenuFacts facts;
  const MovieInstance* root = player.rootMovie();
  facts.loaded = root != nullptr && root->isHeaderParsed();
  if (facts.loaded) {
    facts.frameCount = root->frameCount();
    facts.frame = root->currentFrame();
    facts.animated = facts.frameCount > 1;
    facts.playing = root->hasFlag(TimelineFlag::kPlaying);
    facts.looping = root->hasFlag(TimelineFlag::kLoop);
  }
  // An empty view rectangle stands for the whole frame being shown.
  facts.zoomed = !player.viewRect().isEmpty();
  // Only the mode bits of the scale word are compared. Zoom is tested first, so zoomed and
  // actualSize are never both true.
  facts.actualSize = !facts.zoomed && (player.scaleWord() & ScaleWord::kModeMask) == ScaleWord::kNoScale;
  facts.quality = player.quality();
  return facts;
}

// Finds the edit text under a window point. Null covers several cases alike: no stage or display
// list, nothing hit, a node of another kind, or a field that the text input does not have.
DisplayNode* textFieldAt(Player& player, int32_t x, int32_t y) {
  StageView* view = player.stage();
  if (view == nullptr || !view->hasDisplayList()) return nullptr;
  DisplayNode* node = view->interactiveHitTest(IntPoint{x, y}, false);
  if (node == nullptr || node->definition == nullptr || node->definition->kind != DefinitionKind::kEditText) {
    return nullptr;
  }
  return player.textFieldInput().hasField(*node) ? node : nullptr;
}

// Masks enabled and checked with present, so callers can pass raw facts. For a one-frame movie the
// play item is passed as enabled but ends up neither present nor enabled.
void setEntry(ContextMenuState& state, ContextMenuEntry entry, int32_t command, bool present, bool enabled,
              bool checked) {
  ContextMenuEntryState& slot = state[entry];
  slot.commandId = command;
  slot.present = present;
  slot.enabled = present && enabled;
  slot.checked = present && checked;
}

// A separator shows only between two shown items, so that removed groups
// leave no doubled or dangling separators.
void placeSeparators(ContextMenuState& state) {
  // Pending holds the first separator met since the last shown item, or -1. With a shown item,
  // separator 3, a hidden item, separator 5 and a shown item, 3 is kept pending, 5 stays hidden,
  // and the last item turns 3 on. A separator after the last shown item stays pending and is never
  // turned on. Entry 0 is not visited.
  bool shownBefore = false;
  int32_t pending = -1;
  for (int32_t index = 1; index < kContextMenuEntryCount; ++index) {
    ContextMenuEntryState& entry = state.entries[index];
    const bool quality = index == static_cast<int32_t>(ContextMenuEntry::kQualityMedium) ||
                         index == static_cast<int32_t>(ContextMenuEntry::kQualityLow);
    // The high entry alone stands for the quality group in this walk; all three are given the same
    // present value.
    if (quality) continue;  // inside the submenu
    if (entry.commandId == 0) {
      entry.present = false;
      if (shownBefore && pending < 0) pending = index;
      continue;
    }
    if (!entry.present) continue;
    if (pending >= 0) state.entries[pending].present = true;
    pending = -1;
    shownBefore = true;
  }
}

}  // namespace

// The pointers are nulled after freeing because every menu build calls this again and would
// otherwise free the same texts twice.
void Player::clearContextMenuLink() {
  freeMemory(m_contextMenuLinkUrl);
  freeMemory(m_contextMenuLinkTarget);
  m_contextMenuLinkUrl = nullptr;
  m_contextMenuLinkTarget = nullptr;
}

void Player::focusTextAt(int32_t x, int32_t y) {
  if (DisplayNode* field = textFieldAt(*this, x, y)) focusTextField(field);
}

// The result refers to the player's single table, which the next call overwrites. The list handed
// out through customOut stays owned by the player and may be null.
const ContextMenuState& Player::buildContextMenuState(int32_t x, int32_t y, CustomMenuItem** customOut) {
  namespace Command = ContextMenuCommand;
  using Entry = ContextMenuEntry;
  ContextMenuState& state = m_contextMenu;
  state = ContextMenuState();
  // The previous click's link goes first, or a click away from any field would still carry it.
  clearContextMenuLink();
  if (DisplayNode* field = textFieldAt(*this, x, y)) {
    state[Entry::kTextField].present = true;
    IntPoint local{x, y};
    // The click is in window coordinates and the link lookup works in the field's own, so a copy
    // of the point is converted in place.
    stageToNodePoint(*field, &local, StageSpace::kWindow);
    char* url = nullptr;
    char* target = nullptr;
    // On success the player keeps both texts until clearContextMenuLink frees them.
    if (textFieldInput().linkTargetAt(*field, local, &url, &target)) {
      m_contextMenuLinkUrl = url;
      m_contextMenuLinkTarget = target;
    }
  }
  const MenuFacts facts = menuFacts(*this);
  const bool loaded = facts.loaded;
  const bool animated = facts.animated;
  setEntry(state, Entry::kZoomIn, Command::kZoomIn, loaded, true, false);
  setEntry(state, Entry::kZoomInAtClick, Command::kZoomInAtClick, loaded, true, false);
  setEntry(state, Entry::kZoomOut, Command::kZoomOut, loaded, facts.zoomed, false);
  setEntry(state, Entry::kShowAll, Command::kShowAll, loaded, true, !facts.zoomed && !facts.actualSize);
  // The three tests split the whole range of quality: 2 and up, exactly 1, 0 and below. One and
  // only one item is therefore checked once a movie is loaded.
  setEntry(state, Entry::kQualityHigh, Command::kQualityHigh, loaded, true, facts.quality >= 2);
  setEntry(state, Entry::kQualityMedium, Command::kQualityMedium, loaded, true, facts.quality == 1);
  setEntry(state, Entry::kQualityLow, Command::kQualityLow, loaded, true, facts.quality <= 0);
  setEntry(state, Entry::kActualSize, Command::kActualSize, loaded, true, facts.actualSize);
  setEntry(state, Entry::kPlay, Command::kPlay, animated, true, facts.playing);
  setEntry(state, Entry::kLoop, Command::kLoop, animated, true, facts.looping);
  // Frames count from zero. In a ten-frame movie, frame 0 disables rewind and back, and frame 9
  // disables forward because 9 + 1 is not below 10.
  setEntry(state, Entry::kRewind, Command::kRewind, animated, facts.frame > 0, false);
  setEntry(state, Entry::kForward, Command::kForward, animated, facts.frame + 1 < facts.frameCount, false);
  setEntry(state, Entry::kBack, Command::kBack, animated, facts.frame > 0, false);
  setEntry(state, Entry::kPrint, Command::kPrint, loaded, true, false);
  // The settings panel is not part of this player: the item shows greyed.
  setEntry(state, Entry::kSettings, Command::kSettings, true, false, false);
  setEntry(state, Entry::kAbout, Command::kAbout, true, true, false);
  // This has to come after every setEntry call, since it reads the present flags they set.
  placeSeparators(state);
  if (customOut != nullptr) *customOut = m_customMenuItems;
  return state;
}

// The reset leaves all edit commands off unless a known text field has the focus.
void Player::fillHostMenuState(HostMenuState& out) {
  out = HostMenuState();
  if (DisplayNode* field = focusedText(); field != nullptr && textFieldInput().hasField(*field)) {
    const TextFieldInput& text = textFieldInput();
    const bool editable = text.isEditable(*field);
    const bool selection = text.hasSelection(*field);
    // Cut and clear change the text, so they need an editable field as well as a selection. A
    // read-only field with selected text offers copy but not cut, clear or paste.
    out.cutEnabled = editable && selection;
    out.copyEnabled = selection;
    out.clearEnabled = editable && selection;
    out.pasteEnabled = editable;
    out.selectAllEnabled = text.textLength(*field) > 0;
  }
  const MenuFacts facts = menuFacts(*this);
  // Unlike in the right-click table, the quality checks here do not wait for a loaded movie.
  out.qualityHighChecked = facts.quality >= 2;
  out.qualityMediumChecked = facts.quality == 1;
  out.qualityLowChecked = facts.quality <= 0;
  out.zoomInEnabled = facts.loaded;
  // No setEntry masks these values, so each one is combined with loaded or animated here.
  out.zoomOutEnabled = facts.loaded && facts.zoomed;
  out.actualSizeEnabled = facts.loaded;
  out.actualSizeChecked = facts.loaded && facts.actualSize;
  out.showAllEnabled = facts.loaded;
  out.showAllChecked = facts.loaded && !facts.zoomed && !facts.actualSize;
  out.playEnabled = facts.animated;
  out.playChecked = facts.animated && facts.playing;
  out.loopEnabled = facts.animated;
  out.loopChecked = facts.animated && facts.looping;
  out.rewindEnabled = facts.animated && facts.frame > 0;
  out.forwardEnabled = facts.animated && facts.frame + 1 < facts.frameCount;
  out.backEnabled = facts.animated && facts.frame > 0;
  out.printEnabled = facts.loaded;
  out.settingsEnabled = false;
}
