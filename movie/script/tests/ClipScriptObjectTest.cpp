// Clip script faces: made once per timeline, tied to the clip both ways,
// their handler-method masks by movie version and kind, the reserved
// handler names, and puts whose clip goes away during a callback.
#include "movie/script/ClipScriptObject.h"

#include <gtest/gtest.h>

#include "movie/timeline/ClipEventNames.h"
#include "movie/script/ClipReference.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/tests/ClipStageFixture.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRef.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/memory/WeakLink.h"

using namespace clipstage;

namespace {

void doNothing(NativeCall& call) { call.result = ScriptValue::undefined(); }

// A watch callback during which the clip lets go of its face, as a clip
// removed by the callback's script would.
void dropTheClip(NativeCall& call) {
  if (MovieInstance* clip = call.thisObject->attachedClip()) clip->scriptObjectLink().reset();
  call.result = call.arguments[1];
}

ScriptValue nativeFunctionValue(Player& player, NativeHook hook) {
  ScriptObject* function = player.newScriptObject(4);
  EXPECT_NE(function, nullptr);
  function->setNativeHook(hook);
  ScriptValue value;
  value.setObject(function);
  return value;
}

// ---------------------------------------------------------------------------
// Making and dropping faces

TEST(ClipScriptObject, EachTimelineGetsOneFaceThatNamesIt) {
  ClipStage stage(twoFrameMovie());
  for (auto names : {std::initializer_list<const char*>{}, {"a"}, {"a", "b"}, {"c"}}) {
    MovieInstance* clip = stage.clip(names);
    ASSERT_NE(clip, nullptr);
    ClipScriptObject* face = clip->scriptObject();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->attachedClip(), clip);
    EXPECT_EQ(face->slotCapacity(), ClipScriptObject::kInitialCapacity);
    // Attaching again keeps the face it has.
    EXPECT_TRUE(clip->attachToDefiningMovie(*clip->definingMovie()));
    EXPECT_EQ(clip->scriptObject(), face);
  }
  // Plain objects name no clip.
  ScriptObject* plain = stage.player->newScriptObject(4);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->attachedClip(), nullptr);
  delete plain;
}

TEST(ClipScriptObject, ATimelineWithoutAPlayerGetsNoFace) {
  StageView bare;
  MovieInstance* movie = MovieInstance::createMovie(&bare, nullptr, 0);
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->attachToDefiningMovie(*movie));
  EXPECT_EQ(movie->definingMovie(), movie);
  EXPECT_EQ(movie->scriptObject(), nullptr);
  delete movie;
}

TEST(ClipScriptObject, AClipThatGoesLetsGoOfItsFace) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"c"});
  ASSERT_NE(face, nullptr);
  WeakLink faceAlive;
  faceAlive.set(face);
  // A face that something else still holds (a counted engine reference)
  // stays, without its clip.
  GcRef<ScriptObject> holder;
  holder.assign(face);
  stage.advance();  // frame 2 removes "c"
  stage.player->collector().collect();
  ASSERT_EQ(faceAlive.get(), face);
  EXPECT_EQ(face->attachedClip(), nullptr);
  // Held by nothing, the collector takes it.
  holder.release();
  for (int round = 0; round < 3; ++round) stage.player->collector().collect();
  EXPECT_EQ(faceAlive.get(), nullptr);
}

TEST(ClipScriptObject, AFaceFinalisedBeforeItsClipClearsTheClipsLink) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  MovieInstance* movie = MovieInstance::createMovie(nullptr, player, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->attachToDefiningMovie(*movie));
  ClipScriptObject* face = movie->scriptObject();
  ASSERT_NE(face, nullptr);
  // As when the collector finalises it at its own teardown: the face goes
  // while the clip still holds it, and the clip must then hold nothing
  // (deleting the movie below would otherwise release freed storage).
  delete face;
  EXPECT_EQ(movie->scriptObject(), nullptr);
  delete movie;
  delete player;
}

// ---------------------------------------------------------------------------
// Handler names and masks

TEST(ClipEventNames, NamesMapToHandlerIndexesIgnoringCase) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  for (int32_t index = 0; index < Player::kClipEventNameCount; ++index) {
    const ScriptValue name = player->clipEventHandlerName(index);
    ASSERT_TRUE(name.isAtom()) << index;
    EXPECT_EQ(player->clipEventIndexForName(name), isClipEventIndex(index) ? index : -1) << index;
  }
  const struct {
    const char* text;
    int32_t index;
  } rows[] = {
      {"onClipFrame", 1},        {"ONCLIPFRAME", 1},     {"onclippress", 10},    {"onClipConstruct", 18},
      {"onClipKeyPress", -1},    {"onClipArgumentEvent19", -1}, {"onClipReserved25", -1},
      {"onClip", -1},            {"onClipFrames", -1},   {"frame", -1},
  };
  for (const auto& row : rows) EXPECT_EQ(player->clipEventIndexForName(player->intern(row.text)), row.index) << row.text;
  EXPECT_EQ(player->clipEventIndexForName(ScriptValue::smallInteger(1)), -1);
  EXPECT_TRUE(player->clipEventHandlerName(-1).isUndefined());
  EXPECT_TRUE(player->clipEventHandlerName(Player::kClipEventNameCount).isUndefined());
  delete player;
}

TEST(ClipEventMask, EachDefinitionKindKeepsTheEventsItCanReceive) {
  const struct {
    DefinitionKind kind;
    uint32_t expected;
  } rows[] = {
      {DefinitionKind::kSprite, 0xFFFFFFFFu},
      {DefinitionKind::kSpriteCopy, 0xFFFFFFFFu},
      {DefinitionKind::kMovieRoot, 0xFFFFFFFFu},
      // Buttons keep the key events (6, 7) and the button-like ones.
      {DefinitionKind::kButton, 0xFFFFFFFFu & ~0x4033Fu},
      {DefinitionKind::kEditText, 0xFFFFFFFFu & ~0x403FFu},
      {DefinitionKind::kVideoStream, 0xFFFFFFFFu & ~0x403FFu},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(clipEventMaskForKind(static_cast<uint8_t>(row.kind), 0xFFFFFFFFu), row.expected)
        << static_cast<int>(row.kind);
  }
}

TEST(ClipEventMask, HandlerMethodsOfAClipCountFromVersion6) {
  for (int version : {5, 6, 8}) {
    ClipStage stage(twoFrameMovie(version), version);
    ClipScriptObject* face = stage.face({"a"});
    ASSERT_NE(face, nullptr);
    Player& player = *stage.player;
    const ScriptValue handler = nativeFunctionValue(player, doNothing);
    ASSERT_NE(face->put(player.clipEventHandlerName(1), handler, 0), nullptr);
    ASSERT_NE(face->put(player.clipEventHandlerName(10), handler, 0), nullptr);
    // A name of no handler index leaves the mask alone.
    ASSERT_NE(face->put(player.clipEventHandlerName(17), handler, 0), nullptr);
    EXPECT_EQ(face->ownEventMask(), 0x402u) << version;
    EXPECT_TRUE(player.handlersFlag());
    EXPECT_EQ(face->eventHandlerMask(), version < 6 ? 0u : 0x402u) << version;
    // A prototype's handlers count too.
    ScriptObject* prototype = player.newScriptObject(4);
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(prototype->put(player.clipEventHandlerName(0), handler, 0), nullptr);
    ScriptValue prototypeValue;
    prototypeValue.setObject(prototype);
    ASSERT_NE(face->setPrototypeLink(prototypeValue, 0), nullptr);
    face->refreshEventHandlerMask();
    EXPECT_EQ(face->ownEventMask(), version < 6 ? 0u : 0x403u) << version;
    EXPECT_TRUE(face->deleteProperty(player.clipEventHandlerName(10)));
    EXPECT_EQ(face->eventHandlerMask(), version < 6 ? 0u : 0x3u) << version;
  }
}

// ---------------------------------------------------------------------------
// Puts whose clip goes away

TEST(ClipScriptObject, APutWhoseWatchDropsTheClipFails) {
  ClipStage stage(twoFrameMovie());
  Player& player = *stage.player;
  MovieInstance* clip = stage.clip({"a"});
  ClipScriptObject* face = clip->scriptObject();
  ASSERT_NE(face, nullptr);
  // The engine reference keeps the face alive after the clip drops it.
  GcRef<ScriptObject> holder;
  holder.assign(face);
  const ScriptValue speed = player.intern("speed");
  ASSERT_NE(face->put(speed, ScriptValue::smallInteger(1), 0), nullptr);
  ASSERT_TRUE(face->watch(speed, nativeFunctionValue(player, dropTheClip), ScriptValue::undefined(),
                          NameComparison::kExact));
  (void)clipReferenceOf(*face);
  EXPECT_EQ(face->put(speed, ScriptValue::smallInteger(2), 0), nullptr);
  EXPECT_EQ(face->attachedClip(), nullptr);
  EXPECT_EQ(clip->scriptObject(), nullptr);
  holder.release();
}

}  // namespace
