// MarkupTokenizer: token sequences of well-formed and malformed markup by
// version and white-space mode, character references, token storage and
// attribute lookups, and huge inputs.
#include "text/MarkupTokenizer.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/memory/Memory.h"
#include "tests/support/CodePageScope.h"
#include "text/MarkupEntities.h"

namespace {

// A table that also maps q to '&'.
const char kTestEntities[] = "&q\0<lt\0>gt\0&amp\0";

// Every token as kind:text, with " /" for a self-closing tag and the
// attributes in the order the token lists them, then the final code: for
// example "1:a b=2 a=1|3:hi|end".
std::string tokensOf(const std::string& text, int version, MarkupWhiteSpace whiteSpace = MarkupWhiteSpace::kKept,
                     MarkupCondense condense = MarkupCondense::kKept, const char* entities = kTestEntities) {
  MarkupTokenizer tokenizer;
  if (!tokenizer.setSource(text.c_str(), version, SystemCodePageSwitch::kOff, MarkupSourceCopy::kBorrowed, whiteSpace)) {
    return "<no source>";
  }
  tokenizer.setCondense(condense);
  std::string out;
  MarkupToken token;
  for (int count = 0; count < 100; ++count) {
    const MarkupResult result = tokenizer.nextToken(&token, entities);
    if (result != MarkupResult::kToken) {
      return out + (result == MarkupResult::kEnd ? "end" : std::to_string(static_cast<int32_t>(result)));
    }
    out += std::to_string(static_cast<int32_t>(token.kind())) + ":" + token.text();
    for (const MarkupAttribute* attribute = token.attributes(); attribute != nullptr; attribute = attribute->next) {
      out += std::string(" ") + attribute->name + "=" + attribute->value;
    }
    if (token.selfClosing()) out += " /";
    out += "|";
  }
  return out + "<runaway>";
}

std::string decoded(const std::string& text, int version, SystemCodePageSwitch codePage = SystemCodePageSwitch::kOff) {
  std::string copy = text;
  decodeEntities(copy.data(), kTestEntities, version, codePage);
  return copy.c_str();
}

TEST(MarkupTokenizerTest, TokenSequences) {
  const struct {
    const char* text;
    int version;
    const char* tokens;
  } cases[] = {
      {"", 8, "end"},
      {"<a>hi</a>", 8, "1:a|3:hi|1:/a|end"},
      {"<x/>", 8, "1:x /|end"},
      {"<x a=\"1\" b='2'>", 8, "1:x b=2 a=1|end"},
      {"<x \t a = '1' />", 8, "1:x a=1 /|end"},
      {"<x a='it\"s'>", 8, "1:x a=it\"s|end"},
      {"<p a='&lt;&q;'>&#65;&gt;</p>", 8, "1:p a=<&|3:A>|1:/p|end"},
      {"<&q;b>", 8, "1:&b|end"},
      {"a<!-- note -->b", 8, "3:a|3:b|end"},
      {"<!----><a/>", 8, "1:a /|end"},
      {"<?xml version='1.0'?><a/>", 8, "4:<?xml version='1.0'?>|1:a /|end"},
      {"<!DOCTYPE a [<!ENTITY b 'c'>]><a/>", 8, "5:<!DOCTYPE a [<!ENTITY b 'c'>]>|1:a /|end"},
      {"<!doctype a>", 8, "5:<!doctype a>|end"},
      {"<![CDATA[a<b>&amp;]]>c", 8, "6:a<b>&amp;|3:c|end"},
      {"<!ELEMENT x>", 8, "-6"},  // only the document type is a declaration
      // A quoted part of an instruction may hold its end from version 6.
      {"<?p a='?>'?>", 8, "4:<?p a='?>'?>|end"},
      {"<?p a='?>'?>", 5, "4:<?p a='?>|3:'?>|end"},
      // Line breaks inside values from version 7.
      {"<x a='1\n2'>", 7, "1:x a=1\n2|end"},
      {"<x a='1\r2'>", 6, "-8"},
      // Malformed markup: the tokens before the fault, then its code.
      {"<a><x a=1>", 8, "1:a|-6"},
      {"<x a>", 8, "-6"},
      {"<x ='1'>", 8, "-6"},
      {"<>", 8, "-6"},
      {"< a>", 8, "-6"},
      {"<", 8, "-6"},
      {"<x", 8, "-6"},
      {"<x a='1'", 8, "-6"},
      {"<x a='<'>", 8, "-8"},
      {"<x a='1", 8, "-8"},
      {"t<![CDATA[open", 8, "3:t|-2"},
      {"<?open", 8, "-3"},
      {"<?p a='?>", 8, "-3"},
      {"<!DOCTYPE a [<!ENTITY b>", 8, "-4"},
      {"t<!-- open", 8, "3:t|-5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokensOf(c.text, c.version), c.tokens) << c.text << " at version " << c.version;
  }
}

// White space alone between tags is dropped when asked; at the end of the
// text from version 6 the read ends, below 6 an empty text run is read
// first. Text with words keeps its white space.
TEST(MarkupTokenizerTest, WhiteSpaceBetweenTags) {
  const struct {
    int version;
    MarkupWhiteSpace whiteSpace;
    MarkupCondense condense;
    const char* tokens;
  } cases[] = {
      {8, MarkupWhiteSpace::kKept, MarkupCondense::kKept, "1:a|3: \n |1:b /|3: a \t b |end"},
      {8, MarkupWhiteSpace::kSkipped, MarkupCondense::kKept, "1:a|1:b /|3: a \t b |end"},
      {8, MarkupWhiteSpace::kSkipped, MarkupCondense::kCondensed, "1:a|1:b /|3: a b |end"},
      {5, MarkupWhiteSpace::kSkipped, MarkupCondense::kKept, "1:a|1:b /|3: a \t b |end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokensOf("<a> \n <b/> a \t b ", c.version, c.whiteSpace, c.condense), c.tokens) << c.version;
  }
  EXPECT_EQ(tokensOf("<a>  ", 8, MarkupWhiteSpace::kSkipped), "1:a|end");
  EXPECT_EQ(tokensOf("<a>  ", 5, MarkupWhiteSpace::kSkipped), "1:a|3:|end");
}

TEST(MarkupTokenizerTest, CharacterReferences) {
  const struct {
    const char* text;
    int version;
    const char* decoded;
  } cases[] = {
      {"a &q;&#65;&#x42; b", 8, "a &AB b"},
      {"&LT;&Amp;", 8, "<&"},           // names without regard to case
      {"&zz; &; &# &#; &#x; &amp", 8, "&zz; &; &# &#; &#x; &amp"},
      {"&#X41; &#4a; &#-1; &#0; &#1114112;", 8, "&#X41; &#4a; &#-1; &#0; &#1114112;"},
      {"&&amp;", 8, "&&"},             // the first '&' stays, the second is read
      {"&#233;&#x20AC;&#x1F600;", 8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#65;&#233;&#x8140;", 5, "A\xE9\x81\x40"},
      {"&#x4100; &#70000;", 5, "&#x4100; &#70000;"},  // a zero byte, or more than two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text, c.version), c.decoded) << c.text << " at " << c.version;
  {
    CodePageScope japanese(932);
    EXPECT_EQ(decoded("&#x93FA;&#65;", 8, SystemCodePageSwitch::kOn), "\xE6\x97\xA5" "A");
    EXPECT_EQ(decoded("&#x93FA;", 8, SystemCodePageSwitch::kOff), "\xE9\x8F\xBA");
  }
  std::string spaced = " a \t\r\n b  ";
  condenseWhitespace(spaced.data());
  EXPECT_EQ(std::string(spaced.c_str()), " a b ");
}

// The code-page switch and input encodings apply from version 6 only.
TEST(MarkupTokenizerTest, EncodingsByVersion) {
  CodePageScope japanese(932);
  MarkupTokenizer tokenizer;
  MarkupToken token;
  ASSERT_TRUE(tokenizer.setSource("\x93\xFA<a t='\x93\xFA'>", 8, SystemCodePageSwitch::kOn, MarkupSourceCopy::kCopied,
                                  MarkupWhiteSpace::kKept));
  EXPECT_EQ(tokenizer.inputEncoding(), 0);
  EXPECT_FALSE(tokenizer.setInputEncoding(1));
  EXPECT_FALSE(tokenizer.setInputEncoding(7));
  ASSERT_TRUE(tokenizer.setInputEncoding(6));
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_STREQ(token.text(), "\xE6\x97\xA5");
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_STREQ(token.attribute("t"), "\xE6\x97\xA5");
  // Below 6 the text stays double-byte text, whatever the encoding says.
  ASSERT_TRUE(tokenizer.setSource("\x93\xFA&#x93FA;", 5, SystemCodePageSwitch::kOn, MarkupSourceCopy::kCopied,
                                  MarkupWhiteSpace::kKept));
  EXPECT_EQ(tokenizer.inputEncoding(), 6);
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_STREQ(token.text(), "\x93\xFA\x93\xFA");
}

TEST(MarkupTokenizerTest, TokenStorageAndAttributeLookups) {
  const std::string inline31(31, 'a');
  const std::string allocated32(32, 'b');
  MarkupTokenizer tokenizer;
  MarkupToken token;
  const std::string text = inline31 + "<x/>" + allocated32 +
                           "<y a='1' w='1.5' n='-12' bad='1x' A='2' empty=''>";
  ASSERT_TRUE(tokenizer.setSource(text.c_str(), 8, SystemCodePageSwitch::kOff, MarkupSourceCopy::kCopied,
                                  MarkupWhiteSpace::kKept));
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_EQ(token.text(), inline31);
  EXPECT_TRUE(token.textIsInline());
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_EQ(token.text(), allocated32);
  EXPECT_EQ(token.textLength(), 32);
  EXPECT_FALSE(token.textIsInline());
  ASSERT_EQ(tokenizer.nextToken(&token, kMarkupEntities), MarkupResult::kToken);
  EXPECT_STREQ(token.attribute("a"), "2");  // the later of the two
  EXPECT_STREQ(token.attribute("EMPTY"), "");
  EXPECT_EQ(token.attribute("missing"), nullptr);
  double number = 0;
  int32_t integer = 0;
  EXPECT_TRUE(token.attributeNumber("w", &number));
  EXPECT_EQ(number, 1.5);
  EXPECT_TRUE(token.attributeInteger("n", &integer));
  EXPECT_EQ(integer, -12);
  EXPECT_FALSE(token.attributeInteger("w", &integer));
  EXPECT_FALSE(token.attributeNumber("bad", &number));
  EXPECT_FALSE(token.attributeNumber("empty", &number));
  EXPECT_FALSE(token.attributeNumber("missing", &number));
  token.clear();
  EXPECT_EQ(token.kind(), MarkupTokenKind::kNone);
  EXPECT_STREQ(token.text(), "");
  EXPECT_EQ(token.attributes(), nullptr);
  // A tokenizer without a text, or one whose text was replaced, ends.
  MarkupTokenizer empty;
  EXPECT_EQ(empty.nextToken(&token, kMarkupEntities), MarkupResult::kEnd);
  ASSERT_TRUE(empty.setSource(nullptr, 8, SystemCodePageSwitch::kOff, MarkupSourceCopy::kCopied, MarkupWhiteSpace::kKept));
  EXPECT_EQ(empty.nextToken(&token, kMarkupEntities), MarkupResult::kEnd);
}

// Huge inputs are read in one pass each: long runs, deep nesting, many
// references without an end, and unterminated constructs of megabytes.
TEST(MarkupTokenizerTest, HugeInputsEndCleanly) {
  constexpr size_t kHuge = size_t{8} << 20;
  const auto run = [](const std::string& text, std::string* lastText = nullptr) {
    MarkupTokenizer tokenizer;
    MarkupToken token;
    EXPECT_TRUE(tokenizer.setSource(text.c_str(), 8, SystemCodePageSwitch::kOff, MarkupSourceCopy::kBorrowed,
                                    MarkupWhiteSpace::kSkipped));
    int64_t tokens = 0;
    MarkupResult result;
    while ((result = tokenizer.nextToken(&token, kMarkupEntities)) == MarkupResult::kToken) {
      ++tokens;
      if (lastText != nullptr) *lastText = token.text();
    }
    return std::to_string(tokens) + ":" + std::to_string(static_cast<int32_t>(result));
  };
  std::string lastText;
  EXPECT_EQ(run(std::string(kHuge, '&'), &lastText), "1:-1");
  EXPECT_EQ(lastText.size(), kHuge);
  EXPECT_EQ(run(std::string(kHuge / 2, '&') + ";" + std::string(kHuge / 2, '&'), &lastText), "1:-1");
  EXPECT_EQ(lastText.size(), kHuge + 1);
  EXPECT_EQ(run("&#" + std::string(kHuge, '9') + ";", &lastText), "1:-1");
  EXPECT_EQ(run("<!DOCTYPE" + std::string(kHuge, '<')), "0:-4");
  EXPECT_EQ(run("<!--" + std::string(kHuge, '-')), "0:-5");
  EXPECT_EQ(run("<?" + std::string(kHuge, '\'')), "0:-3");
  EXPECT_EQ(run("<![CDATA[" + std::string(kHuge, ']')), "0:-2");
  EXPECT_EQ(run("<x a='" + std::string(kHuge, 'v') + "'/>"), "1:-1");
  EXPECT_EQ(run("<" + std::string(kHuge, 'n') + ">"), "1:-1");
  EXPECT_EQ(run("<x" + std::string(kHuge, ' ')), "0:-6");
  std::string manyTags;
  for (int index = 0; index < 1 << 20; ++index) manyTags += "<a b='1'/>";
  EXPECT_EQ(run(manyTags), std::to_string(1 << 20) + ":-1");
}

}  // namespace
