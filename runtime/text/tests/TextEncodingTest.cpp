// Tests of UTF-8 and UTF-16 conversions, double-byte text, text by movie
// version, byte-order marks and the conversions at the system's edges.
#include "runtime/text/TextEncoding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "winplatform/os/CodePage.h"
#include "tests/support/CodePageScope.h"

namespace {

// A heap copy of exactly the given bytes, without a terminator, so that the
// address sanitizer catches any read past the last one.
class ExactBytes {
 public:
  explicit ExactBytes(const std::string& bytes) : m_size(bytes.size()) {
    m_data = static_cast<char*>(std::malloc(m_size == 0 ? 1 : m_size));
    std::memcpy(m_data, bytes.data(), m_size);
  }
  ~ExactBytes() { std::free(m_data); }
  ExactBytes(const ExactBytes&) = delete;
  ExactBytes& operator=(const ExactBytes&) = delete;
  const char* begin() const { return m_data; }
  const char* end() const { return m_data + m_size; }
  int32_t size() const { return static_cast<int32_t>(m_size); }

 private:
  char* m_data;
  size_t m_size;
};

// Takes ownership of an allocMemory text.
std::string take(char* text) {
  EXPECT_NE(text, nullptr);
  std::string result = text != nullptr ? text : "<null>";
  freeMemory(text);
  return result;
}

std::u16string takeUnits(char16_t* units) {
  EXPECT_NE(units, nullptr);
  std::u16string result = units != nullptr ? units : u"<null>";
  freeMemory(units);
  return result;
}

// A code page number that no conversion knows: the code-page query fails.
constexpr uint32_t kUnknownCodePage = 4;

// ---------------------------------------------------------------------------
// UTF-8 decoding

struct DecodeCase {
  std::string bytes;
  char16_t unit;
  int length;
};

const DecodeCase kDecodeCases[] = {
    {"A", 0x41, 1},
    {"\xC3\xA9", 0xE9, 2},
    {"\xE2\x82\xAC", 0x20AC, 3},
    {"\xF0\x9F\x98\x80", 0xFFFD, 4},  // beyond 16 bits: one replacement, four bytes
    {"\x80", 0x80, 1},                // a stray continuation byte is itself
    {"\xBF", 0xBF, 1},
    {"\xC3" "A", 0xFFFD, 2},          // malformed sequences still skip their class
    {"\xE2\x82" "A", 0xFFFD, 3},
    {"\xE2" "AB", 0xFFFD, 3},
    {"\xC0\x80", 0x0000, 2},          // overlong forms are accepted
    {"\xE0\x80\xAF", 0x002F, 3},
    {"\xED\xA0\x80", 0xD800, 3},      // an encoded surrogate decodes to its unit
    {"\xEF\xBB\xBF", 0xFEFF, 3},
    {"\xF8\x88\x80\x80\x80", 0xFFFD, 5},
    {"\xFC\x84\x80\x80\x80\x80", 0xFFFD, 6},
    {"\xFE", 0xFE, 1},
};

TEST(Utf8DecodeTest, DecodesByClass) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    char16_t unit = 1;
    EXPECT_EQ(utf8DecodeChar(c.bytes.c_str(), &unit), c.length);
    EXPECT_EQ(unit, c.unit);
    EXPECT_EQ(charClassOf(static_cast<uint8_t>(c.bytes[0])), c.length);
    // Bounded by exactly its bytes, the character fits.
    ExactBytes exact(c.bytes);
    unit = 1;
    EXPECT_EQ(utf8DecodeCharBounded(exact.begin(), exact.end(), &unit), c.length);
    EXPECT_EQ(unit, c.unit);
  }
}

TEST(Utf8DecodeTest, TerminatorStopsTheUnboundedDecoder) {
  // The second byte is the terminator, so the third is never looked at.
  const char text[] = "\xE2";
  char16_t unit = 0;
  EXPECT_EQ(utf8DecodeChar(text, &unit), 3);
  EXPECT_EQ(unit, 0xFFFD);
}

TEST(Utf8DecodeTest, BoundedDecoderStopsAtTheEnd) {
  // Each buffer ends exactly inside its character.
  for (const char* bytes : {"\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
    ExactBytes exact(bytes);
    char16_t unit = 0;
    EXPECT_EQ(utf8DecodeCharBounded(exact.begin(), exact.end(), &unit), 0);
    EXPECT_EQ(unit, 0xFFFD);
  }
  ExactBytes one("A");
  char16_t unit = 1;
  EXPECT_EQ(utf8DecodeCharBounded(one.end(), one.end(), &unit), 0);
  EXPECT_EQ(unit, 0);
}

// ---------------------------------------------------------------------------
// utf8ToUtf16

struct ToUtf16Case {
  std::string bytes;
  std::u16string units;  // what the output receives
  int32_t result;        // with output
  int32_t counted;       // without output
};

TEST(Utf8ToUtf16Test, DecodesCountsAndMarksTruncation) {
  const ToUtf16Case cases[] = {
      {"h\xC3\xA9llo", u"h\u00E9llo", 5, 5},
      {"\xE2\x82\xAC" "1", u"\u20AC" "1", 2, 2},
      {"\xF0\x9F\x98\x80", u"\uFFFD", 1, 1},
      // A character running past the input: a 0 unit, counted, in its place.
      {"\xC3", std::u16string(1, u'\0'), 1, 0},
      {"a\xC3", std::u16string(u"a\0", 2), 2, 0},
      {"ab\xE2\x82", std::u16string(u"ab\0", 3), 3, 0},
      {"\xC3" "A", u"\uFFFD", 1, 1},
  };
  for (const ToUtf16Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    ExactBytes exact(c.bytes);
    EXPECT_EQ(utf8ToUtf16(exact.begin(), exact.size(), nullptr, 0), c.counted);
    auto* output = static_cast<char16_t*>(std::malloc(static_cast<size_t>(exact.size()) * sizeof(char16_t)));
    ASSERT_EQ(utf8ToUtf16(exact.begin(), exact.size(), output, exact.size()), c.result);
    EXPECT_EQ(std::u16string(output, static_cast<size_t>(c.result)), c.units);
    std::free(output);
  }
}

TEST(Utf8ToUtf16Test, FullOutputBecomesEmptyAndNoInputGivesZero) {
  char16_t output[2] = {u'x', u'x'};
  EXPECT_EQ(utf8ToUtf16("abc", 3, output, 2), 0);
  EXPECT_EQ(output[0], 0);
  EXPECT_EQ(utf8ToUtf16("abc", 0, output, 2), 0);
  EXPECT_EQ(utf8ToUtf16(nullptr, 3, output, 2), 0);
}

// ---------------------------------------------------------------------------
// UTF-8 encoding

struct EncodeCase {
  char16_t unit;
  std::string bytes;
};

TEST(Utf8EncodeTest, EncodesEveryUnitOnItsOwn) {
  const EncodeCase cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD83D, "\xED\xA0\xBD"},  // surrogates are encoded one by one
      {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    char output[3] = {};
    EXPECT_EQ(utf8EncodeUnit(c.unit, output, output + 3), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(output, c.bytes.size()), c.bytes);
    EXPECT_EQ(utf8EncodeChar(c.unit, output), static_cast<int>(c.bytes.size()));
    // One byte short: nothing is written.
    char shortOutput[3] = {'x', 'x', 'x'};
    EXPECT_EQ(utf8EncodeUnit(c.unit, shortOutput, shortOutput + c.bytes.size() - 1), 0);
    EXPECT_EQ(std::string(shortOutput, 3), "xxx");
  }
}

TEST(Utf8EncodeTest, Utf16ToUtf8CountsAndFailsWhole) {
  const char16_t units[] = {u'a', 0xE9, 0x20AC, 0xDE00};
  EXPECT_EQ(utf16ToUtf8(units, 4, nullptr, 0), 1 + 2 + 3 + 3);
  char output[9];
  ASSERT_EQ(utf16ToUtf8(units, 4, output, 9), 9);
  EXPECT_EQ(std::string(output, 9), "a\xC3\xA9\xE2\x82\xAC\xED\xB8\x80");
  char small[8];
  EXPECT_EQ(utf16ToUtf8(units, 4, small, 8), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(utf16ToUtf8(units, 0, output, 9), 0);
}

// ---------------------------------------------------------------------------
// Allocating conversions

TEST(Utf16AllocTest, Utf8ToUtf16AllocCopiesThenDecodes) {
  struct Case {
    const char* text;
    std::u16string units;
  };
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\x80" "a\xC3\xA9", u"\u0080a\u00E9"},  // bytes below 0xC0 are copied as units
      {"ab\xE2\x82", u"ab"},                   // the truncated character ends the text
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(takeUnits(utf8ToUtf16Alloc(c.text)), c.units);
  }
  EXPECT_EQ(takeUnits(utf8ToUtf16Alloc(nullptr)), u"");
  // A long text of three-byte characters leaves most of its array unused.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xE2\x82\xAC";
  EXPECT_EQ(takeUnits(utf8ToUtf16Alloc(longText.c_str())), std::u16string(200, u'\u20AC'));
}

TEST(Utf16AllocTest, Utf16ToUtf8AllocEncodesAndSwaps) {
  EXPECT_EQ(take(utf16ToUtf8Alloc(u"A\u00E9\u20AC", Utf16ByteOrder::kNative)), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(take(utf16ToUtf8Alloc(u"\U0001F600", Utf16ByteOrder::kNative)), "\xED\xA0\xBD\xED\xB8\x80");
  const char16_t bigEndian[] = {0x4100, 0xE900, 0};
  EXPECT_EQ(take(utf16ToUtf8Alloc(bigEndian, Utf16ByteOrder::kSwapped)), "A\xC3\xA9");
  EXPECT_EQ(take(utf16ToUtf8Alloc(u"", Utf16ByteOrder::kNative)), "");
  EXPECT_EQ(take(utf16ToUtf8Alloc(nullptr, Utf16ByteOrder::kSwapped)), "");
}

// ---------------------------------------------------------------------------
// UTF-16 comparisons and case mapping

TEST(Utf16CompareTest, ComparesUnitsUnsigned) {
  EXPECT_EQ(compareUtf16(u"abc", u"abc"), 0);
  EXPECT_EQ(compareUtf16(u"a", u"\uFFFF"), 'a' - 0xFFFF);
  EXPECT_GT(compareUtf16(u"ab", u"a"), 0);
  EXPECT_EQ(compareUtf16Bounded(u"abX", u"abY", 2), 0);
  EXPECT_EQ(compareUtf16Bounded(u"a", u"b", 0), 0);
  EXPECT_EQ(compareUtf16Bounded(u"a", u"b", -1), 0);
  // The last compared position is mapped too.
  EXPECT_EQ(compareUtf16NoCase(u"\u00C9COLE", u"\u00E9cole", 5), 0);
  EXPECT_EQ(compareUtf16NoCase(u"abC", u"ABd", 3), 'c' - 'd');
  char16_t copy[4];
  copyUtf16(copy, u"xyz");
  EXPECT_EQ(std::u16string(copy), u"xyz");
  EXPECT_EQ(wideStringLength(u"four"), 4);
}

TEST(CaseMappingTest, MapsThroughTheSimpleCaseTables) {
  struct Case {
    char16_t unit;
    char16_t upper;
    char16_t lower;
  };
  const Case cases[] = {
      {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},         {0xE9, 0xC9, 0xE9},
      {0xFF, 0x178, 0xFF},      {0x3C3, 0x3A3, 0x3C3},      {0x3C2, 0x3A3, 0x3C2},
      {0x130, 0x130, u'i'},     {0x212A, 0x212A, u'k'},     {0xDF, 0xDF, 0xDF},
      {0xFF41, 0xFF21, 0xFF41}, {u'1', u'1', u'1'},         {0xD800, 0xD800, 0xD800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    EXPECT_EQ(toUpperUnit(c.unit), c.upper);
    EXPECT_EQ(toLowerUnit(c.unit), c.lower);
  }
  char16_t text[] = u"abc\u00E9";
  mapUpperCase(text + 1);
  EXPECT_EQ(std::u16string(text), u"aBC\u00C9");
  mapLowerCase(text);
  EXPECT_EQ(std::u16string(text), u"abc\u00E9");
}

// ---------------------------------------------------------------------------
// Double-byte text and text by movie version

TEST(DoubleByteTest, LeadBytesFollowTheSystemCodePage) {
  {
    CodePageScope japanese(932);
    EXPECT_TRUE(codePageIsMultibyte());
    EXPECT_TRUE(isLeadByte(0x81));
    EXPECT_TRUE(isLeadByte(0xE0));
    EXPECT_FALSE(isLeadByte(0xA0));
    EXPECT_FALSE(isLeadByte('A'));
  }
  {
    // The code-page query succeeds for 1252 too, so it counts as multibyte
    // (with no lead bytes).
    CodePageScope western(1252);
    EXPECT_TRUE(codePageIsMultibyte());
    EXPECT_FALSE(isLeadByte(0x81));
  }
  {
    CodePageScope unknown(kUnknownCodePage);
    EXPECT_FALSE(codePageIsMultibyte());
    EXPECT_FALSE(isLeadByte(0x81));
  }
}

TEST(DoubleByteTest, DbcsToWideAndBack) {
  CodePageScope japanese(932);
  // Kanji, ASCII, half-width katakana and a lead byte that ends the input,
  // in a buffer that ends exactly at that lead byte.
  ExactBytes bytes("x\x93\xFA" "a\xB1\x93");
  EXPECT_EQ(takeUnits(dbcsToWide(bytes.begin(), 1, bytes.size() - 1)), u"\x93FA" "a\u00B1");
  EXPECT_EQ(takeUnits(dbcsToWide(bytes.begin(), 0, 0)), u"");
  const char16_t units[] = {0x93FA, u'a', 0xB1, 0x835C};
  EXPECT_EQ(take(wideToDbcs(units, 0, 4)), "\x93\xFA" "a\xB1\x83\x5C");
  EXPECT_EQ(take(wideToDbcs(units, 1, 2)), "a\xB1");
}

TEST(DoubleByteTest, CountsAdvancesAndCutsByVersion) {
  CodePageScope japanese(932);
  // "日本" in Shift JIS, then "a": five bytes.
  const char* text = "\x93\xFA\x96\x7B" "a";
  struct Case {
    int version;
    CodePageCharacters characters;
    int32_t count;
  };
  const Case cases[] = {
      {5, CodePageCharacters::kBytes, 5},
      {5, CodePageCharacters::kDoubleByte, 3},
      // From 6 the same bytes are walked as UTF-8: 0x93 is one character,
      // 0xFA a six-byte class cut short by the terminator.
      {6, CodePageCharacters::kDoubleByte, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(characterCount(text, c.version, c.characters), c.count);
  }
  // A lead byte before the terminator counts once.
  EXPECT_EQ(characterCount("a\x93", 5, CodePageCharacters::kDoubleByte), 2);
  EXPECT_EQ(take(substringByCharacters(text, 1, 1, 5, CodePageCharacters::kDoubleByte)), "\x96\x7B");
  EXPECT_EQ(take(substringByCharacters(text, 1, 1, 5, CodePageCharacters::kBytes)), "\xFA");
  EXPECT_EQ(take(substringByCharacters(text, -3, 1, 5, CodePageCharacters::kDoubleByte)), "\x93\xFA");
  EXPECT_EQ(take(substringByCharacters(text, 2, -1, 5, CodePageCharacters::kDoubleByte)), "a");
  EXPECT_EQ(take(substringByCharacters(text, 1, 99, 5, CodePageCharacters::kDoubleByte)), "\x96\x7B" "a");
  EXPECT_EQ(take(substringByCharacters(text, 99, 2, 5, CodePageCharacters::kDoubleByte)), "");
}

TEST(TextByVersionTest, Utf8CharactersFromVersion6) {
  const char* text = "a\xC3\xA9\xE2\x82\xAC" "b";  // "aé€b"
  EXPECT_EQ(characterCount(text, 6, CodePageCharacters::kBytes), 4);
  EXPECT_EQ(characterCount(text, 5, CodePageCharacters::kBytes), 7);
  EXPECT_EQ(advanceCharacters(text, 2, 6), text + 3);
  EXPECT_EQ(advanceCharacters(text, 2, 5), text + 2);
  EXPECT_EQ(advanceCharacters(text, 99, 6), text + 7);
  EXPECT_EQ(take(substringByCharacters(text, 1, 2, 6, CodePageCharacters::kBytes)), "\xC3\xA9\xE2\x82\xAC");
  // A character cut short by the terminator is never stepped past it.
  const char* cut = "a\xE2\x82";
  EXPECT_EQ(characterCount(cut, 6, CodePageCharacters::kBytes), 2);
  EXPECT_EQ(advanceCharacters(cut, 5, 6), cut + 3);

  EXPECT_EQ(utf8StepBack(text + 7, 0, text), text + 7);
  EXPECT_EQ(utf8StepBack(text + 7, 1, text), text + 6);
  EXPECT_EQ(utf8StepBack(text + 6, 1, text), text + 3);
  EXPECT_EQ(utf8StepBack(text + 6, 3, text), text);
  EXPECT_EQ(utf8StepBack(text + 6, 4, text), nullptr);
  // Continuation bytes at the text start belong to no character in it.
  const char* stray = "\x80\x80" "A";
  EXPECT_EQ(utf8StepBack(stray + 2, 1, stray), nullptr);
}

TEST(TextByVersionTest, CompareTextByVersion) {
  struct Case {
    uint32_t codePage;
    int version;
    EngineRevision revision;  // kBase rows run in both revisions unless marked
    bool bothRevisions;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      // Double-byte characters: the same trail byte with different leads.
      {932, 5, EngineRevision::kBase, true, "\x81\x80", "\x82\x80", 0x8180 - 0x8280},
      {932, 5, EngineRevision::kBase, true, "\x93\xFA", "\x93\xFA", 0},
      {932, 5, EngineRevision::kBase, true, "a", "ab", -'b'},
      {932, 5, EngineRevision::kBase, true, "ab", "a", 'b'},
      // 1252 is "multibyte" too, so its bytes compare unsigned.
      {1252, 5, EngineRevision::kBase, true, "\xE9", "a", 0xE9 - 'a'},
      // A code page that cannot be queried: signed bytes, or -1 and 1 in
      // the later revision.
      {kUnknownCodePage, 5, EngineRevision::kBase, false, "\xE9", "a", -23 - 'a'},
      {kUnknownCodePage, 5, EngineRevision::kLater, false, "\xE9", "a", 1},
      {kUnknownCodePage, 5, EngineRevision::kLater, false, "a", "c", -1},
      {kUnknownCodePage, 5, EngineRevision::kLater, false, "abc", "abc", 0},
      // From 6: UTF-16 units.
      {932, 6, EngineRevision::kBase, true, "\xE2\x82\xAC", "\xC3\xA9", 0x20AC - 0xE9},
      {932, 6, EngineRevision::kBase, true, "a\xE2\x82", "a", 0},
  };
  for (const Case& c : cases) {
    if (!c.bothRevisions && c.revision != engineRevision()) continue;
    SCOPED_TRACE(testing::Message() << c.codePage << " v" << c.version << " " << c.a);
    CodePageScope scope(c.codePage);
    EXPECT_EQ(compareTextByVersion(c.a, c.b, c.version), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Conversions at the edges

TEST(ByteOrderMarkTest, DetectsMarks) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
  };
  const Case cases[] = {
      {"", TextEncoding::kSystemCodePage},
      {"\xFF", TextEncoding::kSystemCodePage},
      {"\xFE\xFF", TextEncoding::kUtf16BigEndian},
      {std::string("\xFF\xFE" "A\0", 4), TextEncoding::kUtf16LittleEndian},
      {"\xEF\xBB\xBF" "a", TextEncoding::kUtf8},
      {"\xEF\xBB", TextEncoding::kSystemCodePage},
      {"abc", TextEncoding::kSystemCodePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    ExactBytes exact(c.bytes);
    EXPECT_EQ(detectByteOrderMark(reinterpret_cast<const uint8_t*>(exact.begin()), exact.size()), c.encoding);
  }
  EXPECT_EQ(detectByteOrderMark(nullptr, 4), TextEncoding::kSystemCodePage);
}

// Encoding 5 is the code page of the keyboard layout's language and 6 the
// system's: the two differ when the user types in another language than
// the system's. A keyboard code page that cannot be read converts nothing.
TEST(EdgeConversionTest, UserAndSystemCodePagesAreTheKeyboardsAndTheSystems) {
  struct Case {
    uint32_t systemPage;
    uint32_t keyboardPage;
    int32_t encoding;
    const char* utf8;
  } cases[] = {
      {932, 1252, 5, "\xE2\x80\x9C\xC3\xBA"},
      {932, 1252, 6, "\xE6\x97\xA5"},
      {1252, 932, 5, "\xE6\x97\xA5"},
      {1252, 932, 6, "\xE2\x80\x9C\xC3\xBA"},
      {932, 932, 5, "\xE6\x97\xA5"},
      {932, 0, 5, ""},
      {932, 0, 6, "\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "system " << c.systemPage << ", keyboard " << c.keyboardPage << ", encoding "
                                    << c.encoding);
    CodePageScope system(c.systemPage);
    KeyboardCodePageScope keyboard(c.keyboardPage);
    char* utf8 = decodeTextToUtf8("\x93\xFA", c.encoding);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, c.utf8);
    freeMemory(utf8);
  }
}

TEST(EdgeConversionTest, DecodeTextToUtf8ByEncoding) {
  CodePageScope japanese(932);
  KeyboardCodePageScope western(1252);
  // UTF-16 texts at an odd address, as they come out of loaded data.
  char bigEndian[8] = {'-', 0, 'A', 0, '\xE9', 0, 0};
  char littleEndian[8] = {'-', 'A', 0, '\xAC', ' ', 0, 0};
  struct Case {
    const void* text;
    int32_t encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", 0, "caf\xC3\xA9"},
      {bigEndian + 1, 1, "A\xC3\xA9"},
      {littleEndian + 1, 2, "A\xE2\x82\xAC"},
      {"\xE9\x80", 3, "\xC3\xA9\xE2\x82\xAC"},
      {"\x93\xFA", 4, "\xE6\x97\xA5"},
      {"\x93\xFA", 5, "\xE2\x80\x9C\xC3\xBA"},
      {"\x93\xFA", 6, "\xE6\x97\xA5"},
      {"\x93\xFA", 7, ""},
      {"\x93\xFA", -1, ""},
      {"", 4, ""},
      {"\0\0", 2, ""},
      {nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(take(decodeTextToUtf8(c.text, c.encoding)), c.utf8);
  }
}

TEST(EdgeConversionTest, SystemCodePageRoundTrip) {
  CodePageScope japanese(932);
  const char* utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "1";  // "日本語1"
  const char* shiftJis = "\x93\xFA\x96\x7B\x8C\xEA" "1";
  EXPECT_EQ(take(utf8ToMultiByte(utf8)), shiftJis);
  EXPECT_EQ(take(multiByteToUtf8(shiftJis, 6)), utf8);
  EXPECT_EQ(take(utf8ToMultiByte("ascii")), "ascii");
  EXPECT_EQ(take(utf8ToMultiByte("")), "");
  EXPECT_EQ(take(utf8ToMultiByte(nullptr)), "");
  // A unit the code page lacks becomes the default character; a truncated
  // last character ends the text.
  EXPECT_EQ(take(utf8ToMultiByte("a\xC3\xA4" "b")), "a?b");
  EXPECT_EQ(take(utf8ToMultiByte("a\xE6\x97")), "a");
  // Bad double-byte text: the bad lead byte becomes U+FFFD.
  EXPECT_EQ(take(multiByteToUtf8("\x81\x20" "a", 6)), "\xEF\xBF\xBD a");
  EXPECT_EQ(take(multiByteToUtf8("a\x93", 4)), "a\xEF\xBF\xBD");
  EXPECT_EQ(take(multiByteToUtf8("abc", 2)), "");
  EXPECT_EQ(take(multiByteToUtf8(nullptr, 6)), "");

  // Version 5 text is system-code-page text; from 6 it stays UTF-8.
  EXPECT_EQ(take(legacyTextFromUtf8(utf8, 5)), shiftJis);
  EXPECT_EQ(take(legacyTextFromUtf8(utf8, 6)), utf8);
  EXPECT_EQ(legacyTextFromUtf8(nullptr, 5), nullptr);

  struct ExternalCase {
    const char* text;
    int version;
    SystemCodePageSwitch codePageSwitch;
    const char* utf8;
  };
  const ExternalCase external[] = {
      {shiftJis, 6, SystemCodePageSwitch::kOn, utf8},
      {shiftJis, 6, SystemCodePageSwitch::kOff, shiftJis},
      {shiftJis, 5, SystemCodePageSwitch::kOn, shiftJis},
      {"plain", 6, SystemCodePageSwitch::kOn, "plain"},
      {nullptr, 6, SystemCodePageSwitch::kOn, ""},
  };
  for (const ExternalCase& c : external) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(take(externalTextToUtf8(c.text, c.version, c.codePageSwitch)), c.utf8);
  }
}

TEST(EdgeConversionTest, FailedConversionsGiveEmptyText) {
  CodePageScope unknown(kUnknownCodePage);
  EXPECT_EQ(take(utf8ToMultiByte("\xC3\xA9")), "");
  EXPECT_EQ(take(utf8ToMultiByte("ascii")), "ascii");
  EXPECT_EQ(take(multiByteToUtf8("\xE9", 6)), "");
  EXPECT_EQ(take(multiByteToUtf8("\xE9", 3)), "\xC3\xA9");
  EXPECT_EQ(take(externalTextToUtf8("\xE9", 6, SystemCodePageSwitch::kOn)), "");
}

TEST(EdgeConversionTest, AsciiTest) {
  EXPECT_TRUE(isAsciiText(nullptr));
  EXPECT_TRUE(isAsciiText("\x7F"));
  EXPECT_FALSE(isAsciiText("a\x80"));
  EXPECT_EQ(take(duplicateUtf8Text("x\xC3\xA9")), "x\xC3\xA9");
}

}  // namespace
