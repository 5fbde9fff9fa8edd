// The scope entries a variable lookup visits, as the walk gives them one at
// a time: legacy frames, frames without a chain, and chains whose entry
// before the last gives way to the lookup's clip.
#include <string>
#include <vector>

#include "tests/support/InterpreterTestSupport.h"

namespace {

enum class FrameShape : uint8_t { kNoFrame, kLegacy, kChain };

struct ScopeCase {
  const char* what;
  FrameShape shape;
  const char* chain;  // the chain's objects, first first, by letter
  char clip;          // the lookup's clip by letter, 0 for none
  const char* expected;  // 'g' is the global object
};

class ScopeWalkFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    for (int index = 0; index < kLetters; ++index) {
      objects[index] = player->newScriptObject(ScriptObject::kMinimumCapacity);
      ASSERT_NE(objects[index], nullptr);
      held[1 + index].assignObject(objects[index]);
    }
  }
  ScriptObject* objectOf(char letter) const { return letter == 0 ? nullptr : objects[letter - 'a']; }
  char letterOf(ScriptObject* object) {
    if (object == state->globalObject()) return 'g';
    for (int index = 0; index < kLetters; ++index) {
      if (objects[index] == object) return static_cast<char>('a' + index);
    }
    return '?';
  }
  // The entries of the case's frame as letters.
  std::string entries(const ScopeCase& test) {
    CallFrame* frame = nullptr;
    if (test.shape != FrameShape::kNoFrame) {
      frame = CallFrame::create(*player, &state->queue(StageQueue::kNormal), CallFrame::QueueOwnership::kBorrowed);
      if (frame == nullptr) return "no frame";
      state->pushCallFrame(frame);
      frame->legacy = test.shape == FrameShape::kLegacy ? 1 : 0;
      ScopeLink* chain = nullptr;
      for (const char* letter = test.chain + std::char_traits<char>::length(test.chain); letter-- != test.chain;) {
        chain = ScopeLink::make(player->collector(), objectOf(*letter), chain, 0, 0);
      }
      frame->setChain(chain);
    }
    ScriptObject* list[ScopeLink::kMaxScopeLinks];
    const int32_t count = scopeList(*state, frame, objectOf(test.clip), list);
    std::string letters;
    for (int32_t index = 0; index < count; ++index) letters += letterOf(list[index]);
    // The walk gives the same entries one at a time.
    std::string walked;
    ScopeWalk walk(*state, frame, objectOf(test.clip));
    while (ScriptObject* entry = walk.next()) walked += letterOf(entry);
    if (frame != nullptr) state->popCallFrame();
    return walked == letters ? letters : letters + " but walked " + walked;
  }

  // The holders a variable lookup finds one after another when every
  // entry holds the variable and each found one gives it up: the entries
  // in the walk's order, each once.
  std::string holders(const ScopeCase& test) {
    CallFrame* frame = nullptr;
    if (test.shape != FrameShape::kNoFrame) {
      frame = CallFrame::create(*player, &state->queue(StageQueue::kNormal), CallFrame::QueueOwnership::kBorrowed);
      if (frame == nullptr) return "no frame";
      state->pushCallFrame(frame);
      frame->legacy = test.shape == FrameShape::kLegacy ? 1 : 0;
      ScopeLink* chain = nullptr;
      for (const char* letter = test.chain + std::char_traits<char>::length(test.chain); letter-- != test.chain;) {
        chain = ScopeLink::make(player->collector(), objectOf(*letter), chain, 0, 0);
      }
      frame->setChain(chain);
    }
    const ScriptValue name = player->intern("v");
    for (ScriptObject* object : objects) (void)object->put(name, ScriptValue::smallInteger(1), 0);
    (void)state->globalObject()->put(name, ScriptValue::smallInteger(1), 0);
    std::string letters;
    ScriptValue value;
    ScriptObject* holder = nullptr;
    while (lookUpVariable(*state, frame, objectOf(test.clip), name, 8, &value, &holder) && letters.size() < 16) {
      letters += letterOf(holder);
      (void)holder->deleteProperty(name);
    }
    if (frame != nullptr) state->popCallFrame();
    return letters;
  }

  // A chain from a row of links, first first: a letter is a permanent
  // link holding that object, '_' one holding nothing, a capital the link
  // of a with block that runs on (its object the small letter's), '#' the
  // link of a with block that has ended and given up its object.
  ScopeLink* chainOf(const char* links, ScopeLink* next = nullptr) {
    constexpr uintptr_t kBlockStart = 16;
    constexpr uintptr_t kBlockEnd = 32;
    Collector& collector = player->collector();
    ScopeLink* chain = next;
    for (const char* link = links + std::char_traits<char>::length(links); link-- != links;) {
      if (*link == '_') {
        chain = ScopeLink::make(collector, nullptr, chain, 0, 0);
      } else if (*link == '#') {
        chain = ScopeLink::make(collector, objects[kLetters - 1], chain, kBlockStart, kBlockEnd);
        (void)ScopeLink::trim(chain, kBlockEnd);
      } else if (*link >= 'A' && *link <= 'Z') {
        chain = ScopeLink::make(collector, objectOf(static_cast<char>(*link - 'A' + 'a')), chain, kBlockStart, kBlockEnd);
      } else {
        chain = ScopeLink::make(collector, objectOf(*link), chain, 0, 0);
      }
    }
    return chain;
  }
  // The entries of a frame with chain for a lookup made for clip, as the
  // list and the lookups' walk give them; both must agree.
  std::string entriesOfChain(ScopeLink* chain, char clip) {
    CallFrame* frame = CallFrame::create(*player, &state->queue(StageQueue::kNormal), CallFrame::QueueOwnership::kBorrowed);
    if (frame == nullptr) return "no frame";
    state->pushCallFrame(frame);
    frame->setChain(chain);
    ScriptObject* list[ScopeLink::kMaxScopeLinks];
    const int32_t count = scopeList(*state, frame, objectOf(clip), list);
    std::string letters;
    for (int32_t index = 0; index < count; ++index) letters += letterOf(list[index]);
    const ScriptValue name = player->intern("v");
    for (int32_t index = 0; index < count; ++index) (void)list[index]->put(name, ScriptValue::smallInteger(1), 0);
    std::string holders;
    ScriptValue value;
    ScriptObject* holder = nullptr;
    while (lookUpVariable(*state, frame, objectOf(clip), name, 8, &value, &holder) && holders.size() < 16) {
      holders += letterOf(holder);
      (void)holder->deleteProperty(name);
    }
    state->popCallFrame();
    return holders == letters ? letters : letters + " but the lookups met " + holders;
  }

  static constexpr int kLetters = 6;
  ScriptObject* objects[kLetters] = {};
};

TEST_F(ScopeWalkFixture, EntriesFollowTheFrameAndTheLookupsClip) {
  const ScopeCase cases[] = {
      {"no frame, no clip", FrameShape::kNoFrame, "", 0, "g"},
      {"no frame, a clip", FrameShape::kNoFrame, "", 'f', "fg"},
      {"legacy frame sees its clip only", FrameShape::kLegacy, "abc", 'f', "f"},
      {"legacy frame without a clip", FrameShape::kLegacy, "abc", 0, ""},
      {"empty chain", FrameShape::kChain, "", 'f', "fg"},
      {"one link", FrameShape::kChain, "a", 'f', "a"},
      {"two links keep both", FrameShape::kChain, "ab", 'f', "ab"},
      {"three links: the clip before the last", FrameShape::kChain, "abc", 'f', "afc"},
      {"three links, the clip already there", FrameShape::kChain, "abc", 'b', "abc"},
      {"three links without a clip", FrameShape::kChain, "abc", 0, "abc"},
      {"four links", FrameShape::kChain, "abcd", 'f', "abfd"},
      {"the clip first in the chain", FrameShape::kChain, "fbcd", 'f', "fbfd"},
  };
  for (const ScopeCase& test : cases) EXPECT_EQ(entries(test), test.expected) << test.what;
}

// A variable lookup meets the entries in the walk's order, a chain's
// through its own loop over the links.
TEST_F(ScopeWalkFixture, LookupsMeetTheEntriesInTheWalksOrder) {
  const ScopeCase cases[] = {
      {"no frame, a clip", FrameShape::kNoFrame, "", 'f', "fg"},
      {"legacy frame sees its clip only", FrameShape::kLegacy, "abc", 'f', "f"},
      {"empty chain", FrameShape::kChain, "", 'f', "fg"},
      {"one link", FrameShape::kChain, "a", 'f', "a"},
      {"two links keep both", FrameShape::kChain, "ab", 'f', "ab"},
      {"three links: the clip before the last", FrameShape::kChain, "abc", 'f', "afc"},
      {"three links, the clip already there", FrameShape::kChain, "abc", 'b', "abc"},
      {"three links without a clip", FrameShape::kChain, "abc", 0, "abc"},
      {"four links", FrameShape::kChain, "abcd", 'f', "abfd"},
      {"the clip first in the chain", FrameShape::kChain, "fbcd", 'f', "fbd"},
  };
  for (const ScopeCase& test : cases) EXPECT_EQ(holders(test), test.expected) << test.what;
}

}  // namespace

namespace {

// The entry before the last gives way to the lookup's clip whatever links
// hold nothing around it: links that never held an object, links of with
// blocks that run on and of ones that have ended. A chain of permanent
// links of the player's own objects keeps the count of its objects in its
// links; with the guard off a with block's link, which keeps none, is
// taken for the entry before the last only by that count.
TEST_F(ScopeWalkFixture, TheEntryBeforeTheLastCountsOnlyLinksThatHoldObjects) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    const char* chain;
    Guard guard;
    const char* expected;
  } cases[] = {
      {"a link holding nothing between two", "a_c", Guard::kNone, "ac"},
      {"a link holding nothing in front", "_abc", Guard::kNone, "afc"},
      {"links holding nothing in the middle and last", "ab_c_", Guard::kNone, "afc"},
      {"one holding nothing in front of the one before the last", "a_bc", Guard::kNone, "afc"},
      {"a with block's link before the last", "aBc", Guard::kNone, "afc"},
      {"a with block's link first", "Bcd", Guard::kNone, "bfd"},
      {"a with block's link further up", "aBcd", Guard::kNone, "abfd"},
      {"an ended block's link in front of the one before the last", "a#bc", Guard::kNone, "afc"},
      {"an ended block's link after the one before the last", "ab#c", Guard::kNone, "afc"},
      {"an ended block's link last", "ab#", Guard::kNone, "ab"},
      {"a with block's link before the last, guard off", "aBc", Guard::kPlainChainCount, "abc"},
  };
  for (const Case& test : cases) {
    state->disabledGuard = test.guard;
    EXPECT_EQ(entriesOfChain(chainOf(test.chain), 'f'), test.expected) << test.what;
  }
  state->disabledGuard = Guard::kNone;
}

// A kept frame's local link is linked again in front of each call's chain,
// and counts that chain's objects afresh: a function defined in the call
// and called from it puts its own link (here e's) in front, and the kept
// link's entry (the local object, '?') then gives way to the clip when it
// is the one before the last of the chain it links now, whatever chain it
// linked in the first call ("ab").
TEST_F(ScopeWalkFixture, AKeptLocalLinkCountsTheChainItLinksNow) {
  struct Case {
    const char* what;
    const char* second;  // the second call's chain
    bool sameObject;     // the second call's local object is the first's
    const char* expected;
  } cases[] = {
      {"the same chain", "ab", true, "e?fb"},
      {"a shorter chain", "c", true, "efc"},
      {"a chain with a with block's link", "C", true, "efc"},
      {"a longer chain", "bcd", true, "e?bfd"},
      {"another object, a shorter chain", "c", false, "efc"},
  };
  Collector& collector = player->collector();
  for (const Case& test : cases) {
    // Frames below the calls hold both chains and the other object.
    ScopeLink* first = chainOf("ab");
    ScopeLink* second = chainOf(test.second);
    CallFrame* bases[2] = {};
    for (ScopeLink* chain : {first, second}) {
      CallFrame* base = CallFrame::create(*player, nullptr, CallFrame::QueueOwnership::kBorrowed);
      ASSERT_NE(base, nullptr);
      state->pushCallFrame(base);
      base->setChain(chain);
      bases[chain == first ? 0 : 1] = base;
    }
    ScriptObject* otherObject = bases[1]->localScopeObject();
    ASSERT_NE(otherObject, nullptr);

    ScriptObject* local = nullptr;
    CallFrame* frame = keptFrameAfterOneCall(*state, collector, first, local);
    ASSERT_NE(frame, nullptr) << test.what;
    bool keysKept = false;
    ASSERT_EQ(frame->localScopeObjectForBinding(&keysKept), local) << test.what;
    ScopeLink* link = frame->makeLocalLink(collector, test.sameObject ? local : otherObject, second);
    ASSERT_NE(link, second) << test.what;
    frame->setChain(link);
    ScopeLink* inner = ScopeLink::make(collector, objectOf('e'), link, 0, 0);
    ASSERT_NE(inner, link) << test.what;
    EXPECT_EQ(entriesOfChain(inner, 'f'), test.expected) << test.what;
    state->popCallFrame();
    state->popCallFrame();
    state->popCallFrame();
  }
}

}  // namespace
