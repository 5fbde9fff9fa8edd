// The input-method library is bound once per installation, and only when
// the first five of its functions are there.
#include "winplatform/os/InputMethod.h"

#include <gtest/gtest.h>

#include "winplatform/os/FakeInputMethod.h"

namespace {

TEST(InputMethodBinding, NoLibraryFailsOnceTried) {
  installInputMethodLibrary(nullptr);
  EXPECT_EQ(inputMethodBinding(), InputMethodBinding::kNotTried);
  EXPECT_EQ(boundInputMethod(), nullptr);
  EXPECT_EQ(inputMethodBinding(), InputMethodBinding::kFailed);
  EXPECT_EQ(boundInputMethod(), nullptr);
}

TEST(InputMethodBinding, TheFirstFiveFunctionsAreRequired) {
  struct Case {
    const char* name;
    uint32_t missing;
    InputMethodBinding binding;
  };
  const Case cases[] = {
      {"complete", 0, InputMethodBinding::kBound},
      {"no context", FakeInputMethod::kGetContext, InputMethodBinding::kFailed},
      {"no release", FakeInputMethod::kReleaseContext, InputMethodBinding::kFailed},
      {"no composition window", FakeInputMethod::kSetCompositionWindow, InputMethodBinding::kFailed},
      {"no composition font", FakeInputMethod::kSetCompositionFont, InputMethodBinding::kFailed},
      {"no open status", FakeInputMethod::kGetOpenStatus, InputMethodBinding::kFailed},
      {"only what a display library offers",
       FakeInputMethod::kSetOpenStatus | FakeInputMethod::kGetConversionStatus | FakeInputMethod::kSetConversionStatus |
           FakeInputMethod::kSetCompositionString | FakeInputMethod::kNotify | FakeInputMethod::kTextServices,
       InputMethodBinding::kBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInputMethod fake(c.missing);
    fake.install();
    const InputMethodLibrary* bound = boundInputMethod();
    EXPECT_EQ(inputMethodBinding(), c.binding);
    EXPECT_EQ(bound != nullptr, c.binding == InputMethodBinding::kBound);
    if (bound != nullptr) {
      EXPECT_EQ(bound->functions.notify == nullptr, (c.missing & FakeInputMethod::kNotify) != 0);
      EXPECT_EQ(bound->activeProfile == nullptr, (c.missing & FakeInputMethod::kTextServices) != 0);
    }
  }
  // The fake's end took its library away.
  EXPECT_EQ(boundInputMethod(), nullptr);
}

// A binding is kept until the next installation: a failure is not retried
// on every call, and a new library is bound afresh.
TEST(InputMethodBinding, BindingLastsUntilTheNextInstallation) {
  FakeInputMethod incomplete(FakeInputMethod::kGetOpenStatus);
  incomplete.install();
  EXPECT_EQ(boundInputMethod(), nullptr);
  FakeInputMethod complete;
  complete.install();
  EXPECT_EQ(inputMethodBinding(), InputMethodBinding::kNotTried);
  const InputMethodLibrary* bound = boundInputMethod();
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(boundInputMethod(), bound);
  EXPECT_EQ(inputMethodBinding(), InputMethodBinding::kBound);
}

}  // namespace
