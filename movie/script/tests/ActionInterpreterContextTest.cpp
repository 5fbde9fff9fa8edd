// The action context (the movie an action runs for, the movie whose data
// holds its code, and the guard that restores both), messages handed to an
// object's dispatch method under the privacy panel, and the variable
// opcodes of timeline code that may not reach its target.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "net/SecurityContext.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/text/ReservedNames.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/MovieBuilder.h"

namespace {

using Op = ActionOpcode;

// What the note native saw while it ran.
MovieInstance* g_seenCurrent = nullptr;
MovieInstance* g_seenCode = nullptr;
// Every current and code movie the note native saw, in order.
std::vector<MovieInstance*> g_seenCurrents;
std::vector<MovieInstance*> g_seenCodes;
void noteMovies(NativeCall& call) {
  g_seenCurrent = call.player->currentMovie();
  g_seenCode = call.player->codeMovie();
  g_seenCurrents.push_back(g_seenCurrent);
  g_seenCodes.push_back(g_seenCode);
}

class ActionContextFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "noteMovies", &noteMovies, 0), nullptr);
    // The movie's own code sees the global object of its domain.
    ASSERT_NE(player->defineNativeMethod(*globalOfUrlLessMovies(*player), "noteMovies", &noteMovies, 0), nullptr);
    noteCode.pushInteger(0).pushString("noteMovies").op(Op::kCallFunction).op(Op::kPop).end();
    MovieBuilder builder(8);
    const std::vector<uint8_t> actions = noteCode.finish();
    builder.doAction(ByteVector(actions.begin(), actions.end()));
    // A second action: the note inside a function that the movie's code
    // defines and calls, between two notes of the timeline code itself.
    BytecodeAssembler functionBody;
    functionBody.pushInteger(0).pushString("noteMovies").op(Op::kCallFunction).op(Op::kPop);
    functionCode.defineFunction("noteInFunction", {}, functionBody);
    functionCode.pushInteger(0).pushString("noteMovies").op(Op::kCallFunction).op(Op::kPop);
    functionCode.pushInteger(0).pushString("noteInFunction").op(Op::kCallFunction).op(Op::kPop);
    functionCode.pushInteger(0).pushString("noteMovies").op(Op::kCallFunction).op(Op::kPop).end();
    const std::vector<uint8_t> withFunction = functionCode.finish();
    builder.doAction(ByteVector(withFunction.begin(), withFunction.end()));
    builder.showFrame();
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    ASSERT_NE(movie, nullptr);
    state->setStage(stage.get());
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(movie->data(), nullptr);
    const std::vector<uint8_t> code = noteCode.finish();
    const void* found = memmem(movie->data(), static_cast<size_t>(movie->dataLength()), code.data(), code.size());
    ASSERT_NE(found, nullptr);
    codeInMovie = static_cast<const uint8_t*>(found);
    found = memmem(movie->data(), static_cast<size_t>(movie->dataLength()), withFunction.data(), withFunction.size());
    ASSERT_NE(found, nullptr);
    functionCodeInMovie = static_cast<const uint8_t*>(found);
    // The movie's own frame action runs now, so that each test starts with
    // empty queues.
    ActionInterpreter::run(*state, NestedRun::kRefused);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).isEmpty());
  }
  void TearDown() override {
    delete movie;
    stage.reset();
    InterpreterFixture::TearDown();
  }
  // A record of the note code at code for the root timeline.
  ActionRecord* queueNote(const uint8_t* code, bool builtIn) {
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(code, static_cast<int32_t>(noteCode.finish().size()), -1);
    record->setTargetObject(target);
    record->setTarget(movie);
    record->setVersion(8);
    record->setBuiltInContext(builtIn);
    EXPECT_TRUE(state->queue(StageQueue::kNormal).append(record));
    return record;
  }

  BytecodeAssembler noteCode;
  BytecodeAssembler functionCode;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;
  const uint8_t* codeInMovie = nullptr;
  const uint8_t* functionCodeInMovie = nullptr;  //!< the second action's code in the data
  // Contexts outlive the player (members go after TearDown), as every
  // object made under them does.
  std::unique_ptr<SecurityContext> contexts[3];
};

// While an action runs, the player names its target's movie as current and
// the movie whose data holds the code as the code movie (none for code
// elsewhere or run under a built-in context); both go back afterwards to
// the root movie, which the pair names outside actions.
TEST_F(ActionContextFixture, ActionsRunForTheirMovieAndTheMovieOwningTheirCode) {
  const std::vector<uint8_t> foreign = noteCode.finish();
  struct Case {
    const char* name;
    const uint8_t* code;
    bool builtIn;
    bool codeInMovie;
  } cases[] = {{"code in the movie's data", codeInMovie, false, true},
               {"code in another buffer", foreign.data(), false, false},
               {"built-in context", codeInMovie, true, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    g_seenCurrent = nullptr;
    g_seenCode = nullptr;
    (void)queueNote(test.code, test.builtIn);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(g_seenCurrent, movie);
    EXPECT_EQ(g_seenCode, test.codeInMovie ? movie : nullptr);
    EXPECT_EQ(player->currentMovie(), movie);
    EXPECT_EQ(player->codeMovie(), movie);
  }
}

// A function's body runs from the function's own copy of its definition,
// which lies in no movie's data: while it runs there is no code movie,
// and the timeline code that called it has its movie back when it resumes.
// Every other record still has its code searched for; with the guard off,
// none is, and the timeline code loses its code movie. The call goes on in
// the instruction loop only where the callee runs for the same pair; with
// that guard off, the body runs for its caller's code movie.
TEST_F(ActionContextFixture, AFunctionsBodyRunsForNoCodeMovie) {
  struct Case {
    const char* name;
    InterpreterState::DisabledGuard guard;
    std::vector<MovieInstance*> seen;
  } cases[] = {{"guarded", InterpreterState::DisabledGuard::kNone, {movie, nullptr, movie}},
               {"guard off", InterpreterState::DisabledGuard::kFunctionCodeHolder, {nullptr, nullptr, nullptr}},
               {"inline call guard off", InterpreterState::DisabledGuard::kInlineCallContext, {movie, movie, movie}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    state->disabledGuard = test.guard;
    g_seenCodes.clear();
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(functionCodeInMovie, static_cast<int32_t>(functionCode.finish().size()), -1);
    record->setTargetObject(target);
    record->setTarget(movie);
    record->setVersion(8);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(g_seenCodes, test.seen);
    EXPECT_EQ(player->codeMovie(), movie);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
  // A record whose code was a function's and is set again as any code's is
  // searched once more.
  ActionRecord record;
  record.setFunctionCode(codeInMovie, 1, -1);
  EXPECT_EQ(ActionInterpreter::movieOwningCode(*state, record), nullptr);
  record.setCode(codeInMovie, 1, -1);
  EXPECT_EQ(ActionInterpreter::movieOwningCode(*state, record), movie);
}

// The data's first byte and the byte after its end are not inside it; a
// record without code has no owner.
// A native may change the movie pair and leave it so, as the unloading
// of the current movie does. A call after it inside the instruction loop
// then stops there: its body starts for its own movie as the frame loop
// starts it. With the guard off the loop takes the pair as the one it
// found when the caller started, and the body runs for the changed pair.
TEST_F(ActionContextFixture, AMoviePairANativeLeftChangedStopsTheNextCall) {
  static const NativeHook forgetCurrentMovie = [](NativeCall& call) { call.player->setCurrentMovie(nullptr); };
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "forgetCurrent", forgetCurrentMovie, 0), nullptr);
  ASSERT_NE(player->defineNativeMethod(*globalOfUrlLessMovies(*player), "forgetCurrent", forgetCurrentMovie, 0),
            nullptr);
  // function inner() { noteMovies(); }
  // function outer() { forgetCurrent(); inner(); }
  // outer(); outer(); outer();
  BytecodeAssembler innerBody;
  innerBody.pushInteger(0).pushString("noteMovies").op(Op::kCallFunction).op(Op::kPop);
  BytecodeAssembler outerBody;
  outerBody.pushInteger(0).pushString("forgetCurrent").op(Op::kCallFunction).op(Op::kPop);
  outerBody.pushInteger(0).pushString("inner").op(Op::kCallFunction).op(Op::kPop);
  BytecodeAssembler code;
  code.defineFunction("inner", {}, innerBody);
  code.defineFunction("outer", {}, outerBody);
  for (int call = 0; call < 3; ++call) code.pushInteger(0).pushString("outer").op(Op::kCallFunction).op(Op::kPop);
  code.end();
  const std::vector<uint8_t> bytes = code.finish();
  struct Case {
    const char* name;
    InterpreterState::DisabledGuard guard;
    MovieInstance* seen;
  } cases[] = {{"guarded", InterpreterState::DisabledGuard::kNone, movie},
               {"guard off", InterpreterState::DisabledGuard::kContextStoreCount, nullptr}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    state->disabledGuard = test.guard;
    g_seenCurrents.clear();
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(bytes.data(), static_cast<int32_t>(bytes.size()), -1);
    record->setTargetObject(target);
    record->setTarget(movie);
    record->setVersion(8);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(g_seenCurrents, std::vector<MovieInstance*>(3, test.seen));
    EXPECT_EQ(player->currentMovie(), movie);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

TEST_F(ActionContextFixture, CodeMustLieStrictlyInsideTheData) {
  ActionRecord record;
  record.setTarget(movie);
  struct Case {
    const uint8_t* code;
    MovieInstance* owner;
  } cases[] = {{movie->data(), nullptr},
               {movie->data() + 1, movie},
               {movie->data() + movie->dataLength() - 1, movie},
               {movie->data() + movie->dataLength(), nullptr},
               {nullptr, nullptr}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code - movie->data());
    record.setCode(test.code, 1, -1);
    EXPECT_EQ(ActionInterpreter::movieOwningCode(*state, record), test.owner);
  }
}

// The guard sets both movies, restores them once, ignores a second entry
// while active, and restores on destruction; a cleared guard restores nothing.
TEST_F(ActionContextFixture, CurrentMovieScopeRestoresThePair) {
  // Another movie, on level 1, with no data of its own.
  std::unique_ptr<MovieInstance> otherMovie(MovieInstance::createMovie(stage.get(), player, 1));
  ASSERT_NE(otherMovie, nullptr);
  MovieInstance* other = otherMovie.get();
  player->setCurrentMovie(other);
  player->setCodeMovie(nullptr);
  {
    CurrentMovieScope scope(*player, movie);
    EXPECT_EQ(player->currentMovie(), movie);
    EXPECT_EQ(player->codeMovie(), movie);
    scope.enter(*player, nullptr, nullptr);  // already active: no change
    EXPECT_EQ(player->currentMovie(), movie);
    scope.restore();
    EXPECT_EQ(player->currentMovie(), other);
    EXPECT_EQ(player->codeMovie(), nullptr);
    player->setCodeMovie(movie);
    scope.restore();  // inactive now: no second restore
    EXPECT_EQ(player->codeMovie(), movie);
  }
  {
    CurrentMovieScope scope;
    ActionRecord record;
    record.setCode(codeInMovie, 1, -1);
    ActionInterpreter::enterActionContext(scope, *state, nullptr, record);
    EXPECT_EQ(player->currentMovie(), nullptr);
    EXPECT_EQ(player->codeMovie(), movie);
  }
  EXPECT_EQ(player->currentMovie(), other);
  EXPECT_EQ(player->codeMovie(), movie);
  {
    CurrentMovieScope scope(*player, nullptr);
    scope.clear();
  }
  EXPECT_EQ(player->currentMovie(), nullptr);
  player->setCurrentMovie(nullptr);
  player->setCodeMovie(nullptr);
}

// A message goes to the object's dispatch method as its first argument,
// the given arguments after it; the result counts only when it is true.
// While the privacy panel is shown, a checked call reaches only objects of
// a privileged context.
TEST_F(ActionContextFixture, MessagesGoThroughTheDispatchMethod) {
  BytecodeAssembler dispatch;  // (message, a, b): traces them, returns a > 0
  dispatch.pushString("b").op(Op::kGetVariable).pushString("a").op(Op::kGetVariable);
  dispatch.pushString("message").op(Op::kGetVariable).push({BytecodeAssembler::Item::integer(3)});
  dispatch.pushString("trace").op(Op::kCallFunction).op(Op::kPop);
  dispatch.pushInteger(0).pushString("a").op(Op::kGetVariable).op(Op::kLess2).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("dispatch", {"message", "a", "b"}, dispatch);
  run(define);
  PropertySlot* function = target->findPropertyByCString("dispatch");
  ASSERT_NE(function, nullptr);
  ASSERT_NE(target->put(player->intern(ReservedNames::kDispatchMethodName), function->value(), 0), nullptr);
  contexts[0] = std::make_unique<SecurityContext>(8);
  SecurityContext& privileged = *contexts[0];
  privileged.setPrivileged(true);
  struct Case {
    const char* name;
    int32_t first;
    bool panel;
    PrivacyCheck check;
    bool privilegedObject;
    bool result;
    const char* traced;
  } cases[] = {{"true result", 5, false, PrivacyCheck::kCheck, false, true, "onEvent 5 x"},
               {"false result", -5, false, PrivacyCheck::kCheck, false, false, "onEvent -5 x"},
               {"panel shown", 5, true, PrivacyCheck::kCheck, false, false, ""},
               {"panel shown, unchecked", 5, true, PrivacyCheck::kSkip, false, true, "onEvent 5 x"},
               {"panel shown, privileged", 5, true, PrivacyCheck::kCheck, true, true, "onEvent 5 x"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    traced.clear();
    player->setPrivacyPanelShown(test.panel);
    SecurityContext* saved = target->securityContext();
    if (test.privilegedObject) target->setSecurityContext(&privileged);
    const ScriptValue arguments[] = {ScriptValue::smallInteger(test.first), player->intern("x")};
    EXPECT_EQ(player->callWithArgumentsByCString(*target, "onEvent", arguments, 2, test.check), test.result);
    target->setSecurityContext(saved);
    EXPECT_EQ(traceText(), test.traced);
    EXPECT_EQ(state->valueStack().top(), 0);
    EXPECT_EQ(state->frameCount(), 0);
  }
  player->setPrivacyPanelShown(false);
}

// A policy that refuses every access between different domains.
class RefusingPolicy : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};

// Timeline code whose context may not reach its target reads only what it
// may reach (its target's variables are not among them, its parent is
// still named) and stores only names with a path. With access granted the
// same code reads and stores on the target.
TEST_F(ActionContextFixture, RefusedTargetsLimitTheVariableOpcodes) {
  static RefusingPolicy policy;
  contexts[1] = std::make_unique<SecurityContext>(8, &policy);
  contexts[2] = std::make_unique<SecurityContext>(8, &policy);
  SecurityContext& code = *contexts[1];
  SecurityContext& other = *contexts[2];
  ASSERT_NE(target->put(player->intern("v"), ScriptValue::smallInteger(1), 0), nullptr);
  // The code's domain has a global object of its own.
  ScriptObject* global = tracingGlobalOf(&code);
  ASSERT_NE(global, nullptr);
  ASSERT_NE(global->put(player->intern("g"), ScriptValue::smallInteger(7), 0), nullptr);
  BytecodeAssembler body;
  traceVariable(body, "v");
  traceVariable(body, "g");
  traceVariable(body, "_parentClip");
  body.pushString("w").pushInteger(2).op(Op::kSetVariable);
  struct Case {
    const char* name;
    SecurityContext* targetContext;
    const char* traced;
    bool stored;
  } cases[] = {{"refused", &other, "undefined|7|undefined", false}, {"allowed", &code, "1|7|undefined", true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    traced.clear();
    (void)target->deleteProperty(player->intern("w"));
    target->setSecurityContext(test.targetContext);
    queueAction(body.finish());
    state->queue(StageQueue::kNormal).front()->setSecurityContext(&code);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    target->setSecurityContext(nullptr);
    EXPECT_EQ(traceText(), test.traced);
    EXPECT_EQ(target->findPropertyByCString("w") != nullptr, test.stored);
    EXPECT_EQ(global->findPropertyByCString("w"), nullptr);
  }
}

}  // namespace
