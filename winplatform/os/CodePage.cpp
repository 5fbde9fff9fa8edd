// The system code page setting and the iconv conversions behind code pages.
#include "winplatform/os/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <iconv.h>

namespace {

// 0 means "not chosen yet": no Windows code page has the number 0.
std::atomic<uint32_t> g_systemCodePage{0};
// The keyboard layout's code page once set; kKeyboardCodePageUnset until then.
constexpr uint32_t kKeyboardCodePageUnset = UINT32_MAX;
std::atomic<uint32_t> g_keyboardCodePage{kKeyboardCodePageUnset};

// ---------------------------------------------------------------------------
// The code page of the environment

struct LocaleCodePage {
  const char* prefix;  // language, or language and territory, of a locale name
  uint32_t codePage;
};

// The ANSI code page Windows gives each locale. Longer prefixes come first so
// that the territory decides between the two Chinese pages.
constexpr LocaleCodePage kLocaleCodePages[] = {
    {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO", 950}, {"zh", 936},   {"ja", 932},   {"ko", 949},
    {"ru", 1251},   {"uk", 1251},   {"bg", 1251},   {"be", 1251},  {"mk", 1251},  {"sr", 1251},
    {"pl", 1250},   {"cs", 1250},   {"sk", 1250},   {"hu", 1250},  {"sl", 1250},  {"hr", 1250},
    {"ro", 1250},   {"el", 1253},   {"tr", 1254},   {"he", 1255},  {"ar", 1256},  {"fa", 1256},
    {"lt", 1257},   {"lv", 1257},   {"et", 1257},   {"vi", 1258},  {"th", 874},
};

uint32_t codePageOfLocale(const char* locale) {
  for (const LocaleCodePage& entry : kLocaleCodePages) {
    size_t length = std::strlen(entry.prefix);
    if (std::strncmp(locale, entry.prefix, length) != 0) continue;
    // The prefix must end at a separator of the locale name ("ja_JP", "ja").
    char next = locale[length];
    if (next == '\0' || next == '_' || next == '.' || next == '@') return entry.codePage;
  }
  return kCodePageWestern;
}

const char* localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

// ---------------------------------------------------------------------------
// iconv

// The iconv name of a Windows code page.
void iconvName(uint32_t codePage, char (&name)[16]) {
  std::snprintf(name, sizeof name, "CP%u", codePage);
}

// An iconv descriptor that closes itself.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
  ~Converter() {
    if (isOpen()) iconv_close(m_descriptor);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool isOpen() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }
  iconv_t descriptor() const { return m_descriptor; }

 private:
  iconv_t m_descriptor;
};

// What to do with input that does not convert: skip this many input bytes
// and write these output bytes in their place.
struct Substitution {
  size_t skippedBytes;
  const char* bytes;
  size_t byteCount;
};

// Bytes written through a small chunk, so that a conversion can be counted
// without an output buffer and never writes past a caller's buffer.
class OutputSink {
 public:
  OutputSink(char* output, size_t capacity) : m_output(output), m_capacity(capacity) {}
  bool put(const char* bytes, size_t count) {
    if (m_output != nullptr) {
      if (count > m_capacity - m_written) {
        m_overflow = true;
        return false;
      }
      std::memcpy(m_output + m_written, bytes, count);
    }
    m_written += count;
    return true;
  }
  size_t written() const { return m_written; }
  bool overflowed() const { return m_overflow; }

 private:
  char* m_output;
  size_t m_capacity;
  size_t m_written = 0;
  bool m_overflow = false;
};

// Runs the whole input through the converter. False when the output does
// not fit or iconv fails for another reason than bad input.
bool convert(const Converter& converter, const char* input, size_t inputBytes,
             const Substitution& substitution, OutputSink* sink) {
  // Big enough that most texts convert in one call; the loop handles more.
  constexpr size_t kChunkBytes = 512;
  char chunk[kChunkBytes];
  char* in = const_cast<char*>(input);
  size_t inLeft = inputBytes;
  while (inLeft > 0) {
    char* out = chunk;
    size_t outLeft = kChunkBytes;
    size_t result = iconv(converter.descriptor(), &in, &inLeft, &out, &outLeft);
    int error = errno;
    if (!sink->put(chunk, kChunkBytes - outLeft)) return false;
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) continue;
    if (error != EILSEQ && error != EINVAL) return false;
    // Bad or incomplete input: substitute and go on after it.
    size_t skipped = substitution.skippedBytes < inLeft ? substitution.skippedBytes : inLeft;
    in += skipped;
    inLeft -= skipped;
    if (!sink->put(substitution.bytes, substitution.byteCount)) return false;
    iconv(converter.descriptor(), nullptr, nullptr, nullptr, nullptr);
  }
  // Stateless code pages write nothing here; a stateful one returns to its
  // initial state.
  char* out = chunk;
  size_t outLeft = kChunkBytes;
  iconv(converter.descriptor(), nullptr, nullptr, &out, &outLeft);
  return sink->put(chunk, kChunkBytes - outLeft);
}

// The replacement character, as the UTF-16LE bytes iconv writes.
constexpr char kReplacementUtf16[] = {'\xFD', '\xFF'};
constexpr char kDefaultChar[] = {'?'};

}  // namespace

// ---------------------------------------------------------------------------
// The setting

uint32_t environmentCodePage() {
  const char* configured = std::getenv("DESKPLAYER_CODEPAGE");
  if (configured != nullptr && configured[0] != '\0') {
    char* end = nullptr;
    unsigned long value = std::strtoul(configured, &end, 10);
    if (*end == '\0' && value > 0 && value <= UINT32_MAX && isValidCodePage(static_cast<uint32_t>(value))) {
      return static_cast<uint32_t>(value);
    }
  }
  return codePageOfLocale(localeName());
}

uint32_t systemCodePage() {
  uint32_t codePage = g_systemCodePage.load(std::memory_order_acquire);
  if (codePage != 0) return codePage;
  uint32_t chosen = environmentCodePage();
  // A concurrent first reader may have chosen too; both chose alike.
  g_systemCodePage.compare_exchange_strong(codePage, chosen, std::memory_order_acq_rel);
  return g_systemCodePage.load(std::memory_order_acquire);
}

void setSystemCodePage(uint32_t codePage) {
  g_systemCodePage.store(codePage, std::memory_order_release);
}

uint32_t keyboardCodePage() {
  const uint32_t codePage = g_keyboardCodePage.load(std::memory_order_acquire);
  return codePage != kKeyboardCodePageUnset ? codePage : codePageOfLocale(localeName());
}

void setKeyboardCodePage(uint32_t codePage) { g_keyboardCodePage.store(codePage, std::memory_order_release); }

// ---------------------------------------------------------------------------
// Code-page information

bool isCodePageLeadByte(uint32_t codePage, uint8_t byte) {
  switch (codePage) {
    case 932:  // Shift JIS
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // GBK
    case 949:  // Unified Hangul
    case 950:  // Big5
      return byte >= 0x81 && byte <= 0xFE;
    case 1361:  // Johab
      return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
             (byte >= 0xE0 && byte <= 0xF9);
    default:
      return false;
  }
}

bool isValidCodePage(uint32_t codePage) {
  char name[16];
  iconvName(codePage, name);
  Converter converter("UTF-16LE", name);
  return converter.isOpen();
}

bool queryCodePageInfo(uint32_t codePage, CodePageInfo* info) {
  if (!isValidCodePage(codePage)) return false;
  bool doubleByte = false;
  for (int byte = 0x80; byte <= 0xFF && !doubleByte; ++byte) {
    doubleByte = isCodePageLeadByte(codePage, static_cast<uint8_t>(byte));
  }
  info->maxCharSize = doubleByte ? 2 : 1;
  return true;
}

// ---------------------------------------------------------------------------
// Conversions

int32_t codePageToUtf16(uint32_t codePage, const char* bytes, int32_t byteCount, char16_t* output,
                        int32_t capacity) {
  if (bytes == nullptr || byteCount <= 0) return 0;
  char name[16];
  iconvName(codePage, name);
  Converter converter("UTF-16LE", name);
  if (!converter.isOpen()) return 0;
  bool counting = output == nullptr || capacity <= 0;
  OutputSink sink(counting ? nullptr : reinterpret_cast<char*>(output),
                  counting ? 0 : static_cast<size_t>(capacity) * sizeof(char16_t));
  Substitution substitution{1, kReplacementUtf16, sizeof kReplacementUtf16};
  if (!convert(converter, bytes, static_cast<size_t>(byteCount), substitution, &sink)) return 0;
  size_t units = sink.written() / sizeof(char16_t);
  return units > INT32_MAX ? 0 : static_cast<int32_t>(units);
}

int32_t utf16ToCodePage(uint32_t codePage, const char16_t* units, int32_t unitCount, char* output,
                        int32_t capacity) {
  if (units == nullptr || unitCount <= 0) return 0;
  char name[16];
  iconvName(codePage, name);
  Converter converter(name, "UTF-16LE");
  if (!converter.isOpen()) return 0;
  bool counting = output == nullptr || capacity <= 0;
  OutputSink sink(counting ? nullptr : output, counting ? 0 : static_cast<size_t>(capacity));
  Substitution substitution{sizeof(char16_t), kDefaultChar, sizeof kDefaultChar};
  const char* input = reinterpret_cast<const char*>(units);
  if (!convert(converter, input, static_cast<size_t>(unitCount) * sizeof(char16_t), substitution, &sink)) {
    return 0;
  }
  return sink.written() > INT32_MAX ? 0 : static_cast<int32_t>(sink.written());
}
