// MarkupTokenSource: the tokens of a markup text as the markup parser
// native reads them.
#pragma once

#include <cstdint>

// One token: its kind, text, flag and attributes (name and value texts).
struct MarkupToken {
  int32_t kind = 0;
  const char* text = nullptr;
  bool flag = false;
  int32_t attributeCount = 0;
  const char* const* attributeNames = nullptr;
  const char* const* attributeValues = nullptr;
};

// Whether white space between tags is dropped.
enum class MarkupWhiteSpace : uint8_t { kKept, kSkipped };

class MarkupTokenSource {
 public:
  // The result of a read: 0 a token was read, -1 the normal end, any other
  // negative value an error code of the tokenizer.
  static constexpr int32_t kToken = 0;
  static constexpr int32_t kEnd = -1;

  virtual ~MarkupTokenSource() = default;
  // Reads the next token into *token, valid until the next read.
  virtual int32_t next(MarkupToken* token) = 0;
};
