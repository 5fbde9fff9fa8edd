// Exports and imports between movies of one player: a movie waits at its
// import tag, holding its queued actions, until the source it names has
// loaded; then the names it lists become aliases of the source's exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "movie/display/ChildList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace {

constexpr const char* kMainUrl = "http://main.example/main.pmv";
constexpr const char* kLibraryUrl = "http://main.example/library.pmv";
constexpr const char* kOtherDomainUrl = "http://other.example/library.pmv";
constexpr uint16_t kLibraryShape = 1;
constexpr uint16_t kLibraryOtherShape = 2;
constexpr uint16_t kLibrarySprite = 3;
constexpr uint16_t kImportedId = 20;
constexpr uint16_t kSecondImportedId = 21;
constexpr int32_t kTagExports = 56;
constexpr int32_t kTagImport = 57;
constexpr int32_t kTagImport2 = 71;

ByteVector toBytes(BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// trail = trail + mark
ByteVector mark(const char* text) {
  BytecodeAssembler code;
  code.pushString("trail").pushString("trail").op(ActionOpcode::kGetVariable);
  code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
  return toBytes(code);
}

struct Entry {
  uint16_t id;
  const char* name;
};

RecordWriter entries(const std::vector<Entry>& list) {
  RecordWriter out;
  out.u16(static_cast<uint32_t>(list.size()));
  for (const Entry& e : list) {
    out.u16(e.id);
    out.string(e.name);
  }
  return out;
}

void exportTag(TimelineBuilder& builder, const std::vector<Entry>& list) { builder.tag(kTagExports, entries(list)); }

// Tag 71 (fetching the source) from version 8, tag 57 below.
void importTag(TimelineBuilder& builder, int version, const char* url, const std::vector<Entry>& list) {
  RecordWriter body;
  body.string(url);
  if (version >= 8) {
    body.u8(1);
    body.u8(0);
  }
  const RecordWriter rest = entries(list);
  body.bytes(rest.data(), rest.length());
  builder.tag(version >= 8 ? kTagImport2 : kTagImport, body);
}

void defineShape(TimelineBuilder& builder, uint16_t id) {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(0xFF00FF00));
  shape.rectangle({0, 100, 0, 100});
  builder.defineShape(2, id, shape);
}

// A library: two shapes and a sprite whose init actions mark the trail,
// exported under their names.
MovieBuilder library(int version) {
  MovieBuilder builder(version);
  defineShape(builder, kLibraryShape);
  defineShape(builder, kLibraryOtherShape);
  TimelineBuilder sprite;
  sprite.showFrame();
  builder.defineSprite(kLibrarySprite, sprite);
  builder.initActions(kLibrarySprite, mark("i"));
  exportTag(builder, {{kLibraryShape, "box"}, {kLibrarySprite, "clip"}});
  builder.showFrame();
  return builder;
}

// A player with a stage and a main movie loaded from kMainUrl.
struct Stage {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* main = MovieInstance::createMovie(stage.get(), player, 0);
  ByteVector mainBytes;
  std::vector<ByteVector> sourceBytes;

  explicit Stage(const MovieBuilder& builder) : mainBytes(builder.build()) {
    EXPECT_TRUE(main->url().setText(kMainUrl));
    feed(*main, mainBytes);
  }
  ~Stage() {
    delete main;
    player->releaseImportTargets();
    stage.reset();
    delete player;
  }
  static void feed(MovieInstance& movie, const ByteVector& bytes) {
    HostStream stream{&movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, stream);
  }
  // The host's stream layer delivers the source's bytes to its target.
  MovieInstance* deliver(const char* url, const MovieBuilder& builder) {
    MovieInstance* target = player->findImportTargetByUrl(url);
    if (target == nullptr) return nullptr;
    sourceBytes.push_back(builder.build());
    feed(*target, sourceBytes.back());
    return target;
  }
  void runActions() { ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused); }
  std::string trail() {
    PropertySlot* slot = main->scriptObject()->findPropertyByCString("trail");
    if (slot == nullptr) return "";
    char* text = player->valueToCString(slot->value());
    std::string out = text != nullptr ? text : "";
    freeMemory(text);
    // The first mark was added to an undefined trail.
    const std::string undefinedText = "undefined";
    if (out.compare(0, undefinedText.size(), undefinedText) == 0) out.erase(0, undefinedText.size());
    return out;
  }
  DisplayNode* childAt(int32_t depth) const {
    return main->displayNode() != nullptr ? ChildList::childAtDepth(*main->displayNode(), depth) : nullptr;
  }
};

TEST(Exports, ALaterExportOfANameReplacesTheEarlierAndNamesIgnoreCase) {
  MovieBuilder builder(8);
  defineShape(builder, kLibraryShape);
  defineShape(builder, kLibraryOtherShape);
  exportTag(builder, {{kLibraryShape, "Name"}, {kLibraryOtherShape, "NAME"}, {77, "absent"}});
  builder.showFrame();
  Stage s(builder);
  const DefinitionRecord* second = s.main->findDefinition(kLibraryOtherShape);
  for (const char* name : {"name", "Name", "nAmE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(s.main->findExport(name), second);
    EXPECT_EQ(s.main->findExportFromRoot(name), second);
  }
  EXPECT_EQ(s.main->findExport("absent"), nullptr);
  EXPECT_STREQ(second->exportName, "NAME");
}

// The main movie queues a frame action, meets its import tag and waits;
// once the library is in, its held action runs and the imported names are
// aliases of the library's definitions.
TEST(Imports, AMovieWaitsForItsSourceAndImportsItsExports) {
  LeakCheckScope leaks;
  {
    MovieBuilder builder(8);
    defineShape(builder, kSecondImportedId);  // already defined: kept
    builder.doAction(mark("a"));
    importTag(builder, 8, kLibraryUrl,
              {{kImportedId, "BOX"}, {kSecondImportedId, "box"}, {22, "missing"}, {23, "clip"}});
    builder.placeObject(kImportedId, 1, Matrix2D{});
    builder.placeObject(22, 2, Matrix2D{});
    builder.doAction(mark("b"));
    builder.showFrame();
    Stage s(builder);
    EXPECT_NE(s.main->importLevel(), -1);
    EXPECT_EQ(s.player->importTargetCount(), 1);
    // Actions queued for the movie meanwhile are held behind the frame's first.
    const ByteVector queuedMeanwhile = mark("w");
    s.stage->queueFrameActions(queuedMeanwhile.data(), static_cast<int32_t>(queuedMeanwhile.size()), s.main);
    s.runActions();
    EXPECT_EQ(s.trail(), "");
    EXPECT_EQ(s.main->processOneTag(), TagResult::kWait);

    MovieInstance* source = s.deliver(kLibraryUrl, library(8));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isImportSource());
    s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
    EXPECT_EQ(s.main->importLevel(), -1);
    s.runActions();
    // The source's init actions first (urgent), then the held actions and
    // the rest of the frame's.
    EXPECT_EQ(s.trail(), "iawb");

    EXPECT_EQ(s.main->findDefinition(kImportedId), source->findDefinition(kLibraryShape));
    EXPECT_EQ(s.main->definitions().findFiled(kImportedId)->kind, DefinitionKind::kAlias);
    EXPECT_NE(s.main->findDefinition(kSecondImportedId)->kind, DefinitionKind::kAlias);
    EXPECT_EQ(s.main->findDefinition(22), nullptr);
    EXPECT_EQ(s.main->findDefinition(23), source->findDefinition(kLibrarySprite));
    ASSERT_NE(s.childAt(1), nullptr);
    EXPECT_EQ(s.childAt(1)->definition, source->findDefinition(kLibraryShape));
    EXPECT_EQ(s.childAt(2), nullptr);
    // From version 6 the names are the main movie's exports too.
    EXPECT_EQ(s.main->findExport("box"), s.main->definitions().findFiled(kImportedId));
    EXPECT_EQ(s.main->importSourceCount(), 1);
  }
  EXPECT_TRUE(leaks.leftNothing());
}

// Below version 6 no permission is asked: a source of version 5 or less
// is imported from, a later one is not, and either way the held actions run.
TEST(Imports, AVersion5MovieImportsOnlyFromVersion5Sources) {
  struct Case {
    const char* what;
    int sourceVersion;
    const char* url;
    bool imported;
  };
  const Case cases[] = {
      {"version 5 from version 5", 5, kOtherDomainUrl, true},
      {"version 5 from version 6", 6, kOtherDomainUrl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(5);
    builder.doAction(mark("a"));
    importTag(builder, 5, c.url, {{kImportedId, "box"}});
    builder.showFrame();
    Stage s(builder);
    ASSERT_NE(s.deliver(c.url, library(c.sourceVersion)), nullptr);
    s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
    s.runActions();
    EXPECT_EQ(s.main->importLevel(), -1);
    EXPECT_EQ(s.main->findDefinition(kImportedId) != nullptr, c.imported);
    EXPECT_NE(s.trail().find('a'), std::string::npos);
  }
}

// A source's init actions are queued once, however often it is imported
// from; the second import of a loaded source resolves at once.
TEST(Imports, ASourcesInitActionsRunOnce) {
  MovieBuilder builder(8);
  importTag(builder, 8, kLibraryUrl, {{kImportedId, "box"}});
  importTag(builder, 8, kLibraryUrl, {{kSecondImportedId, "clip"}});
  builder.showFrame();
  builder.showFrame();
  Stage s(builder);
  ASSERT_NE(s.deliver(kLibraryUrl, library(8)), nullptr);
  s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
  s.runActions();
  EXPECT_EQ(s.player->importTargetCount(), 1);
  EXPECT_NE(s.main->findDefinition(kImportedId), nullptr);
  EXPECT_NE(s.main->findDefinition(kSecondImportedId), nullptr);
  EXPECT_EQ(s.trail(), "i");
}

// The main movie imports from a library that imports from the main movie,
// the library's import before or after its exports: both resolve, and
// neither waits for ever.
TEST(Imports, ACycleOfImportsResolves) {
  for (bool importFirst : {false, true}) {
    SCOPED_TRACE(importFirst ? "the library imports first" : "the library exports first");
    LeakCheckScope leaks;
    {
      MovieBuilder builder(8);
      defineShape(builder, kLibraryShape);
      exportTag(builder, {{kLibraryShape, "mine"}});
      importTag(builder, 8, kLibraryUrl, {{kImportedId, "box"}});
      builder.showFrame();
      builder.showFrame();
      Stage s(builder);
      MovieBuilder cyclic(8);
      if (importFirst) importTag(cyclic, 8, kMainUrl, {{40, "mine"}});
      defineShape(cyclic, kLibraryShape);
      exportTag(cyclic, {{kLibraryShape, "box"}});
      if (!importFirst) importTag(cyclic, 8, kMainUrl, {{40, "mine"}});
      cyclic.showFrame();
      MovieInstance* source = s.deliver(kLibraryUrl, cyclic);
      ASSERT_NE(source, nullptr);
      for (int i = 0; i < 2; ++i) s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
      EXPECT_EQ(s.main->importLevel(), -1);
      EXPECT_EQ(source->importLevel(), -1);
      EXPECT_EQ(s.main->currentFrame(), 1);
      EXPECT_EQ(s.main->findDefinition(kImportedId), source->findDefinition(kLibraryShape));
      EXPECT_EQ(source->findDefinition(40), s.main->findDefinition(kLibraryShape));
    }
    EXPECT_TRUE(leaks.leftNothing());
  }
}

// A source reads its definitions, every frame's, as its load finishes.
// When one of its first frame's tags is an import of its own, the movie
// that imports from it waits for that import too, then gets a definition
// the source's later frame makes; taken before the source had read its
// tags, the import would find only what came before that tag.
TEST(Imports, DefinitionsOfASourcesLaterFramesReachTheImporter) {
  constexpr const char* kBaseUrl = "http://main.example/base.pmv";
  constexpr uint16_t kLateShape = 9;
  for (const bool importsFirst : {false, true}) {
    SCOPED_TRACE(importsFirst ? "the source imports in its first frame" : "the source imports nothing");
    LeakCheckScope leaks;
    {
      MovieBuilder builder(8);
      importTag(builder, 8, kLibraryUrl, {{kImportedId, "late"}});
      builder.showFrame();
      Stage s(builder);
      MovieBuilder source(8);
      if (importsFirst) importTag(source, 8, kBaseUrl, {{30, "box"}});
      defineShape(source, kLibraryShape);
      source.showFrame();
      source.showFrame();
      defineShape(source, kLateShape);
      exportTag(source, {{kLateShape, "late"}});
      source.showFrame();
      MovieInstance* loaded = s.deliver(kLibraryUrl, source);
      ASSERT_NE(loaded, nullptr);
      if (!importsFirst) {
        EXPECT_NE(loaded->findDefinition(kLateShape), nullptr);
      }
      s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
      if (importsFirst) {
        EXPECT_NE(s.main->importLevel(), -1);
        ASSERT_NE(s.deliver(kBaseUrl, library(8)), nullptr);
        s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
        EXPECT_NE(loaded->findDefinition(30), nullptr);
      }
      EXPECT_EQ(s.main->importLevel(), -1);
      EXPECT_EQ(s.main->currentFrame(), 0);
      ASSERT_NE(loaded->findDefinition(kLateShape), nullptr);
      EXPECT_EQ(s.main->findDefinition(kImportedId), loaded->findDefinition(kLateShape));
    }
    EXPECT_TRUE(leaks.leftNothing());
  }
}

// A source whose load fails, or whose target goes before it loads, ends
// the wait: the held actions run and the ids stay undefined.
TEST(Imports, ASourceThatFailsOrGoesReleasesTheMovie) {
  for (bool goes : {false, true}) {
    SCOPED_TRACE(goes ? "the target goes" : "the load fails");
    LeakCheckScope leaks;
    {
      MovieBuilder builder(8);
      builder.doAction(mark("a"));
      importTag(builder, 8, kLibraryUrl, {{kImportedId, "box"}});
      builder.placeObject(kImportedId, 1, Matrix2D{});
      builder.showFrame();
      Stage s(builder);
      MovieInstance* target = s.player->findImportTargetByUrl(kLibraryUrl);
      ASSERT_NE(target, nullptr);
      if (goes) {
        s.player->releaseImportTargets();
      } else {
        const ByteVector notAMovie = {'N', 'O', 'P', 'E', 1, 2, 3, 4, 5, 6};
        Stage::feed(*target, notAMovie);
        EXPECT_LT(target->loadState(), 0);
      }
      s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
      s.runActions();
      EXPECT_EQ(s.main->importLevel(), -1);
      EXPECT_EQ(s.main->currentFrame(), 0);
      EXPECT_EQ(s.main->findDefinition(kImportedId), nullptr);
      EXPECT_EQ(s.childAt(1), nullptr);
      EXPECT_EQ(s.trail(), "a");
    }
    EXPECT_TRUE(leaks.leftNothing());
  }
}

// A source that never arrives keeps the movie waiting; a source that goes
// takes its definitions from the aliases that named them.
TEST(Imports, ASourceThatGoesLeavesNoAliasBehind) {
  MovieBuilder builder(8);
  importTag(builder, 8, kLibraryUrl, {{kImportedId, "box"}});
  builder.showFrame();
  Stage s(builder);
  for (int i = 0; i < 3; ++i) s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_NE(s.main->importLevel(), -1);
  EXPECT_EQ(s.main->currentFrame(), -1);
  ASSERT_NE(s.deliver(kLibraryUrl, library(8)), nullptr);
  s.main->advanceFrame(1, AdvanceMode::kIfPlaying);
  ASSERT_NE(s.main->findDefinition(kImportedId), nullptr);
  // Its init actions, queued for the main movie, run from its data: they
  // go with it.
  s.player->releaseImportTargets();
  EXPECT_EQ(s.main->findDefinition(kImportedId), nullptr);
  EXPECT_EQ(s.main->importSourceCount(), 0);
  s.runActions();
  EXPECT_EQ(s.trail(), "");
}

}  // namespace
