// InputMethodSupport: the host's input-method operations over the window
// system's bound input-method library.
#include "winplatform/host/InputMethodSupport.h"

#include <cstring>
#include <string>

#include "player/Player.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"
#include "runtime/values/ScriptValue.h"
#include "winplatform/host/KanaConversion.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/WindowMessages.h"

namespace {

// Carries out input-method requests by borrowing the window's input context for the length of a
// ContextScope and calling the bound library's function table through it. The mode operations
// translate between status bits and mode names, in both directions, by the code page of the
// current keyboard layout. Reading a composition copies the text out of the input method, and for
// a result may also convert its reading and hand it to scripts before the text is returned. Asking
// for a conversion either notifies the input method or queues a space key.
constexpr int32_t kJapaneseCodePage = 932;
constexpr int32_t kSimplifiedChineseCodePage = 936;
constexpr int32_t kTraditionalChineseCodePage = 950;
constexpr int32_t kKoreanCodePage = 949;

// Statuses above this carry a flag the mode names ignore.
constexpr uint32_t kStatusFlag = 1024;
// Japanese statuses (roman input throughout) and the Chinese and Korean
// ones: letters at half or full width, or the native mode.
constexpr uint32_t kJapaneseHalfWidthLetters = kImeModeRoman;
constexpr uint32_t kJapaneseHalfWidthKatakana = kImeModeRoman | kImeModeKatakana | kImeModeNative;
constexpr uint32_t kJapaneseFullWidthLetters = kImeModeRoman | kImeModeFullShape;
constexpr uint32_t kJapaneseHiragana = kImeModeRoman | kImeModeFullShape | kImeModeNative;
constexpr uint32_t kJapaneseFullWidthKatakana = kImeModeRoman | kImeModeFullShape | kImeModeKatakana | kImeModeNative;
// On the Chinese and Korean pages half-width letters are the absence of any mode bit.
constexpr uint32_t kHalfWidthLetters = 0;
constexpr uint32_t kFullWidthLetters = kImeModeFullShape;
constexpr uint32_t kNative = kImeModeNative;
// Reading a status gives this and kNative the same mode name, but setting a mode by that name uses
// kNative.
constexpr uint32_t kFullWidthNative = kImeModeFullShape | kImeModeNative;

// The first eight bytes of a key message's `second` hold the repeat count,
// the next eight the scan code; a release sets the top two bits.
constexpr intptr_t kSpacePressArgument = 1 | (0x39 << 16);
// The press value is 0x00390001, so the release value is 0xC0390001.
constexpr intptr_t kSpaceReleaseArgument = kSpacePressArgument | static_cast<intptr_t>(0xC0000000u);
constexpr uintptr_t kSpaceCharacter = 0x20;

constexpr char16_t kIdeographicSpace = 0x3000;

// The window's input context while the scope lives; null without a bound
// library or a context.
class ContextScope {
 public:
  // The context stays null when there is no library or no window, so callers test context() before
  // they touch functions(), which goes through the library pointer.
  explicit ContextScope(Window* window)
      : m_window(window), m_library(boundInputMethod()), m_context(nullptr) {
    if (m_library != nullptr && window != nullptr) m_context = m_library->functions.getContext(window);
  }
  // The context is given back to the same window it was taken from, and only if one was obtained.
  ~ContextScope() {
    if (m_context != nullptr) (void)m_library->functions.releaseContext(m_window, m_context);
  }
  // A copy would release the same context a second time.
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  InputContext* context() const { return m_context; }
  // The bound table; only read while context() is not null.
  const InputMethodFunctions& functions() const { return m_library->functions; }

 private:
  Window* m_window;
  const InputMethodLibrary* m_library;
  InputContext* m_context;
};

// Both outputs are zeroed before anything can fail, so callers that ignore the answer work with 0
// when there is no context or no status function.
bool conversionStatus(const ContextScope& scope, uint32_t* conversion, uint32_t* sentence) {
  *conversion = 0;
  *sentence = 0;
  if (scope.context() == nullptr) return false;
  const auto get = scope.functions().getConversionStatus;
  return get != nullptr && get(scope.context(), conversion, sentence);
}

bool isChineseCodePage(int32_t codePage) {
  return codePage == kSimplifiedChineseCodePage || codePage == kTraditionalChineseCodePage;
}

// The status must match a whole combination of bits; one extra bit gives the unknown text. The
// caller therefore takes kStatusFlag off first.
const char* modeName(int32_t codePage, uint32_t status) {
  namespace T = InputMethodTexts;
  if (codePage == kJapaneseCodePage) {
    switch (status) {
      case kJapaneseHalfWidthLetters: return T::kHalfWidthLettersMode;
      case kJapaneseHalfWidthKatakana: return T::kHalfWidthKatakanaMode;
      case kJapaneseFullWidthLetters: return T::kFullWidthLettersMode;
      case kJapaneseHiragana: return T::kHiraganaMode;
      case kJapaneseFullWidthKatakana: return T::kFullWidthKatakanaMode;
      default: return T::kUnknownMode;
    }
  }
  if (isChineseCodePage(codePage) || codePage == kKoreanCodePage) {
    switch (status) {
      case kHalfWidthLetters: return T::kHalfWidthLettersMode;
      case kFullWidthLetters: return T::kFullWidthLettersMode;
      case kNative:
      case kFullWidthNative: return codePage == kKoreanCodePage ? T::kKoreanMode : T::kChineseMode;
      default: return T::kUnknownMode;
    }
  }
  return T::kUnknownMode;
}

// The status a mode name sets on the code page; false for a name the code
// page has no mode for.
bool statusOfName(int32_t codePage, const char* name, uint32_t* status) {
  namespace T = InputMethodTexts;
  const auto is = [name](const char* text) { return std::strcmp(name, text) == 0; };
  if (codePage == kJapaneseCodePage) {
    if (is(T::kFullWidthLettersMode)) *status = kJapaneseFullWidthLetters;
    else if (is(T::kHalfWidthLettersMode)) *status = kJapaneseHalfWidthLetters;
    else if (is(T::kHiraganaMode)) *status = kJapaneseHiragana;
    else if (is(T::kFullWidthKatakanaMode)) *status = kJapaneseFullWidthKatakana;
    else if (is(T::kHalfWidthKatakanaMode)) *status = kJapaneseHalfWidthKatakana;
    else return false;
    return true;
  }
  if (isChineseCodePage(codePage) || codePage == kKoreanCodePage) {
    // Only the page's own native name is accepted: the Korean name on a Chinese page, or the
    // reverse, makes the function answer false.
    const char* native = codePage == kKoreanCodePage ? T::kKoreanMode : T::kChineseMode;
    if (is(T::kFullWidthLettersMode)) *status = kFullWidthLetters;
    else if (is(T::kHalfWidthLettersMode)) *status = kHalfWidthLetters;
    else if (is(native)) *status = kNative;
    else return false;
    return true;
  }
  return false;
}

// The string the input method holds of the kind; false when it holds none.
bool readString(const ContextScope& scope, CompositionStringKind kind, std::u16string* out) {
  if (scope.context() == nullptr) return false;
  const auto get = scope.functions().getCompositionString;
  if (get == nullptr) return false;
  // The first call passes no buffer and only asks for the length, which is counted in UTF-16 units
  // here. A negative length means no string, while 0 succeeds with an empty text.
  const int32_t length = get(scope.context(), kind, nullptr, 0);
  if (length < 0) return false;
  out->assign(static_cast<size_t>(length), u'\0');
  // The second call must return the same length as the first; otherwise the text is refused rather
  // than returned partly filled.
  if (length > 0 && get(scope.context(), kind, out->data(), length) != length) return false;
  return true;
}

// The copy has one extra unit for the terminator, so an empty text still gives a non-null block.
// The caller owns it and frees it with freeMemory.
char16_t* allocUnits(const std::u16string& text) {
  auto* units = static_cast<char16_t*>(allocMemory((text.size() + 1) * sizeof(char16_t)));
  if (units == nullptr) return nullptr;
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = 0;
  return units;
}

// Hands the reading, as UTF-8, to the composition listener of every
// domain's globals.
void sendReading(Player& player, const std::u16string& reading) {
  std::u16string terminated = reading;
  char* utf8 = utf16ToUtf8Alloc(terminated.c_str(), Utf16ByteOrder::kNative);
  // When the conversion fails the listeners are not called, but the caller still returns the
  // result text.
  if (utf8 == nullptr) return;
  ScriptValue argument;
  GcRoot root;
  // The argument is rooted before it receives its string, so the collector can see that string
  // while the listeners run. The root is declared after the argument and so is destroyed before
  // it.
  root.setRange(&argument, sizeof argument);
  argument.setString(ScriptStringRef::fromText(player.atoms(), utf8, player.runningVersion()));
  freeMemory(utf8);
  (void)player.callOnDomainGlobals(InputMethodTexts::kCompositionListenersName, InputMethodTexts::kCompositionMethodName,
                                   &argument, 1, PrivacyCheck::kSkip);
}

}  // namespace

bool imeIsOpen(Window* window) {
  ContextScope scope(window);
  return scope.context() != nullptr && scope.functions().getOpenStatus(scope.context());
}

void imeSetOpen(Window* window, bool open) {
  ContextScope scope(window);
  if (scope.context() != nullptr && scope.functions().setOpenStatus != nullptr) {
    (void)scope.functions().setOpenStatus(scope.context(), open);
  }
}

const char* imeConversionModeName(Window* window) {
  ContextScope scope(window);
  uint32_t conversion = 0;
  uint32_t sentence = 0;
  if (!conversionStatus(scope, &conversion, &sentence)) return InputMethodTexts::kUnknownMode;
  // The mode names match exact values, so the flag has to go first: 1024 + kJapaneseHiragana
  // becomes kJapaneseHiragana.
  if (conversion > kStatusFlag) conversion -= kStatusFlag;
  return modeName(keyboardLayoutCodePage(), conversion);
}

void imeSetConversionMode(Window* window, const char* modeName) {
  uint32_t status = 0;
  // The name is resolved before the context is taken, so an unknown name does not even open the
  // input method.
  if (modeName == nullptr || !statusOfName(keyboardLayoutCodePage(), modeName, &status)) return;
  ContextScope scope(window);
  if (scope.context() == nullptr) return;
  const InputMethodFunctions& f = scope.functions();
  if (f.setOpenStatus != nullptr) (void)f.setOpenStatus(scope.context(), true);
  // The current status is read only for its sentence mode, which is passed back unchanged below;
  // the old conversion value is not used.
  uint32_t conversion = 0;
  uint32_t sentence = 0;
  (void)conversionStatus(scope, &conversion, &sentence);
  if (f.setConversionStatus != nullptr) (void)f.setConversionStatus(scope.context(), status, sentence);
}

void imeSetCompositionString(Window* window, const char* utf8) {
  if (utf8 == nullptr) return;
  ContextScope scope(window);
  // The context test comes first because functions() must not be read without a library.
  const auto set = scope.context() != nullptr ? scope.functions().setCompositionString : nullptr;
  if (set == nullptr) return;
  char16_t* units = utf8ToUtf16Alloc(utf8);
  if (units == nullptr) return;
  // The same units and length serve as both composition and reading, so the buffer is freed only
  // after the call.
  const int32_t length = wideStringLength(units);
  (void)set(scope.context(), units, length, units, length);
  freeMemory(units);
}

void imeConvert(Window* window) {
  const InputMethodLibrary* library = boundInputMethod();
  if (library == nullptr || window == nullptr) return;
  const uint32_t layout = library->functions.keyboardLayout != nullptr ? library->functions.keyboardLayout() : 0;
  // The top four bits of the layout value tell a classic input method: 0xE0010411 gives 0xE.
  if ((layout >> 28) == kClassicLayoutNibble) {
    ContextScope scope(window);
    if (scope.context() != nullptr && scope.functions().notify != nullptr) {
      (void)scope.functions().notify(scope.context(), kImeNotifyCompositionString, kImeConvertComposition, 0);
    }
    // A classic layout ends here even when it could not be notified, so it never gets the space
    // key as well.
    return;
  }
  std::string profile;
  // The profile counts only when the query succeeds; without an answer the space key is sent.
  if (library->activeProfile != nullptr && library->activeProfile(&profile) &&
      profile == InputMethodTexts::kSelfConvertingProfile) {
    return;
  }
  // The key goes where typed keys go; the character is queued with it
  // because the message loop makes characters only for control keys.
  Window* target = focusWindow() != nullptr ? focusWindow() : window;
  // If the press cannot be queued, the character and the release are not sent either, so the
  // target sees no release without its press.
  if (!postMessage(target, kMsgKeyDown, kVkSpace, kSpacePressArgument)) return;
  (void)postMessage(target, kMsgChar, kSpaceCharacter, kSpacePressArgument);
  (void)postMessage(target, kMsgKeyUp, kVkSpace, kSpaceReleaseArgument);
}

void imeSetCompositionWindow(Window* window, int32_t x, int32_t y, const CompositionFont* font) {
  ContextScope scope(window);
  if (scope.context() == nullptr) return;
  CompositionWindowForm form;
  // One coordinate of -1 is enough to leave the form at its default style, so a real point with -1
  // in it cannot be asked for.
  if (x != -1 && y != -1) {
    form.style = CompositionWindowStyle::kPoint;
    form.point = WinPoint{x, y};
  }
  (void)scope.functions().setCompositionWindow(scope.context(), form);
  // Without a font the input method keeps the one it has.
  if (font != nullptr) (void)scope.functions().setCompositionFont(scope.context(), *font);
}

char16_t* imeCompositionString(Window* window, Player& player, CompositionPart part) {
  ContextScope scope(window);
  std::u16string text;
  const bool result = part == CompositionPart::kResult;
  // A missing string answers null, but an empty one goes on and returns an empty text.
  if (!readString(scope, result ? CompositionStringKind::kResult : CompositionStringKind::kComposition, &text)) {
    return nullptr;
  }
  std::u16string reading;
  // The reading is fetched only for a result and from version 8 on. If it cannot be read, the
  // result is still returned, with nothing sent to the listeners.
  if (result && player.runningVersion() >= 8 && readString(scope, CompositionStringKind::kResultReading, &reading)) {
    // This test has to come before the conversion: the full-width forms turn an ASCII space into
    // the ideographic one, so a plain space reading would be dropped too.
    if (reading.size() == 1 && reading[0] == kIdeographicSpace) return nullptr;
    if (keyboardLayoutCodePage() == kJapaneseCodePage) {
      uint32_t conversion = 0;
      uint32_t sentence = 0;
      (void)conversionStatus(scope, &conversion, &sentence);
      // readingFormForConversion also compares whole values, so the flag is removed as for the
      // mode names. A status that could not be read stays 0 and leaves the reading unchanged.
      if (conversion > kStatusFlag) conversion -= kStatusFlag;
      reading = convertReading(reading, readingFormForConversion(conversion));
    }
    // The listeners run before the caller receives the text, and while the scope still holds the
    // input context.
    sendReading(player, reading);
  }
  return allocUnits(text);
}
