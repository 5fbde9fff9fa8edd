// Key records from virtual keys and characters: the special keys, the
// keypad, the modifiers' locations, and the characters of keys under shift
// and caps lock.
#include "winplatform/host/KeyEventMapping.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "winplatform/os/KeyboardState.h"

namespace {

// A US keyboard whose held keys and lock keys the test sets: letter keys
// give their capital, digit and punctuation keys their unshifted
// character, keypad keys none (as with num lock off).
class FakeKeyboard final : public KeyboardReader {
 public:
  bool keyIsDown(int32_t virtualKey) const override { return down.count(virtualKey) != 0; }
  bool keyIsToggled(int32_t virtualKey) const override { return toggled.count(virtualKey) != 0; }
  int32_t unshiftedCharacter(int32_t virtualKey) const override {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9') || virtualKey == ' ') {
      return virtualKey;
    }
    auto found = extra.find(virtualKey);
    return found != extra.end() ? found->second : 0;
  }

  std::set<int32_t> down;
  std::set<int32_t> toggled;
  std::map<int32_t, int32_t> extra = {
      {kVkOem1, ';'}, {kVkOemPlus, '='}, {kVkOemComma, ','}, {kVkOemMinus, '-'}, {kVkOemPeriod, '.'},
      {kVkOem2, '/'}, {kVkOem3, '`'},   {kVkOem4, '['},     {kVkOem5, '\\'},   {kVkOem6, ']'},
      {kVkOem7, '\''},
  };
};

struct KeyRow {
  int32_t virtualKey;
  int32_t code;
  bool special;
  bool numpad;
  int32_t location;
};

// Every key the table names a code for, with num lock on and no modifier
// held. Each record also translates back to its own key, the way script
// reads a key's code.
TEST(MakeKeyEvent, EveryNamedKeyGivesItsCodeAndTranslatesBackToTheKey) {
  std::vector<KeyRow> rows = {
      {16, 101, true, false, KeyLocation::kLeft}, {17, 102, true, false, KeyLocation::kLeft},
      {8, 8, true, false, 0},    {9, 18, true, false, 0},   {12, 7, true, false, 0},   {13, 13, true, false, 0},
      {19, 22, true, false, 0},  {20, 23, true, false, 0},  {27, 19, true, false, 0},  {32, 32, true, false, 0},
      {33, 16, true, false, 0},  {34, 17, true, false, 0},  {35, 4, true, false, 0},   {36, 3, true, false, 0},
      {37, 1, true, false, 0},   {38, 14, true, false, 0},  {39, 2, true, false, 0},   {40, 15, true, false, 0},
      {45, 5, true, false, 0},   {46, 6, true, false, 0},   {91, 56, true, false, 0},  {92, 57, true, false, 0},
      {93, 58, true, false, 0},  {144, 24, true, false, 0}, {145, 25, true, false, 0},
  };
  for (int32_t digit = 0; digit <= 9; ++digit) rows.push_back({0x60 + digit, '0' + digit, false, true, KeyLocation::kNumpad});
  const char operators[] = {'*', '+', ',', '-', '.', '/'};
  for (int32_t i = 0; i < 6; ++i) rows.push_back({0x6A + i, operators[i], false, true, KeyLocation::kNumpad});
  for (int32_t n = 1; n <= 15; ++n) rows.push_back({0x6F + n, 40 + n, true, false, 0});

  FakeKeyboard keyboard;
  keyboard.toggled.insert(kVkNumLock);
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.virtualKey);
    KeyEvent event = makeKeyEvent(row.virtualKey, KeyCodeKind::kVirtualKey, keyboard);
    EXPECT_EQ(event.code, row.code);
    EXPECT_EQ(event.special, row.special ? 1 : 0);
    EXPECT_EQ(event.numpad, row.numpad ? 1 : 0);
    EXPECT_EQ(event.location, row.location);
    EXPECT_EQ(event.shift, 0);
    EXPECT_EQ(event.control, 0);
    EXPECT_EQ(event.keyState, 0);
    EXPECT_EQ(event.down, 1);
    EXPECT_EQ(event.cachedVirtualKey, -1);
    EXPECT_EQ(event.virtualKey(), row.virtualKey);
  }
  EXPECT_EQ(makeKeyEvent(kVkF12, KeyCodeKind::kVirtualKey, keyboard).code, 52);
}

// The keypad's digits are characters only with num lock on; without it the
// key goes through the layout like any other key and keeps its virtual key.
// The operators stay keypad characters either way.
TEST(MakeKeyEvent, KeypadDigitsNeedNumLock) {
  FakeKeyboard keyboard;
  KeyEvent five = makeKeyEvent(0x65, KeyCodeKind::kVirtualKey, keyboard);
  EXPECT_EQ(five.code, 0);
  EXPECT_EQ(five.numpad, 0);
  EXPECT_EQ(five.special, 0);
  EXPECT_EQ(five.location, KeyLocation::kUnspecified);
  EXPECT_EQ(five.cachedVirtualKey, 0x65);
  EXPECT_EQ(five.virtualKey(), 0x65);

  KeyEvent plus = makeKeyEvent(kVkAdd, KeyCodeKind::kVirtualKey, keyboard);
  EXPECT_EQ(plus.code, '+');
  EXPECT_EQ(plus.numpad, 1);

  keyboard.toggled.insert(kVkNumLock);
  five = makeKeyEvent(0x65, KeyCodeKind::kVirtualKey, keyboard);
  EXPECT_EQ(five.code, '5');
  EXPECT_EQ(five.numpad, 1);
  EXPECT_EQ(five.location, KeyLocation::kNumpad);
}

// Shift and control report the right-hand location while their own
// right-hand key is held, and the key's own down state.
TEST(MakeKeyEvent, ModifiersReportTheirSideAndDownState) {
  struct Case {
    const char* name;
    int32_t key;
    std::set<int32_t> held;
    int32_t location;
  };
  const Case cases[] = {
      {"left shift", kVkShift, {kVkShift, kVkLeftShift}, KeyLocation::kLeft},
      {"right shift", kVkShift, {kVkShift, kVkRightShift}, KeyLocation::kRight},
      {"shift beside right control", kVkShift, {kVkShift, kVkRightControl}, KeyLocation::kLeft},
      {"left control", kVkControl, {kVkControl, kVkLeftControl}, KeyLocation::kLeft},
      {"right control", kVkControl, {kVkControl, kVkRightControl}, KeyLocation::kRight},
      {"control beside right shift", kVkControl, {kVkControl, kVkRightShift}, KeyLocation::kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard keyboard;
    keyboard.down = c.held;
    KeyEvent event = makeKeyEvent(c.key, KeyCodeKind::kVirtualKey, keyboard);
    EXPECT_EQ(event.location, c.location);
    EXPECT_EQ(event.keyState, 1);
  }
}

// Shift and control (without alt) set their bytes for keys and typed
// characters alike; a typed character is its own code with no key state.
TEST(MakeKeyEvent, ModifierBytesAndTypedCharacters) {
  FakeKeyboard keyboard;
  keyboard.down = {kVkShift, kVkControl, 'Q'};
  KeyEvent key = makeKeyEvent('Q', KeyCodeKind::kVirtualKey, keyboard);
  EXPECT_EQ(key.shift, 1);
  EXPECT_EQ(key.control, 1);
  EXPECT_EQ(key.keyState, 1);
  EXPECT_EQ(key.code, 'Q');
  EXPECT_EQ(key.cachedVirtualKey, 'Q');

  keyboard.down.insert(kVkMenu);
  KeyEvent withAlt = makeKeyEvent('Q', KeyCodeKind::kVirtualKey, keyboard);
  EXPECT_EQ(withAlt.control, 0);
  EXPECT_EQ(withAlt.shift, 1);

  keyboard.down = {kVkControl};
  KeyEvent typed = makeKeyEvent(0xAC00, KeyCodeKind::kCharacter, keyboard);
  EXPECT_EQ(typed.code, 0xAC00);
  EXPECT_EQ(typed.control, 1);
  EXPECT_EQ(typed.special, 0);
  EXPECT_EQ(typed.keyState, 0);
  EXPECT_EQ(typed.location, KeyLocation::kUnspecified);
  EXPECT_EQ(typed.cachedVirtualKey, -1);
}

TEST(CharacterForVirtualKey, ShiftAndCapsLockChooseCaseAndPunctuation) {
  struct Case {
    int32_t key;
    bool shift;
    bool caps;
    int32_t character;
  };
  const Case cases[] = {
      {'A', false, false, 'a'}, {'A', true, false, 'A'},  {'A', false, true, 'A'},   {'A', true, true, 'a'},
      {'1', false, false, '1'}, {'1', true, false, 33},   {'1', false, true, '1'},   {'1', true, true, 33},
      {kVkOem1, false, false, ';'}, {kVkOem1, true, false, ':'}, {kVkOem7, true, true, '"'},
      {kVkOem3, true, false, '~'},  {' ', true, false, ' '},     {300, true, true, 300},
      {-5, false, false, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.shift ? " shift" : "") << (c.caps ? " caps" : ""));
    FakeKeyboard keyboard;
    if (c.shift) keyboard.down.insert(kVkShift);
    if (c.caps) keyboard.toggled.insert(kVkCapital);
    EXPECT_EQ(characterForVirtualKey(c.key, keyboard), c.character);
    // A key without a table entry carries the same character in its record.
    if (c.key >= 'A' && c.key <= 'Z') {
      EXPECT_EQ(makeKeyEvent(c.key, KeyCodeKind::kVirtualKey, keyboard).code, c.character);
    }
  }
}

// A layout character above 127 is taken as it is, whatever shift and caps
// lock say.
TEST(CharacterForVirtualKey, CharactersAboveAsciiAreKept) {
  FakeKeyboard keyboard;
  keyboard.extra[0xE2] = 0xE9;
  keyboard.down.insert(kVkShift);
  keyboard.toggled.insert(kVkCapital);
  EXPECT_EQ(characterForVirtualKey(0xE2, keyboard), 0xE9);
  keyboard.down.clear();
  keyboard.toggled.clear();
  EXPECT_EQ(characterForVirtualKey(0xE2, keyboard), 0xE9);
}

TEST(ShiftedCharacter, UnitedStatesPunctuationAndDigits) {
  const std::pair<int32_t, int32_t> pairs[] = {
      {39, 34}, {44, 60}, {45, 95}, {46, 62}, {47, 63}, {48, 41}, {49, 33}, {50, 64}, {51, 35}, {52, 36}, {53, 37},
      {54, 94}, {55, 38}, {56, 42}, {57, 40}, {59, 58}, {61, 43}, {91, 123}, {92, 124}, {93, 125}, {96, 126},
  };
  for (const auto& [plain, shifted] : pairs) EXPECT_EQ(shiftedCharacter(plain), shifted) << plain;
  for (int32_t unchanged : {int32_t{'a'}, int32_t{'A'}, int32_t{' '}, int32_t{'!'}, int32_t{'~'}, 0, 200}) EXPECT_EQ(shiftedCharacter(unchanged), unchanged);
}

}  // namespace
