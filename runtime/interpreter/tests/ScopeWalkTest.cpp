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
      frame->scopeChain = chain;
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
      frame->scopeChain = chain;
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
