// Tests of the virtual-key translation of key records: special keys,
// keypad characters, the printable table and codes outside every table.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "text/KeyEvent.h"

namespace {

struct VirtualKeyCase {
  const char* what;
  int32_t code;
  uint32_t flags;
  int32_t virtualKey;
};

constexpr uint32_t kSpecial = KeyFlag::kSpecial;
constexpr uint32_t kNumpad = KeyFlag::kNumpad;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

const VirtualKeyCase kCases[] = {
    // Special key numbers.
    {"left arrow", 1, kSpecial, 37},
    {"right arrow", 2, kSpecial, 39},
    {"home", 3, kSpecial, 36},
    {"end", 4, kSpecial, 35},
    {"insert", 5, kSpecial, 45},
    {"delete", 6, kSpecial, 46},
    {"clear", 7, kSpecial, 12},
    {"backspace", 8, kSpecial, 8},
    {"enter", 13, kSpecial, 13},
    {"up arrow", 14, kSpecial, 38},
    {"down arrow", 15, kSpecial, 40},
    {"page up", 16, kSpecial, 33},
    {"page down", 17, kSpecial, 34},
    {"tab", 18, kSpecial, 9},
    {"escape", 19, kSpecial, 27},
    {"pause", 22, kSpecial, 19},
    {"caps lock", 23, kSpecial, 20},
    {"num lock", 24, kSpecial, 144},
    {"scroll lock", 25, kSpecial, 145},
    {"space", 32, kSpecial, 32},
    {"function key 1", 41, kSpecial, 112},
    {"function key 15", 55, kSpecial, 126},
    {"left system key", 56, kSpecial, 91},
    {"right system key", 57, kSpecial, 92},
    {"menu key", 58, kSpecial, 93},
    {"shift", 101, kSpecial, 16},
    {"control", 102, kSpecial, 17},
    {"alt", 104, kSpecial, 18},
    // Numbers between and around the table have no key.
    {"special 0", 0, kSpecial, -1},
    {"special 9", 9, kSpecial, -1},
    {"special 20", 20, kSpecial, -1},
    {"special 40, below the function keys", 40, kSpecial, -1},
    {"special 59, past the menu key", 59, kSpecial, -1},
    {"special 103, between control and alt", 103, kSpecial, -1},
    {"special 105", 105, kSpecial, -1},
    {"special negative", -1, kSpecial, -1},
    {"special least", kMin, kSpecial, -1},
    {"special greatest", kMax, kSpecial, -1},
    // Keypad characters: digits 48 above, operators 64 above.
    {"keypad 0", '0', kNumpad, 96},
    {"keypad 9", '9', kNumpad, 105},
    {"keypad *", '*', kNumpad, 106},
    {"keypad +", '+', kNumpad, 107},
    {"keypad -", '-', kNumpad, 109},
    {"keypad .", '.', kNumpad, 110},
    {"keypad /", '/', kNumpad, 111},
    // Sums at the ends of the range wrap instead of overflowing.
    {"keypad greatest", kMax, kNumpad, kMin + 47},
    {"keypad least", kMin, kNumpad, kMin + 64},
    // Printable characters on a US keyboard: shifted and plain characters
    // share their key.
    {"A", 'A', 0, 65},
    {"a", 'a', 0, 65},
    {"Z", 'Z', 0, 90},
    {"z", 'z', 0, 90},
    {"0", '0', 0, 48},
    {"9", '9', 0, 57},
    {"!", '!', 0, 49},
    {"@", '@', 0, 50},
    {"#", '#', 0, 51},
    {"$", '$', 0, 52},
    {"%", '%', 0, 53},
    {"^", '^', 0, 54},
    {"&", '&', 0, 55},
    {"*", '*', 0, 56},
    {"(", '(', 0, 57},
    {")", ')', 0, 48},
    {";", ';', 0, 186},
    {":", ':', 0, 186},
    {"=", '=', 0, 187},
    {"+", '+', 0, 187},
    {",", ',', 0, 188},
    {"<", '<', 0, 188},
    {"-", '-', 0, 189},
    {"_", '_', 0, 189},
    {".", '.', 0, 190},
    {">", '>', 0, 190},
    {"/", '/', 0, 191},
    {"?", '?', 0, 191},
    {"`", '`', 0, 192},
    {"~", '~', 0, 192},
    {"[", '[', 0, 219},
    {"{", '{', 0, 219},
    {"backslash", '\\', 0, 220},
    {"|", '|', 0, 220},
    {"]", ']', 0, 221},
    {"}", '}', 0, 221},
    {"'", '\'', 0, 222},
    {"\"", '"', 0, 222},
    // Everything else is its own code.
    {"pause character", 19, 0, 19},
    {"space character", ' ', 0, 32},
    {"delete character", 127, 0, 127},
    {"character 0", 0, 0, 0},
    {"e acute", 0xE9, 0, 0xE9},
    {"negative character", -7, 0, -7},
    {"greatest character", kMax, 0, kMax},
};

TEST(KeyEvent, VirtualKeysOfSpecialKeysCharactersAndKeypad) {
  for (const VirtualKeyCase& row : kCases) {
    SCOPED_TRACE(row.what);
    const KeyEvent event(row.code, row.flags, KeyMotion::kPress);
    EXPECT_EQ(event.virtualKey(), row.virtualKey);
  }
}

// The shift byte does not change the key; the record keeps what it worked
// out, so a later change of the code does not.
TEST(KeyEvent, TheVirtualKeyIsWorkedOutOnceAndKept) {
  const KeyEvent shifted('q', KeyFlag::kShift, KeyMotion::kPress);
  EXPECT_EQ(shifted.cachedVirtualKey, -1);
  EXPECT_EQ(shifted.virtualKey(), 81);
  EXPECT_EQ(shifted.cachedVirtualKey, 81);
  KeyEvent kept = shifted;
  kept.code = '1';
  EXPECT_EQ(kept.virtualKey(), 81);
}

// Every printable character has a key of the desktop range: a letter or
// digit key, or one of the punctuation keys.
TEST(KeyEvent, EveryPrintableCharacterHasAKey) {
  for (int32_t code = 33; code <= 126; ++code) {
    SCOPED_TRACE(code);
    const int32_t key = KeyEvent(code, 0, KeyMotion::kPress).virtualKey();
    const bool letterOrDigit = (key >= 48 && key <= 57) || (key >= 65 && key <= 90);
    const bool punctuation = (key >= 186 && key <= 192) || (key >= 219 && key <= 222);
    EXPECT_TRUE(letterOrDigit || punctuation) << key;
  }
}

}  // namespace
