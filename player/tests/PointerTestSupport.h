// PointerTestSupport: a player whose host records the pointer operations
// (capture, release, cursor, redraw), with a movie whose clip handlers and
// listener methods note every pointer event in the root's "events".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "player/tests/ClipEventTestSupport.h"
#include "runtime/text/ReservedNames.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"

namespace pointer {

using clipevents::appendCode;
using clipevents::toBytes;
using Op = ActionOpcode;

// The window and buffer: 550 x 400 pixels, the default frame at 20 twips
// a pixel.
inline constexpr int32_t kWidth = 550;
inline constexpr int32_t kHeight = 400;

// The host of a player without a window that writes down the pointer's
// host operations in order.
class PointerHost final : public Player {
 public:
  explicit PointerHost(HostContext& host) : Player(host) {}
  IntRect clientRect() override { return client; }
  IntRect bufferRect() override { return IntRect{0, kWidth, 0, kHeight}; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }
  void captureMouse() override { note("capture"); }
  void releaseMouse() override { note("release"); }
  void setCursor(int32_t kind) override { note("cursor " + std::to_string(kind)); }
  void requestRedraw() override { note("redraw"); }

  // The operations since the last call, space separated.
  std::string take() {
    std::string out = m_log;
    m_log.clear();
    return out;
  }

  IntRect client{0, kWidth, 0, kHeight};

 private:
  void note(const std::string& what) { m_log += (m_log.empty() ? "" : " ") + what; }
  std::string m_log;
};

// Definition ids of the movie.
inline constexpr uint16_t kSquareShape = 1;
inline constexpr uint16_t kWatcher = 10;
inline constexpr uint16_t kSquareSprite = 11;

// Letters the handlers append: clip events in lower case, listener
// methods in upper case.
struct EventLetter {
  uint32_t clipEvent;
  const char* clipLetter;
  const char* method;
  const char* methodLetter;
};
inline constexpr EventLetter kEventLetters[] = {
    {ClipEvent::kPointerDown, "d", PlayerNames::kPointerDownMethodName, "D"},
    {ClipEvent::kPointerUp, "u", PlayerNames::kPointerUpMethodName, "U"},
    {ClipEvent::kPointerMove, "m", PlayerNames::kPointerMoveMethodName, "M"},
};

// Root code that makes the listener object of the globals with a method
// per pointer event; the wheel method keeps its arguments in wheelDelta
// and wheelClip and answers wheelAnswer.
inline ByteVector listenerCode() {
  BytecodeAssembler code;
  code.pushString(ReservedNames::kGlobalName).op(Op::kGetVariable).pushString(PlayerNames::kPointerListenerName);
  code.pushInteger(0).pushString("Object").op(Op::kNewObject).op(Op::kSetMember);
  for (const EventLetter& letter : kEventLetters) {
    code.pushString(ReservedNames::kGlobalName).op(Op::kGetVariable).pushString(PlayerNames::kPointerListenerName).op(Op::kGetMember);
    code.pushString(letter.method).defineFunction("", {}, appendCode("/:events", letter.methodLetter));
    code.op(Op::kSetMember);
  }
  BytecodeAssembler wheel = appendCode("/:events", "W");
  wheel.pushString("/:wheelDelta").pushString("delta").op(Op::kGetVariable).op(Op::kSetVariable);
  wheel.pushString("/:wheelClip").pushString("clip").op(Op::kGetVariable).op(Op::kSetVariable);
  wheel.pushString("/:wheelAnswer").op(Op::kGetVariable).op(Op::kReturn);
  code.pushString(ReservedNames::kGlobalName).op(Op::kGetVariable).pushString(PlayerNames::kPointerListenerName).op(Op::kGetMember);
  code.pushString(PlayerNames::kPointerWheelMethodName).defineFunction("", {"delta", "clip"}, wheel);
  code.op(Op::kSetMember);
  code.pushString("/:dbg").pushString("_global").op(Op::kGetVariable).pushString(PlayerNames::kPointerListenerName).op(Op::kGetMember).op(Op::kSetVariable);
  code.end();
  return toBytes(code);
}

// A movie of the version whose root holds a watcher clip at depth 1 that
// notes the pointer's clip events, and a square clip (400 twips a side)
// named "square" at depth 2 placed at (2000, 2000) twips; from version 6
// its first frame makes the listener object. more adds tags before the
// frame ends.
inline ByteVector pointerMovie(int version, const std::function<void(MovieBuilder&)>& more = {}) {
  MovieBuilder builder(version);
  ShapeBuilder square;
  square.setFill0(square.addSolidFill(0xFF3366CC));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(2, kSquareShape, square);
  TimelineBuilder watcher;
  watcher.showFrame();
  watcher.end();
  builder.defineSprite(kWatcher, watcher);
  TimelineBuilder squareSprite;
  squareSprite.placeObject(kSquareShape, 1, Matrix2D());
  squareSprite.showFrame();
  squareSprite.end();
  builder.defineSprite(kSquareSprite, squareSprite);
  std::vector<clipevents::EventRecord> records;
  for (const EventLetter& letter : kEventLetters) {
    records.push_back({letter.clipEvent, clipevents::append("/:events", letter.clipLetter)});
  }
  Placement placement = Placement::of(kWatcher, 1, "watcher");
  placement.clipActions = clipevents::clipActions(records, version);
  builder.placeObject2(placement);
  Placement squarePlacement = Placement::of(kSquareSprite, 2, "square");
  squarePlacement.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 2000, 2000);
  builder.placeObject2(squarePlacement);
  if (version >= 6) builder.doAction(listenerCode());
  if (more) more(builder);
  builder.showFrame();
  return builder.build();
}

// A button of the second definition form (tag 34): three squares of 400
// twips for the up, over and down states (shapes 1, kOverShape,
// kDownShape), the up square as hit area, and for each transition 0..8 a
// condition whose actions append the transition's digit to the root's
// "events". With menu set it tracks as a menu.
inline constexpr uint16_t kOverShape = 2;
inline constexpr uint16_t kDownShape = 3;
inline void defineSquareShape(MovieBuilder& builder, uint16_t id, uint32_t colour) {
  ShapeBuilder square;
  square.setFill0(square.addSolidFill(colour));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(2, id, square);
}
inline void defineButton(MovieBuilder& builder, uint16_t id, bool menu) {
  struct Record {
    uint8_t states;
    uint16_t shape;
  };
  RecordWriter records;
  for (const Record& r : {Record{0x01 | 0x08, kSquareShape}, Record{0x02, kOverShape}, Record{0x04, kDownShape}}) {
    records.u8(r.states);
    records.u16(r.shape);
    records.u16(1);
    records.matrix(Matrix2D());
    records.colourTransform(ColourTransform(), AlphaForm::kWithAlpha);
  }
  records.u8(0);
  ByteVector body;
  auto u16 = [&body](uint32_t value) {
    body.push_back(static_cast<uint8_t>(value));
    body.push_back(static_cast<uint8_t>(value >> 8));
  };
  u16(id);
  body.push_back(menu ? 1 : 0);
  const ByteVector recordBytes = records.bytes();
  // The offset counts from its own field to the first condition.
  u16(static_cast<uint32_t>(2 + recordBytes.size()));
  body.insert(body.end(), recordBytes.begin(), recordBytes.end());
  constexpr int32_t kTransitions = 9;
  for (int32_t transition = 0; transition < kTransitions; ++transition) {
    const ByteVector actions = clipevents::append("/:events", std::to_string(transition).c_str());
    const bool last = transition == kTransitions - 1;
    u16(last ? 0 : static_cast<uint32_t>(4 + actions.size()));
    u16(1u << transition);
    body.insert(body.end(), actions.begin(), actions.end());
  }
  constexpr int32_t kDefineButtonTag = 34;
  builder.tag(kDefineButtonTag, body);
}

// A pointer host playing a movie: fed whole, started, laid out and drawn
// once, with its root's "events" empty and the host's log taken.
struct PointerScene {
  PointerHost* player = nullptr;
  MovieInstance* root = nullptr;
  ByteVector bytes;

  explicit PointerScene(ByteVector movie, bool start = true) : bytes(std::move(movie)) {
    player = Player::createHosted<PointerHost>(HostContext::process(), bytes[3]);
    EXPECT_NE(player, nullptr);
    if (player == nullptr) return;
    root = player->rootMovie();
    EXPECT_TRUE(root->scriptObject()->putStringByCString("events", ""));
    if (start) {
      HostStream stream{root, 0, false, 0};
      onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
      onStreamDone(player, stream);
      EXPECT_TRUE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
    }
    (void)player->take();
  }
  ~PointerScene() { delete player; }
  PointerScene(const PointerScene&) = delete;
  PointerScene& operator=(const PointerScene&) = delete;

  std::string variable(const char* name) { return clipevents::variable(*player, root->scriptObject(), name); }
  // The events noted since the last call.
  std::string events() {
    std::string out = variable("events");
    EXPECT_TRUE(root->scriptObject()->putStringByCString("events", ""));
    return out;
  }
};

}  // namespace pointer
