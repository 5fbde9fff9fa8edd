// KoreanComposition: the composition message's steps on the player and its
// focused text field.
#include "winplatform/host/KoreanComposition.h"

#include "movie/display/TextFieldInput.h"
#include "player/Player.h"
#include "runtime/memory/Memory.h"
#include "winplatform/host/InputMethodSupport.h"
#include "winplatform/host/KeyEventMapping.h"
#include "winplatform/os/CodePage.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/WindowMessages.h"

namespace {

constexpr int32_t kKoreanCodePage = 949;
// The longest character of the code pages a layout can have, in bytes.
constexpr int32_t kMaxCharacterBytes = 3;
// What a code page gives for a unit it has no character for.
constexpr char kDefaultCharacter = '?';

// The composition text for the lifetime of the scope.
class UnitsScope {
 public:
  explicit UnitsScope(char16_t* units) : m_units(units) {}
  ~UnitsScope() { freeMemory(m_units); }
  UnitsScope(const UnitsScope&) = delete;
  UnitsScope& operator=(const UnitsScope&) = delete;
  const char16_t* units() const { return m_units; }

 private:
  char16_t* m_units;
};

// Keys for the field the composition is shown in: through the player's
// key dispatch while the field holds text, else to the field itself (the
// dispatch passes an empty field's keys on to navigation).
void sendToFocusedField(Player& player, const KeyEvent& event) {
  DisplayNode* field = player.focusedText();
  if (field == nullptr) return;
  TextFieldInput& fields = player.textFieldInput();
  if (fields.textLength(*field) > 0) {
    (void)player.keyPress(event, nullptr);
  } else {
    (void)fields.handleKey(*field, event);
  }
}

void removeShownCharacter(Player& player) {
  sendToFocusedField(player, makeKeyEvent(kVkBack, KeyCodeKind::kVirtualKey));
}

// The character events that type one unit in the code page (a layout
// whose code page cannot be read types in the system's): its bytes, each a
// character. A unit the code page has no character for is typed as itself
// rather than as the code page's default character, which would lose it.
int32_t characterEvents(int32_t codePage, char16_t unit, KeyEvent* events) {
  const uint32_t page = codePage > 0 ? static_cast<uint32_t>(codePage) : systemCodePage();
  char bytes[kMaxCharacterBytes];
  const int32_t count = utf16ToCodePage(page, &unit, 1, bytes, kMaxCharacterBytes);
  const bool lost = count <= 0 || (count == 1 && bytes[0] == kDefaultCharacter && unit != kDefaultCharacter);
  if (lost) {
    events[0] = makeKeyEvent(unit, KeyCodeKind::kCharacter);
    return 1;
  }
  for (int32_t i = 0; i < count; ++i) events[i] = makeKeyEvent(static_cast<uint8_t>(bytes[i]), KeyCodeKind::kCharacter);
  return count;
}

void showComposition(Player& player, uint8_t& composing, const char16_t* units) {
  if (composing != 0 && player.focusedText() != nullptr) removeShownCharacter(player);
  if (units[0] == 0) {
    composing = 0;
    player.setCompositionActive(false);
    return;
  }
  KeyEvent events[kMaxCharacterBytes];
  const int32_t count = characterEvents(kKoreanCodePage, units[0], events);
  for (int32_t i = 0; i < count && player.focusedText() != nullptr; ++i) sendToFocusedField(player, events[i]);
  if (composing == 0) {
    composing = 1;
    player.setCompositionActive(true);
  }
}

void typeResult(Player& player, int32_t codePage, uint8_t& composing, const char16_t* units) {
  if (codePage == kKoreanCodePage && composing != 0) {
    composing = 0;
    player.setCompositionActive(false);
    if (player.focusedText() != nullptr) removeShownCharacter(player);
  }
  for (const char16_t* unit = units; *unit != 0; ++unit) {
    KeyEvent events[kMaxCharacterBytes];
    const int32_t count = characterEvents(codePage, *unit, events);
    for (int32_t i = 0; i < count; ++i) (void)player.keyPress(events[i], nullptr);
  }
}

}  // namespace

CompositionMessageResult handleImeComposition(Player& player, Window* window, uint8_t& composing, intptr_t flags) {
  const int32_t codePage = keyboardLayoutCodePage();
  if ((flags & kImeCompositionString) != 0 && codePage == kKoreanCodePage) {
    UnitsScope text(imeCompositionString(window, player, CompositionPart::kComposition));
    if (text.units() == nullptr) return CompositionMessageResult::kPassOn;
    showComposition(player, composing, text.units());
    return CompositionMessageResult::kHandled;
  }
  if ((flags & kImeResultString) != 0) {
    UnitsScope text(imeCompositionString(window, player, CompositionPart::kResult));
    if (text.units() == nullptr) return CompositionMessageResult::kPassOn;
    typeResult(player, codePage, composing, text.units());
    return CompositionMessageResult::kHandled;
  }
  return CompositionMessageResult::kPassOn;
}
