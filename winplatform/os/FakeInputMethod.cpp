// FakeInputMethod: the scripted library's functions over the installed fake.
#include "winplatform/os/FakeInputMethod.h"

#include <algorithm>

#include "winplatform/os/InputComposition.h"

namespace {

// The installed fake; the library's functions reach it through the
// context they hand out.
FakeInputMethod*& installedFake() {
  // The pointer does not own the fake. It is handed out by reference so that install and the
  // destructor can assign it.
  static FakeInputMethod* fake = nullptr;
  return fake;
}

// Undoes the cast made in getContext: a context is the fake's own address, so it must not be used
// once that fake is gone.
FakeInputMethod* fakeOf(InputContext* context) { return reinterpret_cast<FakeInputMethod*>(context); }

InputContext* getContext(Window* window) {
  FakeInputMethod* fake = installedFake();
  if (fake == nullptr || window == nullptr || !fake->contextAvailable) return nullptr;
  // Counted only when a context is really handed out, so a balanced caller ends with contextsTaken
  // equal to contextsReleased.
  ++fake->contextsTaken;
  return reinterpret_cast<InputContext*>(fake);
}

bool releaseContext(Window* window, InputContext* context) {
  (void)window;
  if (context == nullptr) return false;
  ++fakeOf(context)->contextsReleased;
  return true;
}

bool setCompositionWindow(InputContext* context, const CompositionWindowForm& form) {
  if (context == nullptr) return false;
  fakeOf(context)->windowForms.push_back(form);
  return true;
}

bool setCompositionFont(InputContext* context, const CompositionFont& font) {
  if (context == nullptr) return false;
  fakeOf(context)->fonts.push_back(font);
  return true;
}

bool getOpenStatus(InputContext* context) { return context != nullptr && fakeOf(context)->open; }

bool setOpenStatus(InputContext* context, bool open) {
  if (context == nullptr) return false;
  fakeOf(context)->open = open;
  // Recorded even when the state stays the same, so openChanges lists calls rather than
  // transitions.
  fakeOf(context)->openChanges.push_back(open);
  return true;
}

bool getConversionStatus(InputContext* context, uint32_t* conversion, uint32_t* sentence) {
  if (context == nullptr) return false;
  // Either output may be null when the caller wants just the other value.
  if (conversion != nullptr) *conversion = fakeOf(context)->conversion;
  if (sentence != nullptr) *sentence = fakeOf(context)->sentence;
  return true;
}

bool setConversionStatus(InputContext* context, uint32_t conversion, uint32_t sentence) {
  if (context == nullptr) return false;
  FakeInputMethod& fake = *fakeOf(context);
  fake.conversion = conversion;
  fake.sentence = sentence;
  fake.statusChanges.push_back({conversion, sentence});
  return true;
}

bool setCompositionString(InputContext* context, const char16_t* text, int32_t units, const char16_t* reading,
                          int32_t readingUnits) {
  if (context == nullptr || units < 0 || readingUnits < 0) return false;
  FakeInputMethod& fake = *fakeOf(context);
  // A null text gives an empty string whatever its count says; the negative counts refused above
  // would turn into huge sizes in these casts.
  std::u16string composed = text != nullptr ? std::u16string(text, static_cast<size_t>(units)) : std::u16string();
  std::u16string read = reading != nullptr ? std::u16string(reading, static_cast<size_t>(readingUnits)) : std::u16string();
  // Copied before the move below empties it. From here on the composition counts as set, even when
  // empty, so getCompositionString no longer falls back to the window system's string.
  fake.composition = composed;
  fake.stringChanges.push_back({std::move(composed), std::move(read)});
  return true;
}

// Returns the full length in UTF-16 units, or -1 when there is no such string. A null buffer just
// asks for the length.
int32_t getCompositionString(InputContext* context, CompositionStringKind kind, char16_t* buffer, int32_t capacity) {
  if (context == nullptr) return -1;
  FakeInputMethod& fake = *fakeOf(context);
  std::u16string text;
  bool present = false;
  switch (kind) {
    case CompositionStringKind::kComposition:
      // The comma expression copies the fake's own string and yields true; without one, the window
      // system's string and its presence are used.
      present = fake.composition.has_value() ? (text = *fake.composition, true) : currentCompositionString(&text);
      break;
    case CompositionStringKind::kResult:
      present = fake.result.has_value() ? (text = *fake.result, true) : currentResultString(&text);
      break;
    case CompositionStringKind::kResultReading:
      present = fake.resultReading.has_value();
      if (present) text = *fake.resultReading;
      break;
  }
  if (!present) return -1;
  const auto length = static_cast<int32_t>(text.size());
  // Copies what fits and adds no terminator: for a text of 3 units and a capacity of 2, two units
  // are written and 3 is returned.
  if (buffer != nullptr && capacity > 0) std::copy_n(text.data(), std::min(length, capacity), buffer);
  return length;
}

bool notify(InputContext* context, uint32_t action, uint32_t index, uint32_t value) {
  if (context == nullptr) return false;
  fakeOf(context)->notifications.push_back({action, index, value});
  return true;
}

// This query and activeProfile take no context, so they find the fake through installedFake and
// need an answer for when none is installed.
uint32_t keyboardLayout() {
  FakeInputMethod* fake = installedFake();
  return fake != nullptr ? fake->layout : 0;
}

bool activeProfile(std::string* identity) {
  FakeInputMethod* fake = installedFake();
  if (fake == nullptr || fake->profile.empty()) return false;
  if (identity != nullptr) *identity = fake->profile;
  return true;
}

// The entry when its bit is not among the missing ones, else null.
template <typename Function>
Function* unless(uint32_t missing, uint32_t bit, Function* function) {
  // With missing 0x401, bits 0 and 10 are set, so the getContext and notify entries become null
  // and the others keep their functions.
  return (missing & bit) != 0 ? nullptr : function;
}

}  // namespace

// Fills the table but does not make it current; that takes a call to install.
FakeInputMethod::FakeInputMethod(uint32_t missingEntries) {
  const uint32_t m = missingEntries;
  InputMethodFunctions& f = m_library.functions;
  f.getContext = unless(m, kGetContext, &::getContext);
  f.releaseContext = unless(m, kReleaseContext, &::releaseContext);
  f.setCompositionWindow = unless(m, kSetCompositionWindow, &::setCompositionWindow);
  f.setCompositionFont = unless(m, kSetCompositionFont, &::setCompositionFont);
  f.getOpenStatus = unless(m, kGetOpenStatus, &::getOpenStatus);
  f.setOpenStatus = unless(m, kSetOpenStatus, &::setOpenStatus);
  f.getConversionStatus = unless(m, kGetConversionStatus, &::getConversionStatus);
  f.setConversionStatus = unless(m, kSetConversionStatus, &::setConversionStatus);
  f.setCompositionString = unless(m, kSetCompositionString, &::setCompositionString);
  f.getCompositionString = unless(m, kGetCompositionString, &::getCompositionString);
  f.notify = unless(m, kNotify, &::notify);
  f.keyboardLayout = unless(m, kKeyboardLayout, &::keyboardLayout);
  m_library.activeProfile = unless(m, kTextServices, &::activeProfile);
}

FakeInputMethod::~FakeInputMethod() {
  // A fake that another has since replaced must not uninstall its successor. The installed one has
  // to withdraw, because the window system was given the address of its m_library member.
  if (installedFake() == this) {
    installedFake() = nullptr;
    installInputMethodLibrary(nullptr);
  }
}

void FakeInputMethod::install() {
  // Set before the library is handed over, so its functions already find this fake when they can
  // first be called.
  installedFake() = this;
  installInputMethodLibrary(&m_library);
}
