// Long runs: a loop that makes a number cell and a text on every pass keeps
// the collector's heap and the engine's memory bounded while it runs, and
// the collection of a long run leaves nested runs alone.
#include <algorithm>

#include "runtime/memory/Collector.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/PageArena.h"
#include "runtime/text/AtomTable.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

constexpr int32_t kPasses = 10000000;
// The loop samples the memory figures once per 2^20 passes.
constexpr int32_t kSampleMask = (1 << 20) - 1;
// Far below what the loop makes (10 million cells and texts, well over
// 300 MB), far above what the live values and one collection period need.
constexpr size_t kHeapBound = 16u << 20;

struct MemorySamples {
  size_t samples = 0;
  size_t largestEngineBytes = 0;
};

MemorySamples& samples() {
  static MemorySamples figures;
  return figures;
}

void sampleHook(NativeCall& call) {
  (void)call;
  MemorySamples& figures = samples();
  figures.samples += 1;
  figures.largestEngineBytes = std::max(figures.largestEngineBytes, memoryUsage().bytes);
}

// r0 = 0; r1 = 0.5
// while (r0 != kPasses) {
//   r1 = r1 + 1; r2 = "n" + r0;            // a new cell and a new text
//   if ((r0 & kSampleMask) == 0) sample();
//   r0 = r0 + 1
// }
// sum = r1; text = r2
BytecodeAssembler longLoop() {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label skipSample = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop).pushNumber(0.5).storeRegister(1).op(Op::kPop);
  code.bind(top).push({Item::reg(0), Item::integer(kPasses)}).op(Op::kEquals2).branchIfTrue(done);
  code.push({Item::reg(1), Item::integer(1)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.push({Item::string("n"), Item::reg(0)}).op(Op::kAdd2).storeRegister(2).op(Op::kPop);
  code.push({Item::reg(0), Item::integer(kSampleMask)}).op(Op::kBitAnd).pushInteger(0).op(Op::kEquals2);
  code.op(Op::kNot).branchIfTrue(skipSample);
  code.push({Item::integer(0), Item::string("sample")}).op(Op::kCallFunction).op(Op::kPop);
  code.bind(skipSample).pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done).pushString("sum").pushRegister(1).op(Op::kSetVariable);
  code.pushString("text").pushRegister(2).op(Op::kSetVariable);
  return code;
}

// The collection of a long run, with the policy that players use (the
// debug mode that collects at every safe point is turned off here).
TEST_F(InterpreterFixture, ALongLoopOfNumbersAndTextsKeepsTheHeapBounded) {
  Collector& collector = player->collector();
  collector.setTortureMode(TortureMode::kOff);
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "sample", &sampleHook, 0), nullptr);
  samples() = MemorySamples{};
  collector.collect();
  const size_t pagesBefore = collector.pagesHeld();
  const size_t engineBytesBefore = memoryUsage().bytes;
  collector.resetPeakPagesHeld();

  run(longLoop());

  EXPECT_EQ(targetNumber("sum"), kPasses + 0.5);
  PropertySlot* text = target->findPropertyByCString("text");
  ASSERT_NE(text, nullptr);
  char* last = player->valueToCString(text->value());
  EXPECT_STREQ(last, "n9999999");
  freeMemory(last);
  EXPECT_EQ(samples().samples, size_t{(kPasses + kSampleMask) >> 20});
  const size_t peakHeapBytes = (collector.peakPagesHeld() - pagesBefore) * PageArena::kPageSize;
  EXPECT_LT(peakHeapBytes, kHeapBound);
  EXPECT_LT(samples().largestEngineBytes - std::min(samples().largestEngineBytes, engineBytesBefore), kHeapBound);
  EXPECT_GT(collector.completedCycles(), size_t{0});
}

// r0 = 0; while (r0 != passes) { r1 = "n" + r0; r0 = r0 + 1 }: a text per
// pass, garbage by the next pass.
BytecodeAssembler textLoop(int32_t passes) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop);
  code.bind(top).push({Item::reg(0), Item::integer(passes)}).op(Op::kEquals2).branchIfTrue(done);
  code.push({Item::string("n"), Item::reg(0)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done);
  return code;
}

// The last pop of a run starts a cycle only once the heap has grown well
// past where it was at rest (a handful of blocks is not worth a cycle);
// a cycle once started goes on at the pops of runs that make almost
// nothing, until it completes and frees the garbage.
TEST_F(InterpreterFixture, TheLastPopStartsACycleOnceTheHeapHasGrownSinceItWasAtRest) {
  Collector& collector = player->collector();
  collector.setTortureMode(TortureMode::kOff);
  struct Row {
    const char* what;
    int32_t passes;
    bool starts;
  };
  const Row rows[] = {
      {"a few texts", 10, false},
      {"some hundred texts", 300, false},
      {"thousands of texts", 5000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    collector.collect();
    const size_t cycles = collector.completedCycles();
    const size_t atRest = collector.blocksInUse();
    EXPECT_EQ(collector.blocksAtRest(), atRest);
    run(textLoop(row.passes));
    const bool started = collector.isCollecting() || collector.completedCycles() > cycles;
    EXPECT_EQ(started, row.starts);
    if (!row.starts) continue;
    // Runs that make almost nothing carry the cycle to its end.
    for (int runs = 0; runs < 64 && collector.completedCycles() == cycles; ++runs) run(textLoop(1));
    EXPECT_GT(collector.completedCycles(), cycles);
    EXPECT_LT(collector.blocksInUse(), atRest + 1024);
  }
}

// A native that holds a new object in a variable of its own, reached from
// nothing the collector sees, while a nested run spins past a time check.
struct HeldAcrossNestedRun {
  bool objectSurvived = false;
  int32_t depthInSpin = 0;
};

HeldAcrossNestedRun& heldAcross() {
  static HeldAcrossNestedRun figures;
  return figures;
}

void holdAcrossNestedRunHook(NativeCall& call) {
  InterpreterFixture& fixture = *InterpreterFixture::current();
  ScriptObject* held = call.player->newScriptObject(ScriptObject::kMinimumCapacity);
  if (held == nullptr) return;
  CallRequest request;
  request.object = fixture.target;  // where the timeline action defined spin
  request.name = call.player->atoms().internBytes("spin", 8);
  const int32_t base = fixture.state->valueStack().top();
  ActionInterpreter::callAndRun(*fixture.state, request);
  fixture.state->cutValueStack(base);
  heldAcross().objectSurvived = call.player->collector().isLive(held);
}

void noteDepthHook(NativeCall& call) { heldAcross().depthInSpin = call.player->interpreterDepth(); }

// spin(): more than 65,536 instructions, so that its run meets a time check.
// The test's default mode collects at every safe point that allows it.
void defineSpin(InterpreterFixture& fixture) {
  BytecodeAssembler body;
  const Label top = body.newLabel();
  const Label done = body.newLabel();
  body.push({Item::integer(0), Item::string("noteDepth")}).op(Op::kCallFunction).op(Op::kPop);
  body.pushInteger(0).storeRegister(0).op(Op::kPop);
  body.bind(top).push({Item::reg(0), Item::integer(40000)}).op(Op::kEquals2).branchIfTrue(done);
  body.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  body.bind(done);
  BytecodeAssembler define;
  define.defineFunction("spin", {}, body);
  fixture.run(define);
}

TEST_F(InterpreterFixture, TheCollectionOfALongRunLeavesNestedRunsAlone) {
  ScriptObject& global = *state->globalObject();
  ASSERT_NE(player->defineNativeMethod(global, "holdAcross", &holdAcrossNestedRunHook, 0), nullptr);
  ASSERT_NE(player->defineNativeMethod(global, "noteDepth", &noteDepthHook, 0), nullptr);
  defineSpin(*this);
  player->collector().setTortureMode(TortureMode::kOn);
  BytecodeAssembler code;
  code.push({Item::integer(0), Item::string("holdAcross")}).op(Op::kCallFunction).op(Op::kPop);
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    bool survives;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, true},
      // Without the guard the nested run collects the native's object.
      {"guard off", InterpreterState::DisabledGuard::kOutermostRunCollection, false},
  };
  for (const Case& test : cases) {
    heldAcross() = HeldAcrossNestedRun{};
    state->disabledGuard = test.guard;
    run(code);
    EXPECT_GT(heldAcross().depthInSpin, 1) << test.what;  // spin ran in a nested run
    EXPECT_EQ(heldAcross().objectSurvived, test.survives) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

}  // namespace
