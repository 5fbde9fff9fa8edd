// UTF-8 to UTF-16 conversion for text that crosses the window system.
#include "winplatform/os/Utf8Text.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[*at], advancing *at past what it used.
char32_t decodeOne(std::string_view text, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(*at);
  ++*at;
  if (lead < 0x80) return lead;
  int32_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (extra < 0 || lead >= 0xF5) return kReplacement;
  char32_t value = lead & (0x3F >> extra);
  for (int32_t i = 0; i < extra; ++i) {
    if (*at >= text.size() || (byte(*at) & 0xC0) != 0x80) return kReplacement;
    value = value << 6 | (byte(*at) & 0x3F);
    ++*at;
  }
  // Overlong forms, surrogates and values past the last plane are not characters.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return kReplacement;
  return value;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t value = decodeOne(utf8, &at);
    if (value < 0x10000) {
      out.push_back(static_cast<char16_t>(value));
    } else {
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
  }
  return out;
}
