// The end of loads that are not movies: variables into a level or a clip,
// data handed to an object's method in the text its marks name, the wait
// for a permission decision, and loads that end early or bring garbage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/display/StageView.h"
#include "movie/host/HostContextTexts.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/text/ScriptStringRef.h"
#include "tests/support/LeakCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What the object's data method was called with.
struct DataCalls {
  int32_t calls = 0;
  bool undefinedArgument = false;
  std::string text;     //!< the argument as UTF-8
  int32_t units = 0;    //!< the argument string's length in units
};
DataCalls g_seen;

void recordData(NativeCall& call) {
  ++g_seen.calls;
  const ScriptValue argument = call.argumentCount > 0 ? call.arguments[0] : ScriptValue::undefined();
  g_seen.undefinedArgument = argument.isUndefined();
  if (g_seen.undefinedArgument) return;
  char* text = call.player->valueToCString(argument);
  g_seen.text = text;
  freeMemory(text);
  g_seen.units = call.player->valueToScriptString(argument).length();
}

// A player with a root movie that shows a sprite named "box" at depth 1.
struct LoadScene {
  LoadScene() {
    g_seen = DataCalls{};
    if (player == nullptr) return;
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    sprite.showFrame();
    builder.defineSprite(1, sprite);
    builder.placeObject2(Placement::of(1, 1, "box"));
    builder.showFrame();
    feed(*player, *player->rootMovie(), builder.build(), 64);
  }
  ~LoadScene() {
    target.clear();
    delete player;
  }
  // An object target with the data method.
  MovieInstance* objectLoader() {
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    if (object == nullptr || player->defineNativeMethod(*object, kLoadedDataMethodName, recordData, 0) == nullptr) {
      return nullptr;
    }
    target.assignObject(object);
    return player->newObjectLoadTarget(target);
  }
  ScriptObject* targetObject() const { return static_cast<ScriptObject*>(target.countedObject()); }
  // Feeds bytes to a loader's stream; the stream ends unless asked not to.
  HostStream load(MovieInstance* loader, const Bytes& bytes, size_t chunk, bool end = true) {
    HostStream stream{loader, 0, false, 0};
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const size_t size = at + chunk <= bytes.size() ? chunk : bytes.size() - at;
      onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(size));
    }
    if (end) onStreamDone(player, stream);
    return stream;
  }
  std::string variable(MovieInstance* timeline, const char* name) {
    char* text = player->getVariableAsTextByCString(timeline, name);
    std::string value = text != nullptr ? text : "<none>";
    freeMemory(text);
    return value;
  }

  WatchedHost* player = makePlayer();
  ScriptValue target;
};

bool dataEventSent(const MovieInstance& timeline) {
  return (timeline.clipEvents().sentThisFrame() & ClipEvent::kData) != 0;
}

// ---------------------------------------------------------------------------
// Variables

// An empty level is made and shown for the variables; a level that has a
// movie takes them as it is; a path names a clip or, failing that, a level.
TEST(LoadFinish, VariablesGoIntoALevelOrTheClipAPathNames) {
  {
    LoadScene scene;
    ASSERT_EQ(scene.player->findLevel(3), nullptr);
    MovieInstance* loader = scene.player->newObjectLoadTarget(ScriptValue::smallInteger(3));
    ASSERT_NE(loader, nullptr);
    const HostStream stream = scene.load(loader, bytesOf("a=1&b=two+words&c=%41%42"), 5);
    EXPECT_EQ(stream.target, nullptr);  // the loader deleted itself
    MovieInstance* level = scene.player->findLevel(3);
    ASSERT_NE(level, nullptr);
    EXPECT_NE(level->displayNode(), nullptr);
    EXPECT_EQ(scene.variable(level, "a"), "1");
    EXPECT_EQ(scene.variable(level, "b"), "two words");
    EXPECT_EQ(scene.variable(level, "c"), "AB");
    EXPECT_TRUE(dataEventSent(*level));
  }
  {
    LoadScene scene;
    MovieInstance* box = scene.player->findClipByPath(nullptr, "box");
    ASSERT_NE(box, nullptr);
    MovieInstance* loader = scene.player->newObjectLoadTarget(scene.player->intern("box"));
    ASSERT_NE(loader, nullptr);
    (void)scene.load(loader, bytesOf("size=12&colour=red"), 4);
    EXPECT_EQ(scene.variable(box, "size"), "12");
    EXPECT_EQ(scene.variable(box, "colour"), "red");
    EXPECT_TRUE(dataEventSent(*box));
    EXPECT_EQ(scene.variable(scene.player->rootMovie(), "size"), "<none>");
  }
  struct PathCase {
    const char* path;
    int32_t level;  // the level the variables land in; -1 none
  };
  const PathCase paths[] = {{"_layer2", 2}, {"nothing", -1}, {"_layer", -1}, {"_layer2x", -1}, {"_layer99999999999", -1}};
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.path);
    LoadScene scene;
    const int32_t before = levelCount(*scene.player);
    MovieInstance* loader = scene.player->newObjectLoadTarget(scene.player->intern(c.path));
    ASSERT_NE(loader, nullptr);
    const HostStream stream = scene.load(loader, bytesOf("v=set"), 64);
    EXPECT_EQ(stream.target, nullptr);
    EXPECT_EQ(levelCount(*scene.player), before + (c.level >= 0 ? 1 : 0));
    if (c.level >= 0) {
      EXPECT_EQ(scene.variable(scene.player->findLevel(c.level), "v"), "set");
    }
    EXPECT_EQ(scene.variable(scene.player->rootMovie(), "v"), "<none>");
  }
}

// A failed load sets nothing and makes no level.
// A root movie given a variables load keeps its place: it is its stage's,
// and the level its variables made hangs behind it (deleting it would lose
// that level and leave the stage without its root).
TEST(LoadFinish, ARootMovieThatLoadsVariablesStaysTheRoot) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieInstance* root = player->rootMovie();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->setLoadTarget(ScriptValue::smallInteger(2)));
  const Bytes bytes = bytesOf("a=1");
  HostStream stream{root, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  onStreamDone(player, stream);
  EXPECT_EQ(stream.target, root);
  EXPECT_EQ(player->rootMovie(), root);
  MovieInstance* level = player->findLevel(2);
  ASSERT_NE(level, nullptr);
  char* text = player->getVariableAsTextByCString(level, "a");
  EXPECT_STREQ(text, "1");
  freeMemory(text);
  // The player's teardown reaches the level through its root.
  delete player;
}

TEST(LoadFinish, AFailedVariablesLoadSetsNothing) {
  LoadScene scene;
  MovieInstance* loader = scene.player->newObjectLoadTarget(ScriptValue::smallInteger(4));
  ASSERT_NE(loader, nullptr);
  HostStream stream = scene.load(loader, bytesOf("v=1"), 64, false);
  onStreamFailed(scene.player, stream);
  EXPECT_EQ(stream.target, nullptr);
  EXPECT_EQ(scene.player->findLevel(4), nullptr);
}

// ---------------------------------------------------------------------------
// Objects

// The object's data method gets the data as text: from version 6 a mark
// names UTF-8 or UTF-16 of either order and goes; below 6 the bytes are the
// text as they came.
TEST(LoadFinish, AnObjectGetsItsDataAsTextTheMarksName) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t version;
    std::string text;
    int32_t units;  // 0: more than the three units the mark would leave
  };
  const Case cases[] = {
      {"plain", bytesOf("x=1&y=2"), 8, "x=1&y=2", 7},
      {"UTF-8 mark", bytesOf("\xEF\xBB\xBFh\xC3\xA9"), 8, "h\xC3\xA9", 2},
      {"UTF-16 little-endian", {0xFF, 0xFE, 'h', 0, 0xE9, 0}, 8, "h\xC3\xA9", 2},
      {"UTF-16 big-endian", {0xFE, 0xFF, 0, 'h', 0, 0xE9}, 8, "h\xC3\xA9", 2},
      {"UTF-16 with an odd last byte", {0xFF, 0xFE, 'h', 0, 'i'}, 8, "hi", 2},
      {"a zero in the first two bytes is no mark", {'a', 0, 'b'}, 8, "a", 1},
      {"version 5 keeps the mark's bytes", bytesOf("\xEF\xBB\xBF" "abc"), 5, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    (void)scene.load(loader, c.bytes, 2, false);
    PropertySlot* loaded = scene.targetObject()->findPropertyByCString(kBytesLoadedPropertyName);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->value().numberValue(), static_cast<double>(c.bytes.size()));
    EXPECT_EQ(loader->finishLoad(true, c.version), MovieInstance::LoadEnd::kLoaderDeleted);
    EXPECT_EQ(g_seen.calls, 1);
    ASSERT_FALSE(g_seen.undefinedArgument);
    if (!c.text.empty()) {
      EXPECT_EQ(g_seen.text, c.text);
    }
    // How the bytes of a version-5 text pair up depends on the code page.
    if (c.units > 0) {
      EXPECT_EQ(g_seen.units, c.units);
    }
    if (c.units == 0) {
      EXPECT_GT(g_seen.units, 3);
    }
  }
}

// With the global system object's code-page switch on, unmarked text comes
// in the system code page: it arrives converted and the conversion is
// noted; with it off the bytes are taken as they came (a lone byte that is
// no UTF-8 is then no character).
TEST(LoadFinish, TheSystemCodePageSwitchConvertsLoadedText) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "switch on" : "switch off");
    LoadScene scene;
    ScriptObject* global = scene.player->interpreterState()->globalObject();
    ASSERT_NE(global, nullptr);
    ScriptObject* system = scene.player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(system, nullptr);
    ScriptValue systemValue;
    systemValue.setObject(system);
    ASSERT_NE(global->put(scene.player->intern(ReservedNames::kSystemObjectName), systemValue, 0), nullptr);
    ASSERT_NE(system->put(scene.player->intern(ReservedNames::kSystemCodePageName), ScriptValue::boolean(on), 0),
              nullptr);
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    (void)scene.load(loader, bytesOf("caf\xE9"), 64);
    EXPECT_EQ(g_seen.text, on ? std::string("caf\xC3\xA9") : std::string("caf"));
    EXPECT_EQ(scene.player->loadedTextConverted(), on);
  }
}

// A failure still calls the data method, with undefined; while the player
// shuts down no method is called.
TEST(LoadFinish, AFailedObjectLoadIsToldWithUndefinedAndNothingIsCalledWhileShuttingDown) {
  {
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    HostStream stream = scene.load(loader, bytesOf("half"), 2, false);
    onStreamFailed(scene.player, stream);
    EXPECT_EQ(stream.target, nullptr);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_TRUE(g_seen.undefinedArgument);
  }
  {
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    scene.player->setShuttingDown(true);
    const HostStream stream = scene.load(loader, bytesOf("all"), 2);
    EXPECT_EQ(stream.target, nullptr);
    EXPECT_EQ(g_seen.calls, 0);
    scene.player->setShuttingDown(false);
  }
}

// ---------------------------------------------------------------------------
// Movies

// A movie load keeps its timeline either way and tells its listener the
// outcome; only a success completes it.
TEST(LoadFinish, AMovieLoadTellsItsListenerTheOutcome) {
  MovieBuilder builder(8);
  builder.showFrame();
  const ByteVector movie = builder.build();
  for (bool succeed : {true, false}) {
    SCOPED_TRACE(succeed);
    LoadScene scene;
    ScriptObject* listener = scene.player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(listener, nullptr);
    scene.target.assignObject(listener);
    ASSERT_NE(scene.player->defineNativeMethod(*listener, kLoadEndedMethodName, recordData, 0), nullptr);
    MovieInstance* level = scene.player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->setLoadListener(listener));
    HostStream stream = scene.load(level, Bytes(movie.begin(), movie.end()), 7, false);
    if (succeed) {
      onStreamDone(scene.player, stream);
    } else {
      onStreamFailed(scene.player, stream);
    }
    EXPECT_EQ(stream.target, level);
    EXPECT_EQ(scene.player->findLevel(2), level);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.text, succeed ? "true" : "false");
    EXPECT_EQ(level->isLoadCompleted(), succeed);
  }
}

// ---------------------------------------------------------------------------
// The permission decision

TEST(LoadFinish, ADeferredLoadFinishesOnlyWhenTheDecisionAllowsIt) {
  enum class Decision { kAllow, kRefuse };
  for (Decision decision : {Decision::kAllow, Decision::kRefuse}) {
    SCOPED_TRACE(decision == Decision::kAllow ? "allowed" : "refused");
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    loader->markDeferCompletion();
    const HostStream stream = scene.load(loader, bytesOf("late=1"), 64);
    ASSERT_EQ(stream.target, loader);  // kept, waiting
    EXPECT_TRUE(loader->isCompletionPending());
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(loader->resumeDeferredFinish(decision == Decision::kAllow), MovieInstance::LoadEnd::kLoaderDeleted);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.undefinedArgument, decision == Decision::kRefuse);
    if (decision == Decision::kAllow) {
      EXPECT_EQ(g_seen.text, "late=1");
    }
  }
  {
    // An allowance before the stream ends only lifts the wait.
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    loader->markDeferCompletion();
    EXPECT_EQ(loader->resumeDeferredFinish(true), MovieInstance::LoadEnd::kTimelineKept);
    EXPECT_FALSE(loader->isCompletionDeferred());
    const HostStream stream = scene.load(loader, bytesOf("now"), 64);
    EXPECT_EQ(stream.target, nullptr);
    EXPECT_EQ(g_seen.text, "now");
  }
  {
    // While shutting down nothing waits.
    LoadScene scene;
    MovieInstance* loader = scene.objectLoader();
    ASSERT_NE(loader, nullptr);
    loader->markDeferCompletion();
    scene.player->setShuttingDown(true);
    const HostStream stream = scene.load(loader, bytesOf("x"), 64);
    EXPECT_EQ(stream.target, nullptr);
    scene.player->setShuttingDown(false);
  }
}

// ---------------------------------------------------------------------------
// Bad input

// Garbage, loads cut short and loads never ended return everything they
// took; growth across many chunks keeps every byte.
TEST(LoadFinish, GarbageAndCutLoadsLeaveNothingBehind) {
  Bytes garbage;
  for (int32_t i = 0; i < 5000; ++i) garbage.push_back(static_cast<uint8_t>((i * 7919) >> 3));
  garbage[0] = 0xFF;
  garbage[1] = 0xFE;
  enum class Target { kObject, kLevel, kPath, kPolicy };
  enum class Ending { kDone, kFailed, kNeverEnded };
  for (Target target : {Target::kObject, Target::kLevel, Target::kPath, Target::kPolicy}) {
    for (Ending ending : {Ending::kDone, Ending::kFailed, Ending::kNeverEnded}) {
      SCOPED_TRACE(testing::Message() << "target " << static_cast<int>(target) << ", ending "
                                      << static_cast<int>(ending));
      EXPECT_TRUE(leavesNothingBehind([&] {
        LoadScene scene;
        MovieInstance* loader = target == Target::kObject ? scene.objectLoader()
                                : target == Target::kLevel ? scene.player->newObjectLoadTarget(ScriptValue::smallInteger(5))
                                : target == Target::kPath ? scene.player->newObjectLoadTarget(scene.player->intern("box"))
                                                          : scene.player->newPolicyFileTarget();
        ASSERT_NE(loader, nullptr);
        HostStream stream = scene.load(loader, garbage, 333, false);
        ASSERT_EQ(loader->totalReceived(), static_cast<int32_t>(garbage.size()));
        // Object and policy loads collect as they go; the buffer's growth
        // keeps every byte.
        if (target == Target::kObject || target == Target::kPolicy) {
          ASSERT_NE(loader->data(), nullptr);
          EXPECT_EQ(Bytes(loader->data(), loader->data() + loader->bytesReceived()), garbage);
        }
        if (ending == Ending::kDone) onStreamDone(scene.player, stream);
        if (ending == Ending::kFailed) onStreamFailed(scene.player, stream);
        delete stream.target;
      }));
    }
  }
}

// A data buffer that cannot be had or grown ends the load as though no
// data came, and nothing stays. (A loader on a stage of its own: the
// player's set-up is not what is measured.)
TEST(LoadFinish, AllocationFailuresLeaveNothingBehind) {
  const Bytes data(3000, 'q');
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&](size_t) {
        std::unique_ptr<StageView> stage(new StageView());
        if (stage == nullptr) return false;
        MovieInstance* loader = MovieInstance::createMovie(stage.get(), nullptr, 1);
        if (loader == nullptr) return false;
        loader->setPolicyLoad(true);
        HostStream stream{loader, 0, false, 0};
        for (size_t at = 0; at < data.size(); at += 1000) onHostStreamData(stream, data.data() + at, 1000);
        const bool whole = loader->bytesReceived() == static_cast<int32_t>(data.size()) &&
                           loader->loadState() == 0;
        onStreamDone(nullptr, stream);
        const bool deleted = stream.target == nullptr;
        delete stream.target;
        return whole && deleted;
      },
      [] {}));
}

// ---------------------------------------------------------------------------
// Policy files

// A player that records what its policy-file hook is handed.
class PolicyRecordingHost final : public Player {
 public:
  explicit PolicyRecordingHost(HostContext& host) : Player(host) {}
  void filePolicyFile(MovieInstance& loader, PolicyOutcome outcome, const char* data) override {
    ++calls;
    lastOutcome = outcome;
    hadData = data != nullptr;
    text = data != nullptr ? data : "";
    requested = loader.requestedUrl().text();
  }
  int32_t calls = 0;
  PolicyOutcome lastOutcome = PolicyOutcome::kFailed;
  bool hadData = false;
  std::string text;
  std::string requested;
};

// The outcome is a success only for a file that came whole from the URL
// asked for, the two compared by their parts, or from under one of the
// host's built-in addresses; a file that a redirect brought from elsewhere
// fails, its text still handed on. The loader deletes itself every time.
TEST(LoadFinish, APolicyFileLoadsOnlyFromTheUrlItAskedFor) {
  // The host's settings are read once a player holds the host.
  std::unique_ptr<Player> holder(Player::create(8));
  ASSERT_NE(holder, nullptr);
  const std::string builtIn = holder->host().settings().builtInUrlPrefix.text();
  const std::string settings = holder->host().settings().settingsAddress.text();
  ASSERT_FALSE(builtIn.empty());
  const std::string builtInFile = builtIn + "policy.xml";
  const std::string settingsFile = settings + "policy.xml";
  const std::string outsideBuiltIn = builtIn.substr(0, builtIn.size() - 1) + "x/policy.xml";
  enum class Ending : uint8_t { kDone, kFailed };
  const struct {
    const char* what;
    const char* requested;
    const char* url;
    Ending ending;
    PolicyOutcome outcome;
    bool data;
  } cases[] = {
      {"the same URL", "http://example.com/policy.xml", "http://example.com/policy.xml", Ending::kDone,
       PolicyOutcome::kLoaded, true},
      {"the same URL written otherwise", "HTTP://Example.com:80/a/../policy.xml#top", "http://example.com/policy.xml",
       Ending::kDone, PolicyOutcome::kLoaded, true},
      {"redirected to another host", "http://example.com/policy.xml", "http://other.example/policy.xml",
       Ending::kDone, PolicyOutcome::kFailed, true},
      {"redirected to another port", "http://example.com/policy.xml", "http://example.com:8080/policy.xml",
       Ending::kDone, PolicyOutcome::kFailed, true},
      {"redirected under the built-in prefix", "http://example.com/policy.xml", builtInFile.c_str(), Ending::kDone,
       PolicyOutcome::kLoaded, true},
      {"redirected under the settings address", "http://example.com/policy.xml", settingsFile.c_str(),
       Ending::kDone, PolicyOutcome::kLoaded, true},
      {"redirected beside the built-in prefix", "http://example.com/policy.xml", outsideBuiltIn.c_str(),
       Ending::kDone, PolicyOutcome::kFailed, true},
      {"no requested URL kept", "", "http://example.com/policy.xml", Ending::kDone, PolicyOutcome::kFailed, true},
      {"the stream failed", "http://example.com/policy.xml", "http://example.com/policy.xml", Ending::kFailed,
       PolicyOutcome::kFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PolicyRecordingHost* player = Player::createHosted<PolicyRecordingHost>(HostContext::process(), 8);
    ASSERT_NE(player, nullptr);
    MovieInstance* loader = player->newPolicyFileTarget();
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->requestedUrl().setText(c.requested));
    ASSERT_TRUE(loader->url().setText(c.url));
    HostStream stream{loader, 0, false, 0};
    const Bytes policy = bytesOf("<policy allow=\"*\"/>");
    onHostStreamData(stream, policy.data(), static_cast<int32_t>(policy.size()));
    if (c.ending == Ending::kDone) {
      onStreamDone(player, stream);
    } else {
      onStreamFailed(player, stream);
    }
    EXPECT_EQ(stream.target, nullptr);
    EXPECT_EQ(player->calls, 1);
    EXPECT_EQ(player->lastOutcome, c.outcome);
    EXPECT_EQ(player->hadData, c.data);
    if (c.data) {
      EXPECT_EQ(player->text, "<policy allow=\"*\"/>");
    }
    EXPECT_EQ(player->requested, c.requested);
    delete player;
  }
}

}  // namespace
