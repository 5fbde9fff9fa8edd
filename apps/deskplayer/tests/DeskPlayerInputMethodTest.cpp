// The desktop player's input method: the player's operations reach the
// input method of the view window, and a Korean composition typed on the
// headless backend reaches the focused text field through the window
// handler.
#include <gtest/gtest.h>

#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/TextFieldDouble.h"
#include "winplatform/os/FakeInputMethod.h"
#include "winplatform/os/PlatformTexts.h"

namespace {

using deskplayertest::DeskPlayerHarness;

class DeskPlayerInputMethod : public DeskPlayerHarness {
 protected:
  void SetUp() override {
    DeskPlayerHarness::SetUp();
    ime.install();
  }
  void TearDown() override {
    if (app != nullptr) app->setTextFieldInput(nullptr);
    DeskPlayerHarness::TearDown();
  }

  FakeInputMethod ime;
  TextFieldDouble fields;
};

TEST_F(DeskPlayerInputMethod, ThePlayersOperationsReachTheViewWindowsInputMethod) {
  KeyboardCodePageScope page(949);
  app->setImeEnabled(true);
  EXPECT_TRUE(ime.open);
  EXPECT_TRUE(app->imeEnabled());
  ime.conversion = 1;
  EXPECT_STREQ(app->imeConversionMode(), InputMethodTexts::kKoreanMode);
  app->setImeConversionMode(InputMethodTexts::kFullWidthLettersMode);
  EXPECT_EQ(ime.conversion, 8u);
  app->setImeComposition("\xea\xb0\x80");
  ASSERT_EQ(ime.stringChanges.size(), 1u);
  EXPECT_EQ(ime.stringChanges[0].text, u"\uAC00");
  ime.layout = 0xE0120412;
  app->imeConvert();
  EXPECT_EQ(ime.notifications.size(), 1u);
  EXPECT_EQ(ime.contextsTaken, ime.contextsReleased);

  // Without a view window there is no input context to ask.
  app->attachWindow(nullptr);
  const int32_t taken = ime.contextsTaken;
  EXPECT_FALSE(app->imeEnabled());
  EXPECT_STREQ(app->imeConversionMode(), InputMethodTexts::kUnknownMode);
  app->setImeEnabled(false);
  EXPECT_TRUE(ime.open);
  EXPECT_EQ(ime.contextsTaken, taken);
}

// The composition grows in the focused field and its result replaces it,
// as bytes of the Korean code page.
TEST_F(DeskPlayerInputMethod, AKoreanCompositionReachesTheFocusedField) {
  KeyboardCodePageScope page(949);
  fields.pairingCodePage = 949;
  app->setTextFieldInput(&fields);
  MovieBuilder movie(8, {0, 11000, 0, 8000}, 0x0C00);
  TextFieldDouble::defineField(movie, 20);
  movie.placeObject2(Placement::of(20, 1, "field"));
  movie.showFrame();
  play(movie.build(MovieCompression::kPlain));
  DisplayNode* field = app->rootMovie()->displayNode()->firstChild.get();
  ASSERT_NE(field, nullptr);
  app->focusTextField(field);
  backend->composeText("\xe3\x84\xb1");
  pump();
  EXPECT_EQ(fields.texts[field], (std::vector<int32_t>{0xA4A1}));
  EXPECT_TRUE(app->compositionActive());
  backend->composeText("\xea\xb0\x80");
  pump();
  EXPECT_EQ(fields.texts[field], (std::vector<int32_t>{0xB0A1}));
  backend->commitComposition("\xea\xb0\x80\xeb\x82\x98");
  pump();
  EXPECT_EQ(fields.texts[field], (std::vector<int32_t>{0xB0A1, 0xB3AA}));
  EXPECT_FALSE(app->compositionActive());
  EXPECT_EQ(app->m_imeComposing, 0);
}

}  // namespace
