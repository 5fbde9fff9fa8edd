// Decoding URL-encoded variables.
#include "net/UrlVariables.h"

#include "runtime/text/ByteString.h"
#include "runtime/text/CText.h"
#include "runtime/memory/Memory.h"

namespace {

// Decodes up to the stop byte (or the end) into out; returns where it stopped.
const char* decodePart(const char* position, char stop, ByteString& out, bool* ok) {
  // An '&' ends either part, so a name without '=' stops there. The value is read with stop 0, so
  // a later '=' belongs to it: "a=b=c" gives the value "b=c".
  while (*ok && *position != 0 && *position != stop && *position != '&') {
    position = urlDecodeChar(position, out, ok);
  }
  return position;
}

// The decoded bytes as the movie's text: external text from version 6.
char* movieText(const ByteString& bytes, int version, SystemCodePageSwitch codePage) {
  return externalTextToUtf8(bytes.text(), version, codePage);
}

}  // namespace

const char* urlDecodeChar(const char* position, ByteString& out, bool* ok) {
  char byte = *position;
  int advance = 1;
  if (byte == '+') {
    byte = ' ';
  } else if (byte == '%') {
    const int high = hexDigitValue(position[1]);
    // The second digit is looked at only after a valid first one, so a '%' that ends the text
    // never makes this read past the terminator.
    const int low = high >= 0 ? hexDigitValue(position[2]) : -1;
    if (low >= 0) {
      byte = static_cast<char>(high << 4 | low);
      advance = 3;
    }
  }
  // The flag is only ever cleared here, so one flag can gather failures over many calls.
  if (!out.appendChar(byte)) *ok = false;
  return position + advance;
}

bool decodeUrlVariables(UrlVariableSink& sink, const char* text, int version, SystemCodePageSwitch codePage) {
  if (text == nullptr) return true;
  bool ok = true;
  const char* position = text;
  while (ok && *position != 0) {
    ByteString name;
    ByteString value;
    position = decodePart(position, '=', name, &ok);
    if (ok && *position == '=') position = decodePart(position + 1, 0, value, &ok);
    if (*position == '&') ++position;
    // An empty name is dropped only after its value has been consumed, so "=lost&x=1" goes on at
    // x.
    if (!ok || name.length() == 0) continue;
    char* nameText = movieText(name, version, codePage);
    char* valueText = movieText(value, version, codePage);
    if (nameText != nullptr && valueText != nullptr) {
      sink.setVariable(nameText, valueText);
    } else {
      ok = false;
    }
    // Both texts go on either path, so a sink must copy what it keeps.
    freeMemory(nameText);
    freeMemory(valueText);
  }
  return ok;
}
