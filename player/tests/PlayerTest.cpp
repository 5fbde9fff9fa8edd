// Tests of the player core: creation and teardown with the shared host
// context, the limits and flags, the value stacks, numbers through the
// player, the conversions to objects and atoms, and the same-domain check.
#include "player/Player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "movie/host/HostContext.h"
#include "movie/host/JobRegistry.h"
#include "net/SecurityContext.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/PageArena.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Every player here uses a host context of its own test, whose settings
// come from an empty system directory rather than the machine's.
class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/playertestXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_directory = name;
    const char* old = std::getenv("DESKPLAYER_SYSTEM_DIR");
    m_hadSystemDirectory = old != nullptr;
    if (m_hadSystemDirectory) m_savedSystemDirectory = old;
    setenv("DESKPLAYER_SYSTEM_DIR", name, 1);
  }
  void TearDown() override {
    m_hadSystemDirectory ? setenv("DESKPLAYER_SYSTEM_DIR", m_savedSystemDirectory.c_str(), 1)
                         : unsetenv("DESKPLAYER_SYSTEM_DIR");
    rmdir(m_directory.c_str());
  }

  HostContext host;

 private:
  std::string m_directory;
  std::string m_savedSystemDirectory;
  bool m_hadSystemDirectory = false;
};

// A player of the fixture's host, deleted with the test.
class OnePlayerTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    player = Player::create(host, 7);
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    delete player;
    PlayerTest::TearDown();
  }
  ScriptValue text(const char* chars) {
    return ScriptStringRef::fromText(player->atoms(), chars, player->runningVersion()).asStringValue();
  }

  Player* player = nullptr;
};

// A job that is idle from the start, as a finished load. It records the
// host's reference count when it is told to let go of its client, and its
// deletion, where the test can read them after the job is gone.
class RecordingJob final : public Job, public JobClient {
 public:
  RecordingJob(HostContext& host, Player* owner, int32_t* referencesAtDetach, bool* deleted)
      : Job(*host.jobRegistry(), owner), m_host(host), m_referencesAtDetach(referencesAtDetach), m_deleted(deleted) {}
  ~RecordingJob() override { *m_deleted = true; }
  JobClient* client() override { return this; }
  MovieInstance* targetMovie() override { return nullptr; }
  void detach() override { *m_referencesAtDetach = m_host.referenceCount(); }

 private:
  HostContext& m_host;
  int32_t* m_referencesAtDetach;
  bool* m_deleted;
};

// ---------------------------------------------------------------------------
// Creation, the host context and teardown
// ---------------------------------------------------------------------------

TEST_F(PlayerTest, TwoPlayersShareOneHostContextThatGoesWithTheLast) {
  EXPECT_EQ(host.jobRegistry(), nullptr);
  Player* first = Player::create(host, 7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(&first->host(), &host);
  EXPECT_EQ(host.referenceCount(), 1);
  JobRegistry* registry = host.jobRegistry();
  ASSERT_NE(registry, nullptr);

  Player* second = Player::create(host, 5);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(host.referenceCount(), 2);
  EXPECT_EQ(host.jobRegistry(), registry);
  EXPECT_NE(&first->collector(), &second->collector());

  delete first;
  EXPECT_EQ(host.referenceCount(), 1);
  EXPECT_EQ(host.jobRegistry(), registry);
  // The remaining player still works after the other one's teardown.
  EXPECT_TRUE(second->numberValue(0.5).isNumber());
  delete second;
  EXPECT_EQ(host.referenceCount(), 0);
  EXPECT_EQ(host.jobRegistry(), nullptr);
}

TEST_F(PlayerTest, TeardownAbortsThePlayersOwnJobsWhileItStillHoldsTheHost) {
  Player* first = Player::create(host, 7);
  Player* second = Player::create(host, 7);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  int32_t firstReferences = -1;
  int32_t secondReferences = -1;
  bool firstJobDeleted = false;
  bool secondJobDeleted = false;
  ASSERT_NE(new RecordingJob(host, first, &firstReferences, &firstJobDeleted), nullptr);
  RecordingJob* secondJob = new RecordingJob(host, second, &secondReferences, &secondJobDeleted);
  ASSERT_NE(secondJob, nullptr);
  const int32_t secondJobId = secondJob->id();

  delete first;
  EXPECT_TRUE(firstJobDeleted);
  EXPECT_EQ(firstReferences, 2);
  EXPECT_FALSE(secondJobDeleted);
  EXPECT_EQ(secondReferences, -1);
  EXPECT_EQ(host.jobRegistry()->findActive(secondJobId), secondJob);

  // The last player lets go of its job while it still holds the host: the
  // host's own shutdown does not have to.
  delete second;
  EXPECT_TRUE(secondJobDeleted);
  EXPECT_EQ(secondReferences, 1);
  EXPECT_EQ(host.referenceCount(), 0);
}

TEST_F(PlayerTest, TheProcessContextServesPlayersMadeWithoutOne) {
  HostContext& process = HostContext::process();
  const int32_t before = process.referenceCount();
  Player* player = Player::create(7);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(&player->host(), &process);
  EXPECT_EQ(process.referenceCount(), before + 1);
  delete player;
  EXPECT_EQ(process.referenceCount(), before);
}

TEST_F(PlayerTest, AVersionThatIsNotAVersionByteMakesNoPlayerAndTakesNoReference) {
  for (int version : {-1, Player::kMaxMovieVersion + 1, std::numeric_limits<int>::max()}) {
    EXPECT_EQ(Player::create(host, version), nullptr) << version;
    EXPECT_EQ(host.referenceCount(), 0) << version;
  }
  Player* player = Player::create(host, Player::kMaxMovieVersion);
  ASSERT_NE(player, nullptr);
  delete player;
}

TEST_F(OnePlayerTest, ANewPlayerOwnsItsCollectorAndAtomsAndStartsWithTheDefaults) {
  EXPECT_EQ(player->collector().ownerContext(), player);
  EXPECT_EQ(&player->atoms().collector(), &player->collector());
  EXPECT_EQ(player->recursionLimit(), 256);
  EXPECT_EQ(player->timeLimit(), 15000);
  EXPECT_FALSE(player->scriptAborted());
  EXPECT_FALSE(player->aborted());
  EXPECT_EQ(player->valueStack().top(), 0);
  EXPECT_EQ(player->exceptionStack().top(), 0);
  EXPECT_NE(&player->valueStack(), &player->exceptionStack());
  EXPECT_TRUE(player->prototypeName().isAtom());
  EXPECT_NE(player->lengthName(), player->atoms().emptyAtom());

  // The two abort flags are separate.
  player->setAbort();
  EXPECT_TRUE(player->aborted());
  EXPECT_FALSE(player->scriptAborted());
  player->clearAbort();
  player->setScriptAbort();
  EXPECT_FALSE(player->aborted());
  player->clearScriptAbort();
}

TEST_F(OnePlayerTest, TeardownWithValuesOnBothStacksAndHeldObjectsLeavesNothingBehind) {
  ScriptObject* object = player->newScriptObject(4);
  ASSERT_NE(object, nullptr);
  ScriptValue objectValue;
  objectValue.setObject(object);
  ASSERT_TRUE(player->pushValue(objectValue));
  ASSERT_TRUE(player->pushNumber(0.25));
  ASSERT_TRUE(player->exceptionStack().push(text("thrown")));
  ScriptValue held;
  held.assignNewArray(*player);  // an unrooted slot holding a reference
  ASSERT_TRUE(held.isObject());
  delete player;
  player = nullptr;
  EXPECT_EQ(host.referenceCount(), 0);
}

// ---------------------------------------------------------------------------
// Creation when memory runs out
// ---------------------------------------------------------------------------

// Takes every free page of the process's arena and gives back as many as a
// test asks for. The page lists are static arrays: nothing else can be had
// while the arena is empty.
class ArenaHog {
 public:
  static constexpr size_t kMaxRuns = 65536;
  static constexpr size_t kSinglePages = 2048;

  ArenaHog() {
    for (size_t run = PageArena::capacityPages(); run > 0 && m_runCount < kMaxRuns; run /= 2) {
      while (m_runCount < kMaxRuns) {
        void* pages = PageArena::allocatePages(run, PageArena::PageFill::kUncleared);
        if (pages == nullptr) break;
        m_runs[m_runCount] = pages;
        m_runPages[m_runCount] = run;
        ++m_runCount;
      }
    }
    // The largest run is taken again as one run and single pages, which
    // can be given back one at a time.
    size_t largest = 0;
    for (size_t i = 1; i < m_runCount; ++i) {
      if (m_runPages[i] > m_runPages[largest]) largest = i;
    }
    if (m_runCount == 0 || m_runPages[largest] <= kSinglePages) return;
    PageArena::freePages(m_runs[largest], m_runPages[largest]);
    m_runPages[largest] -= kSinglePages;
    m_runs[largest] = PageArena::allocatePages(m_runPages[largest], PageArena::PageFill::kUncleared);
    while (m_singleCount < kSinglePages) {
      void* page = PageArena::allocatePages(1, PageArena::PageFill::kUncleared);
      if (page == nullptr) break;
      m_singles[m_singleCount++] = page;
    }
  }
  ~ArenaHog() {
    while (m_singleCount > 0) PageArena::freePages(m_singles[--m_singleCount], 1);
    for (size_t i = 0; i < m_runCount; ++i) {
      if (m_runs[i] != nullptr) PageArena::freePages(m_runs[i], m_runPages[i]);
    }
  }
  ArenaHog(const ArenaHog&) = delete;
  ArenaHog& operator=(const ArenaHog&) = delete;

  bool exhausted() const { return m_singleCount == kSinglePages; }
  // Gives back count single pages.
  void giveBack(size_t count) {
    while (count-- > 0 && m_singleCount > 0) PageArena::freePages(m_singles[--m_singleCount], 1);
  }
  // Takes free pages again, up to the full set of single pages.
  void takeBack() {
    while (m_singleCount < kSinglePages) {
      void* page = PageArena::allocatePages(1, PageArena::PageFill::kUncleared);
      if (page == nullptr) return;
      m_singles[m_singleCount++] = page;
    }
  }

 private:
  static inline void* m_runs[kMaxRuns];
  static inline size_t m_runPages[kMaxRuns];
  static inline void* m_singles[kSinglePages];
  size_t m_runCount = 0;
  size_t m_singleCount = 0;
};

// Sanitizer builds poison every page that goes back to the arena, which for
// the whole reserved range would write gigabytes of shadow memory.
#ifdef ENGINE_SANITIZE
constexpr bool kCanExhaustArena = false;
#else
constexpr bool kCanExhaustArena = true;
#endif

TEST_F(PlayerTest, CreationFailsCleanlyAtEveryStepUntilMemorySuffices) {
  if (!kCanExhaustArena) GTEST_SKIP() << "the sanitizer build cannot empty the arena cheaply";
  // The collectors' process-wide page-kind map is made once, by the first
  // collector, and not again after a failure: a player made first makes it.
  Player* first = Player::create(host, 7);
  ASSERT_NE(first, nullptr);
  delete first;
  int failures = 0;
  bool created = false;
  {
    ArenaHog hog;
    ASSERT_TRUE(hog.exhausted());
    for (size_t budget = 0; budget <= ArenaHog::kSinglePages && !created; ++budget) {
      hog.giveBack(budget);
      const size_t pagesBefore = PageArena::pagesInUse();
      Player* player = Player::create(host, 7);
      if (player == nullptr) {
        ++failures;
        // Nothing of the failed player stays: no host reference, no pages.
        EXPECT_EQ(host.referenceCount(), 0) << budget;
        EXPECT_EQ(host.jobRegistry(), nullptr) << budget;
        EXPECT_EQ(PageArena::pagesInUse(), pagesBefore) << budget;
      } else {
        created = true;
        EXPECT_EQ(host.referenceCount(), 1);
        EXPECT_TRUE(player->intern("probe").isNonEmptyAtom());
        delete player;
        EXPECT_EQ(host.referenceCount(), 0);
      }
      hog.takeBack();
    }
  }
  EXPECT_TRUE(created);
  EXPECT_GT(failures, 0);
}

TEST_F(OnePlayerTest, ANumberWithoutACellStopsTheScriptsAndIsUndefined) {
  if (!kCanExhaustArena) GTEST_SKIP() << "the sanitizer build cannot empty the arena cheaply";
  // The stack is grown first: it roots every number made below, so the
  // collector cannot make room by freeing them.
  constexpr int32_t kCells = 1 << 16;
  for (int32_t i = 0; i < kCells; ++i) ASSERT_TRUE(player->pushValue(ScriptValue::undefined()));
  while (player->valueStack().top() > 0) player->dropValue();
  ScriptValue last = ScriptValue::undefined();
  {
    ArenaHog hog;
    ASSERT_TRUE(hog.exhausted());
    for (int32_t i = 0; i < kCells && !player->scriptAborted(); ++i) {
      // Small integers need no cell and never fail.
      EXPECT_EQ(player->numberValue(i), ScriptValue::smallInteger(i));
      last = player->numberValue(i + 0.5);
      ASSERT_TRUE(player->pushValue(last));
    }
  }
  EXPECT_TRUE(player->scriptAborted());
  EXPECT_TRUE(last.isUndefined());
  player->clearScriptAbort();
  EXPECT_TRUE(player->numberValue(0.5).isNumber());
  EXPECT_FALSE(player->scriptAborted());
}

// ---------------------------------------------------------------------------
// Value stacks
// ---------------------------------------------------------------------------

TEST_F(OnePlayerTest, TheOperandStackPushesPopsAndDropsInOrder) {
  // An empty stack pops undefined and drops nothing.
  EXPECT_TRUE(player->popValue().isUndefined());
  player->dropValue();
  EXPECT_EQ(player->valueStack().top(), 0);

  ASSERT_TRUE(player->pushNumber(1));
  ASSERT_TRUE(player->pushNumber(2.5));
  ASSERT_TRUE(player->pushValue(ScriptValue::null()));
  ASSERT_TRUE(player->pushNumber(3));
  EXPECT_EQ(player->valueStack().top(), 4);
  EXPECT_EQ(player->exceptionStack().top(), 0);
  player->dropValue();
  EXPECT_TRUE(player->valueStack().itemAt(3).isUndefined());
  EXPECT_TRUE(player->popValue().isNull());
  EXPECT_EQ(player->popValue().numberValue(), 2.5);
  EXPECT_EQ(player->popValue(), ScriptValue::smallInteger(1));
  EXPECT_TRUE(player->popValue().isUndefined());
}

TEST_F(OnePlayerTest, ValuesOnEitherStackOutliveACollection) {
  ScriptObject* onOperands = player->newScriptObject(4);
  ScriptObject* inFlight = player->newScriptObject(4);
  ASSERT_NE(onOperands, nullptr);
  ASSERT_NE(inFlight, nullptr);
  ASSERT_NE(onOperands->put(player->intern("kept"), player->numberValue(1.5), 0), nullptr);
  ScriptValue value;
  value.setObject(onOperands);
  ASSERT_TRUE(player->pushValue(value));
  value.setObject(inFlight);
  ASSERT_TRUE(player->exceptionStack().push(value));
  ASSERT_TRUE(player->pushNumber(0.75));
  player->collector().collect();

  EXPECT_EQ(player->popValue().numberValue(), 0.75);
  const ScriptValue popped = player->popValue();
  ASSERT_TRUE(popped.isObject());
  ScriptObject* object = static_cast<ScriptObject*>(popped.countedObject());
  EXPECT_EQ(object, onOperands);
  PropertySlot* slot = object->findPropertyByCString("kept");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(player->toNumber(slot->value()), 1.5);
  EXPECT_EQ(player->exceptionStack().pop().countedObject(), inFlight);
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

TEST_F(OnePlayerTest, NumbersAreSmallIntegersExactlyWhenIntegralAndInRange) {
  struct Case {
    double number;
    bool smallInteger;
  };
  const Case cases[] = {
      {0, true},           {-0.0, true},         {268435455, true},  {-268435456, true},
      {268435456, false},  {-268435457, false},  {0.5, false},       {std::nan(""), false},
      {INFINITY, false},   {-INFINITY, false},   {4294967296.0, false},
  };
  for (const Case& c : cases) {
    const ScriptValue value = player->numberValue(c.number);
    ASSERT_TRUE(value.isNumber()) << c.number;
    EXPECT_EQ(value.tag() == ValueTag::kInteger, c.smallInteger) << c.number;
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(value.numberValue()));
    } else {
      EXPECT_EQ(value.numberValue(), c.number) << c.number;
    }
  }
  // Minus zero loses its sign; equal integral numbers are equal words.
  EXPECT_FALSE(std::signbit(player->numberValue(-0.0).numberValue()));
  EXPECT_EQ(player->numberValue(12.0), player->numberValue(12));
  EXPECT_FALSE(player->scriptAborted());
}

TEST_F(OnePlayerTest, IntegerConversionsFollowTheModuloRule) {
  struct Case {
    double number;
    int32_t integer;
  };
  const Case cases[] = {
      {2147483648.0, INT32_MIN}, {-1.5, -1},          {4294967297.0, 1}, {std::nan(""), 0},
      {INFINITY, 0},             {-INFINITY, 0},      {-2147483649.0, 2147483647},
      {268435455, 268435455},    {1e20, 1661992960},  {-0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Player::toInt32(c.number), c.integer) << c.number;
    EXPECT_EQ(player->toInteger(player->numberValue(c.number)), c.integer) << c.number;
  }
  // Values that are not numbers go through the number conversion first.
  EXPECT_EQ(player->toInteger(text("42")), 42);
  EXPECT_EQ(player->toNumber(text("2.5")), 2.5);
  EXPECT_EQ(player->toInteger(ScriptValue::boolean(true)), 1);
}

// ---------------------------------------------------------------------------
// Call-frame versions, objects and atoms of values
// ---------------------------------------------------------------------------

TEST_F(OnePlayerTest, AVersion6ContextIsNoFrameOrAFrameOfVersion6OrLater) {
  struct Case {
    int frameVersion;  // 0: no call frame
    bool version6;
  };
  const Case cases[] = {{0, true}, {4, false}, {5, false}, {6, true}, {8, true}};
  for (int rootVersion : {5, 7}) {
    player->setRootMovieVersion(rootVersion);
    for (const Case& c : cases) {
      player->setCallFrameVersion(c.frameVersion);
      EXPECT_EQ(player->isVersion6Context(), c.version6) << rootVersion << " " << c.frameVersion;
    }
  }
  player->setCallFrameVersion(0);
}

TEST_F(OnePlayerTest, OnlyObjectValuesConvertToObjectsSoFar) {
  ScriptObject* object = player->newScriptObject(0);
  ASSERT_NE(object, nullptr);
  ScriptValue value;
  value.setObject(object);
  ScriptValue out = ScriptValue::null();
  ASSERT_TRUE(player->toObjectValue(value, &out));
  EXPECT_EQ(out, value);
  for (ScriptValue other : {ScriptValue::undefined(), ScriptValue::null(), player->numberValue(3),
                            ScriptValue::boolean(false), text("text")}) {
    out = ScriptValue::null();
    EXPECT_FALSE(player->toObjectValue(other, &out));
    EXPECT_TRUE(out.isNull());
  }
}

TEST_F(OnePlayerTest, ValuesBecomeTheAtomsOfTheirPropertyNames) {
  struct Case {
    int version;  // 0: both revisions' movies alike
    const char* expected;
  };
  ScriptValue atom = player->intern("name");
  EXPECT_EQ(player->toAtom(atom), atom);
  EXPECT_EQ(player->toAtom(player->numberValue(12)), player->intern("12"));
  EXPECT_EQ(player->toAtom(player->numberValue(12)), player->internIndex(12));
  EXPECT_EQ(player->toAtom(player->numberValue(-3)), player->intern("-3"));
  EXPECT_EQ(player->toAtom(player->numberValue(1.5)), player->intern("1.5"));
  EXPECT_EQ(player->toAtom(text("plain")), player->intern("plain"));
  EXPECT_EQ(player->toAtom(ScriptValue::null()), player->intern("null"));
  EXPECT_EQ(player->toAtom(ScriptValue::boolean(true)), player->intern("true"));
  EXPECT_EQ(player->toAtom(ScriptValue::boolean(false)), player->intern("false"));
  // Undefined names itself only where names are case-sensitive.
  const Case undefinedCases[] = {{6, ""}, {7, "undefined"}, {8, "undefined"}};
  for (const Case& c : undefinedCases) {
    player->setActiveMovieVersion(c.version);
    const ScriptValue name = player->toAtom(ScriptValue::undefined());
    EXPECT_TRUE(name.isAtom()) << c.version;
    EXPECT_EQ(name, *c.expected == '\0' ? player->atoms().emptyAtom() : player->intern(c.expected)) << c.version;
  }
  player->setActiveMovieVersion(0);
}

class RefuseOthers final : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};

TEST_F(OnePlayerTest, TheValueStoreCheckGrantsTheSameDomainAndDefersToThePolicyOtherwise) {
  RefuseOthers refuse;
  SecurityContext mine(7, &refuse);
  SecurityContext sibling(7, &refuse);
  sibling.setOwner(&mine);
  SecurityContext theirs(7, &refuse);
  SecurityContext open(7);  // no policy: access is granted
  ScriptObject* object = player->newScriptObject(0);
  ASSERT_NE(object, nullptr);
  object->setSecurityContext(&mine);
  const CountedObject* counted = object;

  struct Case {
    SecurityContext* current;
    bool granted;
  };
  const Case cases[] = {{nullptr, true}, {&mine, true}, {&sibling, true}, {&theirs, false}, {&open, true}};
  for (const Case& c : cases) {
    player->setCurrentSecurityContext(c.current);
    EXPECT_EQ(player->isSameDomainAsNode(counted), c.granted);
    EXPECT_EQ(player->isSameDomainAsNode(object, Player::kValueAccessLevel), c.granted);
  }
  // Access level 2 always passes, whatever the policy says.
  player->setCurrentSecurityContext(&theirs);
  EXPECT_TRUE(player->isSameDomainAsNode(object, 2));
  player->setCurrentSecurityContext(nullptr);
  EXPECT_TRUE(player->isSameDomainAsNode(static_cast<const CountedObject*>(nullptr)));
}

}  // namespace
