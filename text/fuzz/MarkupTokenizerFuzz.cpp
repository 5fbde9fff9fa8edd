// Fuzz target: the markup tokenizer and its attribute lookups on arbitrary
// text. The first byte picks the movie version, the white-space and
// condense modes and the code-page switch; the rest is the markup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/MarkupEntities.h"
#include "text/MarkupTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  const int version = 4 + (options & 7);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a zero byte, as scripts' texts do
  MarkupTokenizer tokenizer;
  const SystemCodePageSwitch codePage = (options & 0x10) != 0 ? SystemCodePageSwitch::kOn : SystemCodePageSwitch::kOff;
  const MarkupWhiteSpace whiteSpace = (options & 0x20) != 0 ? MarkupWhiteSpace::kSkipped : MarkupWhiteSpace::kKept;
  if (!tokenizer.setSource(text.c_str(), version, codePage, MarkupSourceCopy::kCopied, whiteSpace)) return 0;
  tokenizer.setCondense((options & 0x40) != 0 ? MarkupCondense::kCondensed : MarkupCondense::kKept);
  if ((options & 0x80) != 0) (void)tokenizer.setInputEncoding(6);
  MarkupToken token;
  // Every read consumes input, so the reads are bounded by its size.
  for (size_t reads = 0; reads <= size; ++reads) {
    if (tokenizer.nextToken(&token, kMarkupEntities) != MarkupResult::kToken) break;
    double number = 0;
    int32_t integer = 0;
    (void)token.attributeNumber("x", &number);
    (void)token.attributeInteger("y", &integer);
  }
  return 0;
}
