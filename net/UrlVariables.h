// Decoding URL-encoded name=value pairs (a URL's query, a host's initial
// variables) into variables.
#pragma once

#include <cstdint>

#include "runtime/text/TextEncoding.h"

class ByteString;

// Where decoded variables go: a timeline's variables, an object's properties.
class UrlVariableSink {
 public:
  virtual void setVariable(const char* name, const char* value) = 0;

 protected:
  ~UrlVariableSink() = default;
};

// Decodes one character at position into out: %XX becomes its byte, '+' a
// space, any other byte itself; a '%' not followed by two hex digits is
// kept as it is. Returns the position after it; false in *ok when memory
// fails.
const char* urlDecodeChar(const char* position, ByteString& out, bool* ok);

// Parses name=value pairs separated by '&' (a pair without '=' has an
// empty value; an empty name sets nothing) and hands each to the sink. For
// a movie of version 6 or later the decoded bytes are external text
// (externalTextToUtf8 with the code-page switch). False when memory fails;
// the pairs before stay set.
[[nodiscard]] bool decodeUrlVariables(UrlVariableSink& sink, const char* text, int version,
                                      SystemCodePageSwitch codePage);
