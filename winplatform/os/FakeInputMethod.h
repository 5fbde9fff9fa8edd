// FakeInputMethod: an input-method library whose state a test (or a
// headless run) sets and whose calls it records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "winplatform/os/InputMethod.h"

class FakeInputMethod {
 public:
  // Entries the library can leave out, one bit each, in table order; the
  // text-services query is the last.
  enum Entry : uint32_t {
    kGetContext = 1u << 0,
    kReleaseContext = 1u << 1,
    kSetCompositionWindow = 1u << 2,
    kSetCompositionFont = 1u << 3,
    kGetOpenStatus = 1u << 4,
    kSetOpenStatus = 1u << 5,
    kGetConversionStatus = 1u << 6,
    kSetConversionStatus = 1u << 7,
    kSetCompositionString = 1u << 8,
    kGetCompositionString = 1u << 9,
    kNotify = 1u << 10,
    kKeyboardLayout = 1u << 11,
    kTextServices = 1u << 12,
  };

  // missingEntries: Entry bits of the functions the library lacks.
  explicit FakeInputMethod(uint32_t missingEntries = 0);
  // Uninstalls the library when it is the installed one.
  ~FakeInputMethod();
  FakeInputMethod(const FakeInputMethod&) = delete;
  FakeInputMethod& operator=(const FakeInputMethod&) = delete;

  // Makes this the window system's input-method library (one fake at a time).
  void install();
  const InputMethodLibrary& library() const { return m_library; }

  // ---- State the input method reports ----
  bool open = false;
  uint32_t conversion = 0;
  uint32_t sentence = 0;
  // The strings a query reads. The composition and the result, when not
  // set here, are the window system's current ones (InputComposition.h);
  // the reading only exists when set.
  std::optional<std::u16string> composition;
  std::optional<std::u16string> result;
  std::optional<std::u16string> resultReading;
  uint32_t layout = 0x04090409;  //!< a layout without a classic input method
  std::string profile;           //!< the active text-services profile; empty: none
  bool contextAvailable = true;  //!< getContext answers null when clear

  // ---- What the input method was asked ----
  int32_t contextsTaken = 0;
  int32_t contextsReleased = 0;
  std::vector<CompositionWindowForm> windowForms;
  std::vector<CompositionFont> fonts;
  struct StatusChange {
    uint32_t conversion;
    uint32_t sentence;
  };
  std::vector<StatusChange> statusChanges;
  std::vector<bool> openChanges;
  struct StringChange {
    std::u16string text;
    std::u16string reading;
  };
  std::vector<StringChange> stringChanges;
  struct Notification {
    uint32_t action;
    uint32_t index;
    uint32_t value;
  };
  std::vector<Notification> notifications;

 private:
  InputMethodLibrary m_library;
};
