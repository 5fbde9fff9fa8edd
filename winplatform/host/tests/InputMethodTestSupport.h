// InputMethodTestSupport: a played movie with one edit-text field on a
// string-keeping text layer, the fake input method installed for a stand-in
// window, and a listener that keeps the readings scripts are sent.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "player/tests/KeyFocusTestSupport.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/TextFieldDouble.h"
#include "winplatform/os/FakeInputMethod.h"
#include "winplatform/os/PlatformTexts.h"

namespace imetest {

inline constexpr uint16_t kFieldId = 20;
inline constexpr uint16_t kFieldDepth = 1;

inline MovieBuilder fieldMovie(int version) {
  MovieBuilder builder(static_cast<uint8_t>(version));
  TextFieldDouble::defineField(builder, kFieldId);
  builder.placeObject2(Placement::of(kFieldId, kFieldDepth, "field"));
  builder.showFrame();
  return builder;
}

// The composition listener's method: keeps its argument and counts calls.
inline void keepReading(NativeCall& call) {
  if (call.argumentCount > 0) (void)call.thisObject->putByCString("reading", call.arguments[0], 0);
  clipevents::countCall(call);
}

struct FieldPlayer {
  keyfocus::PlayedMovie p;
  TextFieldDouble fields;
  FakeInputMethod ime;
  // The fake takes any window; it never looks inside.
  int windowStorage = 0;
  Window* window = reinterpret_cast<Window*>(&windowStorage);
  ScriptObject* listener = nullptr;

  explicit FieldPlayer(int version = 8) : p(fieldMovie(version), version) {
    p.player->setTextFieldInput(&fields);
    ime.install();
    ScriptObject* global = keyfocus::globals(p);
    listener = p.player->newScriptObject(4);
    EXPECT_TRUE(global != nullptr && listener != nullptr &&
                keyfocus::putObject(*global, InputMethodTexts::kCompositionListenersName, listener) &&
                keyfocus::putObject(*listener, InputMethodTexts::kCompositionMethodName,
                                    keyfocus::nativeFunction(*p.player, keepReading)));
  }
  ~FieldPlayer() { p.player->setTextFieldInput(nullptr); }
  Player& player() { return *p.player; }
  DisplayNode* field() { return p.childAt(kFieldDepth); }
  void focusField() { p.player->focusTextField(field()); }
  const std::vector<int32_t>& fieldText() { return fields.texts[field()]; }
  int readingCalls() { return keyfocus::calls(*p.player, listener); }
  std::string reading() { return clipevents::variable(*p.player, listener, "reading"); }
};

}  // namespace imetest
