// ClipEventTestSupport: movies with handler blocks played on a player's
// stage, and the handler and registration natives of the clip-event tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/ClipEventNames.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"

namespace clipevents {

inline constexpr uint16_t kSprite = 10;

inline ByteVector toBytes(const BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// variable = variable + text, on the root's variable by path.
inline BytecodeAssembler appendCode(const char* variable, const char* text) {
  BytecodeAssembler code;
  code.pushString(variable).pushString(variable).op(ActionOpcode::kGetVariable);
  code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  return code;
}
inline ByteVector append(const char* variable, const char* text) {
  BytecodeAssembler code = appendCode(variable, text);
  code.end();
  return toBytes(code);
}

// One event record of a handler block.
struct EventRecord {
  uint32_t mask;
  ByteVector actions;
  int32_t keyCode = -1;         // written when the mask has the key-press bit
  int64_t lengthOverride = -1;  // a length other than the record's
};

// A handler block as a placement carries it: the leading end tag, the
// all-events mask, the records and the zero mask that ends them.
inline ByteVector clipActions(const std::vector<EventRecord>& records, int version) {
  const int maskBytes = version < 6 ? 2 : 4;
  ByteVector out;
  auto word = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  word(0, 2);
  uint32_t all = 0;
  for (const EventRecord& r : records) all |= r.mask;
  word(all, maskBytes);
  for (const EventRecord& r : records) {
    word(r.mask, maskBytes);
    const bool keyed = (r.mask & ClipEvent::kKeyPress) != 0;
    const uint32_t length = static_cast<uint32_t>(r.actions.size()) + (keyed ? 1 : 0);
    word(r.lengthOverride >= 0 ? static_cast<uint32_t>(r.lengthOverride) : length, 4);
    if (keyed) out.push_back(static_cast<uint8_t>(r.keyCode));
    out.insert(out.end(), r.actions.begin(), r.actions.end());
  }
  word(0, maskBytes);
  return out;
}

// The text of a variable of object, or "(none)".
inline std::string variable(Player& player, ScriptObject* object, const char* name) {
  if (object == nullptr) return "(no object)";
  PropertySlot* slot = object->findPropertyByCString(name);
  if (slot == nullptr) return "(none)";
  char* text = player.valueToCString(slot->value());
  std::string out = text != nullptr ? text : "";
  freeMemory(text);
  return out;
}

// Feeds bytes to movie through the stream loader: byte by byte until its
// header is read (the movie then has its security context), then prepare
// gets the global object of that context, then the rest follows in one
// chunk. What prepare puts into the globals is there when the root starts.
inline void feedWithGlobals(Player& player, MovieInstance& movie, const ByteVector& bytes,
                            const std::function<void(ScriptObject&)>& prepare) {
  HostStream stream{&movie, 0, false, 0};
  size_t at = 0;
  while (at < bytes.size() && !movie.isHeaderParsed()) onHostStreamData(stream, bytes.data() + at++, 1);
  ASSERT_TRUE(movie.isHeaderParsed());
  {
    SecurityScope scope(&player, movie.securityContext());
    ScriptObject* global = player.globalObjectOfRunningContext();
    ASSERT_NE(global, nullptr);
    prepare(*global);
  }
  if (at < bytes.size()) onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
}

// The export tag of one definition.
inline void exportDefinition(MovieBuilder& builder, uint16_t id, const char* name) {
  constexpr uint16_t kExportTag = 56;
  RecordWriter exports;
  exports.u16(1);
  exports.u16(id);
  exports.string(name);
  builder.tag(kExportTag, exports);
}

// A player whose root movie is fed through the stream loader: the root
// start runs its first frame. Frames after it come by the player's own
// entry points: the root goes to its next frame (which runs the queued
// actions) and the enter-frame event goes to every clip.
struct PlayedMovie {
  Player* player;
  StageView* stage = nullptr;
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  PlayedMovie(const MovieBuilder& builder, int version)
      : player(Player::create(HostContext::process(), version, PlayerStage::kOwn)) {
    bytes = builder.build();
    EXPECT_NE(player, nullptr);
    stage = player->stage();
    movie = player->rootMovie();
    EXPECT_NE(movie, nullptr);
    // The variables the handlers append to start empty.
    EXPECT_TRUE(root()->putStringByCString("events", ""));
    EXPECT_TRUE(root()->putStringByCString("n", ""));
    EXPECT_TRUE(root()->putStringByCString("made", ""));
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    movie->clearFlags(TimelineFlag::kLoop);
  }
  ~PlayedMovie() { delete player; }
  InterpreterState& state() { return *player->interpreterState(); }
  // Runs what the stage's queues hold, as the player does after a frame.
  void run() { player->runQueuedActions(); }
  void nextFrame() {
    player->gotoRootFrame(movie->currentFrame() + 1);
    (void)player->broadcastClipEvent(ClipEvent::kEnterFrame, Player::RunHandlers::kNow);
  }
  ScriptObject* root() const { return movie->scriptObject(); }
  std::string rootVariable(const char* name) { return variable(*player, root(), name); }
  // The sprite node at depth under the root, or null.
  DisplayNode* childAt(int32_t depth) const {
    for (DisplayNode* n = movie->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == depth) return n;
    }
    return nullptr;
  }
};

inline void defineSprite(MovieBuilder& builder, const ByteVector& frameAction) {
  TimelineBuilder sprite;
  if (!frameAction.empty()) sprite.doAction(frameAction);
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
}

inline void placeWithActions(MovieBuilder& builder, const char* name, const ByteVector& actions) {
  Placement placement;
  placement.depth = 1;
  placement.id = kSprite;
  placement.name = name;
  placement.clipActions = actions;
  builder.placeObject2(placement);
}

// A native handler or constructor that counts its calls in the "calls"
// variable of its this object.
inline void countCall(NativeCall& call) {
  PropertySlot* slot = call.thisObject->findPropertyByCString("calls");
  const double count = slot != nullptr ? slot->value().numberValue() : 0;
  (void)call.thisObject->putNumberByCString("calls", count + 1);
  call.result = ScriptValue::undefined();
}

// Init actions of the sprite: a constructor Widget that counts its runs
// and records the order, its prototype's member, and its registration
// through the object class.
inline ByteVector widgetInitActions(const char* exportName = "widgetExport") {
  BytecodeAssembler body = appendCode("/:events", "C");
  body.pushString("this").op(ActionOpcode::kGetVariable).pushString("made");
  body.pushString("/:made").pushString("/:made").op(ActionOpcode::kGetVariable);
  body.pushString("+").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  body.pushString("/:made").op(ActionOpcode::kGetVariable).op(ActionOpcode::kSetMember);
  BytecodeAssembler code;
  code.defineFunction("Widget", {}, body);
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString("prototype").op(ActionOpcode::kGetMember);
  code.pushString("kind").pushString("widget").op(ActionOpcode::kSetMember);
  // The class handles the load event by a method of its prototype.
  code.defineFunction("widgetLoaded", {}, appendCode("/:events", "O"));
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString("prototype").op(ActionOpcode::kGetMember);
  code.pushString(kClipEventNameTexts[0]).pushString("widgetLoaded").op(ActionOpcode::kGetVariable);
  code.op(ActionOpcode::kSetMember);
  // Object.registerClass(exportName, Widget)
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString(exportName).pushInteger(2);
  code.pushString("Object").op(ActionOpcode::kGetVariable).pushString("registerClass");
  code.op(ActionOpcode::kCallMethod).op(ActionOpcode::kPop);
  code.end();
  return toBytes(code);
}

}  // namespace clipevents
