// The window handler's composition steps: on the Korean layout the
// character being composed is shown in the focused field as code-page bytes
// and replaced as it grows; a result is typed as bytes of the layout's code
// page; other messages go on.
#include "winplatform/host/KoreanComposition.h"

#include <gtest/gtest.h>

#include "winplatform/host/tests/InputMethodTestSupport.h"
#include "winplatform/os/WindowMessages.h"

namespace {

using imetest::FieldPlayer;
using Key = TextFieldDouble::Key;

constexpr Key kBackspace{SpecialKey::kBackspace, true};
constexpr Key byte(int32_t value) { return Key{value, false}; }

// U+3131 (a consonant on its own), U+AC00 and U+B098 in code page 949.
constexpr Key kJamoLead = byte(0xA4);
constexpr Key kJamoTrail = byte(0xA1);
constexpr Key kGaLead = byte(0xB0);
constexpr Key kGaTrail = byte(0xA1);
constexpr Key kNaLead = byte(0xB3);
constexpr Key kNaTrail = byte(0xAA);

CompositionMessageResult compose(FieldPlayer& s, uint8_t& composing, const char16_t* text) {
  s.ime.composition = std::u16string(text);
  return handleImeComposition(s.player(), s.window, composing, kImeCompositionString);
}

CompositionMessageResult finish(FieldPlayer& s, uint8_t& composing, const char16_t* text) {
  s.ime.result = std::u16string(text);
  return handleImeComposition(s.player(), s.window, composing, kImeResultString);
}

// A composition grows from a consonant to a syllable and ends: each new
// state takes the shown character away first; the player hears when the
// composition starts and ends.
TEST(KoreanComposition, TheComposedCharacterIsShownAndReplaced) {
  FieldPlayer s;
  KeyboardCodePageScope page(949);
  s.fields.pairingCodePage = 949;
  s.focusField();
  uint8_t composing = 0;
  EXPECT_EQ(compose(s, composing, u"\u3131"), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 1);
  EXPECT_TRUE(s.player().compositionActive());
  EXPECT_EQ(s.fields.keys, (std::vector<Key>{kJamoLead, kJamoTrail}));
  EXPECT_EQ(s.fieldText(), (std::vector<int32_t>{0xA4A1}));

  EXPECT_EQ(compose(s, composing, u"\uAC00"), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 1);
  EXPECT_EQ(s.fields.keys, (std::vector<Key>{kJamoLead, kJamoTrail, kBackspace, kGaLead, kGaTrail}));
  EXPECT_EQ(s.fieldText(), (std::vector<int32_t>{0xB0A1}));

  EXPECT_EQ(compose(s, composing, u""), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 0);
  EXPECT_FALSE(s.player().compositionActive());
  EXPECT_EQ(s.fields.keys.back(), kBackspace);
  EXPECT_EQ(s.fields.keys.size(), 6u);
  EXPECT_TRUE(s.fieldText().empty());
  // The field heard of the start and the end once each.
  EXPECT_EQ(s.fields.composingChanges, (std::vector<bool>{true, false}));
}

// The result ends the composition, takes the shown character away and
// types every unit of the result; the field ends with the result's bytes.
TEST(KoreanComposition, AResultReplacesTheShownCharacter) {
  FieldPlayer s;
  KeyboardCodePageScope page(949);
  s.fields.pairingCodePage = 949;
  s.focusField();
  uint8_t composing = 0;
  (void)compose(s, composing, u"\uAC00");
  EXPECT_EQ(s.fieldText(), (std::vector<int32_t>{0xB0A1}));
  s.fields.keys.clear();
  EXPECT_EQ(finish(s, composing, u"\uAC00\uB098"), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 0);
  EXPECT_FALSE(s.player().compositionActive());
  EXPECT_EQ(s.fields.keys, (std::vector<Key>{kBackspace, kGaLead, kGaTrail, kNaLead, kNaTrail}));
  EXPECT_EQ(s.fieldText(), (std::vector<int32_t>{0xB0A1, 0xB3AA}));
  EXPECT_EQ(s.fields.composingChanges, (std::vector<bool>{true, false}));
}

// Without a focused field nothing is typed for a composition, yet the
// composition state is kept; a result still goes to the player's keys.
TEST(KoreanComposition, WithoutAFocusedField) {
  FieldPlayer s;
  KeyboardCodePageScope page(949);
  uint8_t composing = 0;
  EXPECT_EQ(compose(s, composing, u"\u3131"), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 1);
  EXPECT_TRUE(s.fields.keys.empty());
  EXPECT_EQ(finish(s, composing, u"\uAC00"), CompositionMessageResult::kHandled);
  EXPECT_EQ(composing, 0);
  EXPECT_TRUE(s.fields.keys.empty());
  // Focused now, the result's bytes reach the field through the player.
  s.focusField();
  EXPECT_EQ(finish(s, composing, u"\uAC00"), CompositionMessageResult::kHandled);
  EXPECT_EQ(s.fields.keys, (std::vector<Key>{kGaLead, kGaTrail}));
}

// On other layouts a composition is left to the window's previous
// procedure, and a result is typed in the layout's code page (the system's
// when the layout's cannot be read), with no backspace. A character the
// code page lacks is typed as itself, not as the code page's '?'.
TEST(KoreanComposition, OtherLayouts) {
  struct Case {
    const char* name;
    uint32_t keyboardPage;
    uint32_t systemPage;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"japanese", 932, 1252, {byte(0x93), byte(0xFA), byte('a')}},
      {"western", 1252, 1252, {byte(0x65E5), byte('a')}},
      {"unreadable, japanese system", 0, 932, {byte(0x93), byte(0xFA), byte('a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldPlayer s;
    KeyboardCodePageScope page(c.keyboardPage);
    CodePageScope system(c.systemPage);
    s.focusField();
    uint8_t composing = 1;
    EXPECT_EQ(compose(s, composing, u"\u65E5"), CompositionMessageResult::kPassOn);
    EXPECT_TRUE(s.fields.keys.empty());
    EXPECT_EQ(finish(s, composing, u"\u65E5a"), CompositionMessageResult::kHandled);
    EXPECT_EQ(s.fields.keys, c.keys);
    s.fields.keys.clear();
    EXPECT_EQ(finish(s, composing, u"?"), CompositionMessageResult::kHandled);
    EXPECT_EQ(s.fields.keys, std::vector<Key>{byte('?')});
    // The flag is the Korean layout's: other layouts leave it.
    EXPECT_EQ(composing, 1);
  }
}

// Messages without a string, and strings the input method cannot give,
// go on to the previous procedure unchanged.
TEST(KoreanComposition, MessagesWithoutAStringPassOn) {
  FieldPlayer s;
  KeyboardCodePageScope page(949);
  s.focusField();
  uint8_t composing = 1;
  EXPECT_EQ(handleImeComposition(s.player(), s.window, composing, 0), CompositionMessageResult::kPassOn);
  EXPECT_EQ(handleImeComposition(s.player(), s.window, composing, 0x10), CompositionMessageResult::kPassOn);
  s.ime.composition.reset();
  s.ime.result.reset();
  EXPECT_EQ(handleImeComposition(s.player(), s.window, composing, kImeCompositionString),
            CompositionMessageResult::kPassOn);
  EXPECT_EQ(handleImeComposition(s.player(), s.window, composing, kImeResultString), CompositionMessageResult::kPassOn);
  installInputMethodLibrary(nullptr);
  s.ime.composition = u"\u3131";
  EXPECT_EQ(handleImeComposition(s.player(), s.window, composing, kImeCompositionString),
            CompositionMessageResult::kPassOn);
  EXPECT_TRUE(s.fields.keys.empty());
  EXPECT_EQ(composing, 1);
}

// A result whose reading is one ideographic space is dropped, so the
// message goes on and nothing is typed.
TEST(KoreanComposition, ADroppedResultPassesOn) {
  FieldPlayer s(8);
  KeyboardCodePageScope page(949);
  s.focusField();
  uint8_t composing = 0;
  s.ime.resultReading = u"\u3000";
  EXPECT_EQ(finish(s, composing, u"\uAC00"), CompositionMessageResult::kPassOn);
  EXPECT_TRUE(s.fields.keys.empty());
}

}  // namespace
