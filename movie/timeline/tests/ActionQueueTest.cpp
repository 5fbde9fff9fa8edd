// The stage's action queues: what enqueue accepts, moving and purging a
// movie's records, the scheduler's frames, and the order in which frame
// actions, init actions and urgent and init records run, seen through the
// variables the actions set.
#include "movie/timeline/ActionRequests.h"
#include "runtime/interpreter/ActionQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/interpreter/ActionQueueScheduler.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "net/SecurityContext.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueueScheduler.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/MovieGlobals.h"

namespace {

using Item = BytecodeAssembler::Item;

constexpr uint16_t kClip = 10;

// A player with its interpreter, a stage that queues for it, and a movie
// fed through the stream loader. Every timeline has its own script object,
// under the context the player's security registry gives its movie.
struct QueueStage {
  Player* player = Player::create(8);
  InterpreterState* state = InterpreterState::create(*player);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  // These tests look at the records a load queues before anything runs
  // them: the root start, which runs them at once, is left out.
  QueueStage() {
    stage->attachInterpreter(state);
    player->runState().setLoadDisplayHooks(nullptr);
  }
  void load(const MovieBuilder& builder) {
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    ASSERT_NE(movie, nullptr);
    // The actions append to this variable of the root clip.
    ASSERT_TRUE(rootObject()->putString(player->intern("order"), ""));
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~QueueStage() {
    // The queues still name the movie's timelines: drained first.
    for (int which = 0; which < kStageQueueCount; ++which) state->queue(static_cast<StageQueue>(which)).clear();
    delete movie;
    stage.reset();
    delete state;
    delete player;
  }
  ActionQueue& queue(StageQueue which) { return state->queue(which); }
  ScriptObject* rootObject() { return movie->scriptObject(); }
  void run() { ActionInterpreter::run(*state, NestedRun::kRefused); }
  // The text of a variable of the root clip (or of object), or "(none)".
  std::string variable(const char* name, ScriptObject* object = nullptr) {
    PropertySlot* slot = (object != nullptr ? object : rootObject())->findPropertyByCString(name);
    if (slot == nullptr) return "(none)";
    char* text = player->valueToCString(slot->value());
    std::string out = text;
    freeMemory(text);
    return out;
  }
};

// order = order + text
ByteVector appendToOrder(const char* text) {
  BytecodeAssembler code;
  code.pushString("order").pushString("order").op(ActionOpcode::kGetVariable);
  code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

void defineEmptyClip(TimelineBuilder& builder, uint16_t id = kClip) {
  TimelineBuilder sprite;
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(id, sprite);
}

// A record of the queue's records in order: the first code byte of each
// (records in these tests carry one-byte marks), '-' for a purged one.
std::string marks(const ActionQueue& queue) {
  std::string out;
  for (const ActionRecord* r = queue.front(); r != nullptr; r = r->next()) {
    out += r->hasCode() ? static_cast<char>(r->code()[0]) : '-';
  }
  return out;
}

// ---------------------------------------------------------------------------
// Enqueue

TEST(ActionQueue, EnqueueAcceptsOrRefusesByTheRules) {
  struct Case {
    const char* what;
    int version;
    int32_t specialId;
    bool targetObject;
    bool objectContext;
    bool ownContext;
    bool closed;
    bool accepted;
  };
  const Case cases[] = {
      {"plain code on a clip with a context", 5, -1, true, true, false, false, true},
      {"handler method on a version 5 clip", 5, 3, true, true, false, false, false},
      {"handler method on a version 6 clip", 6, 3, true, true, false, false, true},
      {"no target object and no context", 8, -1, false, false, false, false, false},
      {"target object without a context", 8, -1, true, false, false, false, false},
      {"a context of its own, no target object", 8, -1, false, false, true, false, true},
      {"closed queue", 8, -1, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueueStage s;
    MovieBuilder builder(c.version);
    builder.showFrame();
    s.load(builder);
    ScriptObject* object = c.targetObject ? s.rootObject() : nullptr;
    if (object != nullptr && !c.objectContext) object->setSecurityContext(nullptr);
    SecurityContext own(c.version);
    ActionQueue queue;
    if (c.closed) queue.close();
    static const uint8_t kCode[] = {'a', 0};
    ActionRequest request;
    request.code = kCode;
    request.available = 2;
    request.target = s.movie;
    request.targetObject = object;
    request.specialId = c.specialId;
    request.context = c.ownContext ? &own : nullptr;
    EXPECT_EQ(enqueueAction(queue, s.player, request), c.accepted);
    ASSERT_EQ(queue.count(), c.accepted ? 1 : 0);
    if (!c.accepted) continue;
    const ActionRecord& record = *queue.front();
    EXPECT_EQ(record.target(), s.movie);
    EXPECT_EQ(record.specialId(), c.specialId);
    EXPECT_EQ(record.version(), c.version);
    EXPECT_EQ(record.securityContext(), c.ownContext ? &own : object->securityContext());
  }
}

TEST(ActionQueue, ABuiltInContextGivesWayToTheCurrentContextOfTheSameDomain) {
  struct Case {
    const char* what;
    int currentVersion;
    bool sameDomain;
    bool builtIn;
    bool takesCurrent;
  };
  const Case cases[] = {
      {"version 7, same domain", 7, true, true, true},
      {"version 6, same domain", 6, true, true, false},
      {"version 7, other domain", 7, false, true, false},
      {"not built in", 7, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Player> player(Player::create(8));
    SecurityContext given(8);
    SecurityContext current(c.currentVersion);
    if (c.sameDomain) current.setOwner(&given);
    player->setCurrentSecurityContext(&current);
    ActionQueue queue;
    static const uint8_t kCode[] = {0};
    ActionRequest request;
    request.code = kCode;
    request.available = 1;
    request.context = &given;
    request.builtInContext = c.builtIn;
    ASSERT_TRUE(enqueueAction(queue, player.get(), request));
    EXPECT_EQ(queue.front()->securityContext(), c.takesCurrent ? &current : &given);
    EXPECT_EQ(queue.front()->builtInContext(), c.builtIn && !c.takesCurrent);
    player->setCurrentSecurityContext(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Moving and purging

// Two movies and records marked by letter: upper case target movie A,
// lower case movie B.
struct TwoMovies {
  QueueStage s;
  MovieInstance* a = nullptr;
  MovieInstance* b = nullptr;
  std::deque<std::vector<uint8_t>> codes;

  TwoMovies() {
    MovieBuilder builder;
    builder.showFrame();
    s.load(builder);
    a = s.movie;
    b = MovieInstance::createMovie(s.stage.get(), s.player, 1);
  }
  ~TwoMovies() {
    for (int which = 0; which < kStageQueueCount; ++which) s.queue(static_cast<StageQueue>(which)).clear();
    delete b;
  }
  void fill(ActionQueue& queue, const char* letters, int32_t specialId = -1) {
    for (const char* p = letters; *p != '\0'; ++p) {
      codes.push_back({static_cast<uint8_t>(*p), 0});
      auto* record = new (s.player->collector()) ActionRecord();
      record->setCode(codes.back().data(), 2, -1);
      record->setTarget(*p >= 'a' ? b : a);
      record->setSpecialId(specialId);
      ASSERT_TRUE(queue.append(record));
    }
  }
};

TEST(ActionQueue, PrependPutsTheOtherQueueInFrontAndEmptiesIt) {
  struct Case {
    const char* normal;
    const char* late;
    const char* result;
  };
  const Case cases[] = {{"AB", "", "AB"}, {"", "XY", "XY"}, {"AB", "XY", "XYAB"}, {"", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.normal) + "/" + c.late);
    TwoMovies m;
    ActionQueue normal;
    ActionQueue late;
    m.fill(normal, c.normal);
    m.fill(late, c.late);
    normal.prepend(late);
    EXPECT_EQ(marks(normal), c.result);
    EXPECT_TRUE(late.isEmpty());
    EXPECT_EQ(late.count(), 0);
    EXPECT_EQ(normal.count(), static_cast<int32_t>(std::string(c.result).size()));
    // The tail is right: a record appended now comes last.
    m.fill(normal, "Z");
    EXPECT_EQ(marks(normal), std::string(c.result) + "Z");
  }
}

TEST(ActionQueue, ClearMoviePurgesItsRecordsInPlaceAndCanKeepItsHandlers) {
  TwoMovies m;
  ActionQueue queue;
  m.fill(queue, "AbB");
  m.fill(queue, "C", ActionQueue::kUnloadHandlerId);
  EXPECT_FALSE(queue.clearMovie(m.a, KeepHandlers::kNo));
  EXPECT_EQ(marks(queue), "-b--");
  for (const ActionRecord* r = queue.front(); r != nullptr; r = r->next()) {
    EXPECT_TRUE(r->target() == m.b || r->isPurged());
  }

  ActionQueue kept;
  m.fill(kept, "AB");
  m.fill(kept, "C", ActionQueue::kLoadHandlerId);
  EXPECT_TRUE(kept.clearMovie(m.a, KeepHandlers::kYes));
  EXPECT_EQ(marks(kept), "--C");
  EXPECT_EQ(kept.front()->next()->next()->target(), m.a);
}

TEST(ActionQueue, MoveMovieRecordsKeepsOrderAndCanLeaveTheHead) {
  struct Case {
    KeepHead keepHead;
    const char* source;
    const char* destination;
  };
  const Case cases[] = {{KeepHead::kNo, "bc", "ABC"}, {KeepHead::kYes, "Abc", "BC"}};
  for (const Case& c : cases) {
    TwoMovies m;
    ActionQueue queue;
    ActionQueue holder;
    m.fill(queue, "AbBcC");
    queue.moveMovieRecords(m.a, holder, c.keepHead);
    EXPECT_EQ(marks(queue), c.source);
    EXPECT_EQ(marks(holder), c.destination);
    EXPECT_EQ(queue.count() + holder.count(), 5);
    m.fill(queue, "d");
    m.fill(holder, "D");
    EXPECT_EQ(marks(queue), std::string(c.source) + "d");
    EXPECT_EQ(marks(holder), std::string(c.destination) + "D");
  }
}

// A long queue counts its records by target and starts its walks past the
// purged records at its front; every change to the queue or to a queued
// record must leave it agreeing with a plain list. Random changes over a
// few movies, each checked against such a list: the records in order (a
// purged one as '-'), each one's target and the count of every movie.
TEST(ActionQueue, AgreesWithAPlainListOverManyChanges) {
  constexpr int kMovies = 40;
  struct Entry {
    char mark;   // the record's code byte, '-' when purged
    int target;  // -1: none
    bool handler;
  };
  TwoMovies m;
  std::vector<MovieInstance*> movies = {m.a, m.b};
  for (int level = 2; level < kMovies; ++level) movies.push_back(MovieInstance::createMovie(m.s.stage.get(), m.s.player, level));
  std::vector<uint8_t> code = {'x', 0};
  ActionQueue queue;
  ActionQueue other;
  std::deque<Entry> model;
  std::deque<Entry> otherModel;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  auto append = [&](ActionQueue& into, std::deque<Entry>& list, int target, bool handler) {
    auto* record = new (m.s.player->collector()) ActionRecord();
    const char mark = static_cast<char>(target < 0 ? 'x' : (handler ? 'a' : 'A') + target);
    code.push_back(static_cast<uint8_t>(mark));
    record->setCode(&code.back(), 1, -1);
    if (target >= 0) record->setTarget(movies[target]);
    if (handler) record->setSpecialId(ActionQueue::kUnloadHandlerId);
    ASSERT_TRUE(into.append(record));
    list.push_back({mark, target, handler});
  };
  // Codes live in a vector that must not move once records point into it.
  code.reserve(4096);
  auto check = [&](const ActionQueue& q, const std::deque<Entry>& list) {
    std::string expected;
    for (const Entry& e : list) expected += e.mark;
    std::string seen;
    size_t at = 0;
    for (const ActionRecord* r = q.front(); r != nullptr; r = r->next(), ++at) {
      seen += r->isPurged() ? '-' : static_cast<char>(r->code()[0]);
      ASSERT_LT(at, list.size());
      EXPECT_EQ(r->target(), list[at].target < 0 ? nullptr : movies[list[at].target]);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(q.count(), static_cast<int32_t>(list.size()));
    for (int t = 0; t < kMovies; ++t) {
      int32_t count = 0;
      for (const Entry& e : list) count += e.target == t ? 1 : 0;
      EXPECT_EQ(q.countFor(movies[t]), count) << "movie " << t;
    }
  };
  auto purgeIn = [](std::deque<Entry>& list, int target, bool keepHandlers) {
    for (Entry& e : list) {
      if (e.target != target || (keepHandlers && e.handler)) continue;
      e = {'-', -1, false};
    }
  };
  for (int round = 0; round < 4000 && !::testing::Test::HasFailure(); ++round) {
    const int target = static_cast<int>(next(kMovies + 1)) - 1;
    const int movie = static_cast<int>(next(kMovies));
    switch (next(10)) {
      case 0:
      case 1:
      case 2: append(queue, model, target, next(4) == 0); break;
      case 3:
        if (!model.empty()) {
          queue.popFront();
          model.pop_front();
        }
        break;
      case 4:
        (void)queue.clearMovie(movies[movie], KeepHandlers::kNo);
        purgeIn(model, movie, false);
        break;
      case 5:
        (void)queue.clearMovie(movies[movie], KeepHandlers::kYes);
        purgeIn(model, movie, true);
        break;
      case 6: {
        // A queued record takes another target, as a call's record does.
        if (model.empty()) break;
        const size_t at = next(static_cast<uint32_t>(model.size()));
        ActionRecord* r = queue.front();
        for (size_t i = 0; i < at; ++i) r = r->next();
        if (r->isPurged()) {
          // A purged record is given code again first.
          r->setCode(&code[0], 1, -1);
          model[at].mark = 'x';
        }
        r->setTarget(target < 0 ? nullptr : movies[target]);
        model[at].target = target;
        break;
      }
      case 7: {
        const KeepHead keep = next(2) == 0 ? KeepHead::kYes : KeepHead::kNo;
        queue.moveMovieRecords(movies[movie], other, keep);
        std::deque<Entry> kept;
        for (size_t i = 0; i < model.size(); ++i) {
          const bool stays = model[i].target != movie || (i == 0 && keep == KeepHead::kYes);
          (stays ? kept : otherModel).push_back(model[i]);
        }
        model = kept;
        break;
      }
      case 8:
        if (next(4) == 0) {
          queue.prepend(other);
          model.insert(model.begin(), otherModel.begin(), otherModel.end());
          otherModel.clear();
        } else {
          append(other, otherModel, target, false);
        }
        break;
      default:
        // The whole queue's code goes: every record with code is purged.
        queue.clearCodeIn(code.data(), code.data() + code.size());
        for (Entry& e : model) {
          if (e.mark != '-') e = {'-', -1, false};
        }
        break;
    }
    check(queue, model);
    check(other, otherModel);
  }
  queue.clear();
  other.clear();
  for (int level = 2; level < kMovies; ++level) delete movies[level];
}

// ---------------------------------------------------------------------------
// The scheduler

TEST(ActionQueueScheduler, PushesInitAndUrgentFramesOnlyAboveLowerQueues) {
  enum class Top { kNone, kNormal, kInit, kUrgent, kFunction };
  struct Case {
    const char* what;
    Top top;
    bool init;
    bool urgent;
    const char* pushed;  // queues of the new frames, bottom first: 'i' init, 'u' urgent
  };
  const Case cases[] = {
      {"empty list, both waiting", Top::kNone, true, true, "iu"},
      {"normal frame, init waiting", Top::kNormal, true, false, "i"},
      {"normal frame, urgent waiting", Top::kNormal, false, true, "u"},
      {"init frame, both waiting", Top::kInit, true, true, "u"},
      {"urgent frame, both waiting", Top::kUrgent, true, true, ""},
      {"function frame, both waiting", Top::kFunction, true, true, ""},
      {"normal frame, nothing waiting", Top::kNormal, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoMovies m;
    QueueStage& s = m.s;
    if (c.init) m.fill(s.queue(StageQueue::kInit), "I");
    if (c.urgent) m.fill(s.queue(StageQueue::kUrgent), "U");
    CallFrame* top = nullptr;
    switch (c.top) {
      case Top::kNone:
        break;
      case Top::kFunction:
        top = CallFrame::createForCall(*s.player);
        break;
      default: {
        const StageQueue which = c.top == Top::kNormal ? StageQueue::kNormal
                                 : c.top == Top::kInit ? StageQueue::kInit
                                                       : StageQueue::kUrgent;
        top = CallFrame::create(*s.player, &s.queue(which), CallFrame::QueueOwnership::kBorrowed);
        break;
      }
    }
    if (c.top != Top::kNone) {
      ASSERT_NE(top, nullptr);
      s.state->pushCallFrame(top);
    }
    const bool pushed = ActionQueueScheduler::scheduleUrgentFrames(*s.state);
    std::string frames;
    for (CallFrame* f = s.state->topFrame(); f != top; f = f->next.get()) {
      frames.insert(frames.begin(), f->queue() == &s.queue(StageQueue::kInit) ? 'i' : 'u');
    }
    EXPECT_EQ(frames, c.pushed);
    EXPECT_EQ(pushed, !frames.empty());
    while (s.state->topFrame() != nullptr) s.state->popCallFrame();
    for (int which = 0; which < kStageQueueCount; ++which) s.queue(static_cast<StageQueue>(which)).clear();
  }
}

TEST(ActionQueueScheduler, PushesNothingWhileScriptIsStopped) {
  TwoMovies m;
  QueueStage& s = m.s;
  m.fill(s.queue(StageQueue::kUrgent), "U");
  s.player->setScriptAbort();
  EXPECT_FALSE(ActionQueueScheduler::scheduleUrgentFrames(*s.state));
  EXPECT_EQ(s.state->topFrame(), nullptr);
  s.queue(StageQueue::kUrgent).clear();
}

// ---------------------------------------------------------------------------
// Order of execution, through the interpreter

TEST(ActionQueueOrder, InitActionsRunBeforeTheFrameActionsOfTheirFrameAndOnlyOnce) {
  QueueStage s;
  MovieBuilder builder(8);
  defineEmptyClip(builder);
  builder.doAction(appendToOrder("F1"));
  builder.initActions(kClip, appendToOrder("I"));
  builder.doAction(appendToOrder("F2"));
  builder.showFrame();
  // A second block for the same sprite never runs.
  builder.initActions(kClip, appendToOrder("twice"));
  builder.doAction(appendToOrder("G"));
  builder.showFrame();
  s.load(builder);
  // The init block waits on the urgent queue, the frame actions behind it
  // on the normal queue.
  EXPECT_EQ(s.queue(StageQueue::kUrgent).count(), 1);
  EXPECT_EQ(s.queue(StageQueue::kNormal).count(), 2);
  s.run();
  EXPECT_EQ(s.variable("order"), "IF1F2");
  s.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_TRUE(s.queue(StageQueue::kUrgent).isEmpty());
  s.run();
  EXPECT_EQ(s.variable("order"), "IF1F2G");
}

// name = value
ByteVector setVariable(const char* name, const char* value) {
  BytecodeAssembler code;
  code.pushString(name).pushString(value).op(ActionOpcode::kSetVariable).end();
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

TEST(ActionQueueOrder, ASpritesFrameActionsRunOnItsOwnScriptObject) {
  QueueStage s;
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.doAction(setVariable("where", "sprite"));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, Matrix2D());
  builder.doAction(setVariable("where", "root"));
  builder.showFrame();
  s.load(builder);
  MovieInstance* clip = s.movie->displayNode()->firstChild->ownTimeline();
  ASSERT_NE(clip, nullptr);
  ScriptObject* face = clip->scriptObject();
  ASSERT_NE(face, nullptr);
  // The sprite's face runs under its defining movie's context, so its
  // action (no context of its own) is accepted.
  EXPECT_EQ(face->securityContext(), s.rootObject()->securityContext());
  ASSERT_EQ(s.queue(StageQueue::kNormal).count(), 2);
  s.run();
  EXPECT_EQ(s.variable("where"), "root");
  EXPECT_EQ(s.variable("where", face), "sprite");
}

TEST(ActionQueueOrder, ActionsOfAClipWithoutAScriptObjectAreRefused) {
  QueueStage s;
  MovieBuilder builder(8);
  builder.showFrame();
  s.load(builder);
  // A movie made without a player has no script face, and its action has
  // no context of its own.
  StageView bare;
  MovieInstance* faceless = MovieInstance::createMovie(&bare, nullptr, 0);
  ASSERT_NE(faceless, nullptr);
  EXPECT_EQ(faceless->scriptObject(), nullptr);
  static const uint8_t kCode[] = {0};
  s.stage->queueFrameActions(kCode, 1, faceless);
  EXPECT_TRUE(s.queue(StageQueue::kNormal).isEmpty());
  delete faceless;
}

// The native queueInit(text) queues order += text on the init queue, and
// queueUrgent(text) on the urgent queue, for the root clip.
struct NativeQueues {
  static QueueStage*& stage() {
    static QueueStage* current = nullptr;
    return current;
  }
  static void queueOn(NativeCall& call, StageQueue which) {
    QueueStage& s = *stage();
    char* text = call.player->valueToCString(call.argumentCount > 0 ? call.arguments[0] : ScriptValue::undefined());
    codes().push_back(appendToOrder(text));
    freeMemory(text);
    ActionRequest request;
    request.code = codes().back().data();
    request.available = static_cast<int32_t>(codes().back().size());
    request.target = s.movie;
    request.targetObject = s.rootObject();
    EXPECT_TRUE(enqueueAction(s.queue(which), Player::of(call.player), request));
  }
  static void queueInit(NativeCall& call) { queueOn(call, StageQueue::kInit); }
  static void queueUrgent(NativeCall& call) { queueOn(call, StageQueue::kUrgent); }
  static std::deque<ByteVector>& codes() {
    static std::deque<ByteVector> all;
    return all;
  }
};

ByteVector callNative(const char* name, const char* argument) {
  BytecodeAssembler code;
  code.push({Item::string(argument), Item::integer(1), Item::string(name)}).op(ActionOpcode::kCallFunction);
  code.op(ActionOpcode::kPop).end();
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

TEST(ActionQueueOrder, RecordsQueuedByAnActionRunRightAfterItUrgentFirst) {
  QueueStage s;
  NativeQueues::stage() = &s;
  // The movie's code sees the global object of its domain.
  ScriptObject* global = globalOfUrlLessMovies(*s.player);
  ASSERT_NE(global, nullptr);
  ASSERT_NE(s.player->defineNativeMethod(*global, "queueInit", &NativeQueues::queueInit, 0), nullptr);
  ASSERT_NE(s.player->defineNativeMethod(*global, "queueUrgent", &NativeQueues::queueUrgent, 0), nullptr);
  MovieBuilder builder(8);
  // The first frame action queues an init record, then an urgent one; both
  // run before the second frame action, the urgent one first.
  ByteVector both = callNative("queueInit", "I");
  both.pop_back();
  const ByteVector urgent = callNative("queueUrgent", "U");
  both.insert(both.end(), urgent.begin(), urgent.end());
  builder.doAction(both);
  builder.doAction(appendToOrder("N"));
  builder.showFrame();
  s.load(builder);
  s.run();
  EXPECT_EQ(s.variable("order"), "UIN");
  NativeQueues::stage() = nullptr;
  NativeQueues::codes().clear();
}

TEST(ActionQueueOrder, PurgingAMovieSkipsItsRemainingRecords) {
  QueueStage s;
  MovieBuilder builder(8);
  builder.doAction(appendToOrder("A"));
  builder.doAction(appendToOrder("B"));
  builder.showFrame();
  s.load(builder);
  s.stage->purgeMovie(s.movie);
  EXPECT_EQ(s.queue(StageQueue::kNormal).count(), 2);
  s.run();
  EXPECT_EQ(s.variable("order"), "");
  EXPECT_TRUE(s.queue(StageQueue::kNormal).isEmpty());
}

TEST(ActionQueueOrder, ASpriteRemovedWithQueuedActionsLeavesNoRecordNamingIt) {
  QueueStage s;
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.doAction(appendToOrder("S"));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, Matrix2D());
  builder.showFrame();
  builder.removeObject2(1);
  builder.showFrame();
  s.load(builder);
  // The sprite's first frame queued its action; the removal comes before
  // any script runs, so the record is purged, not left naming a deleted
  // timeline.
  ASSERT_EQ(s.queue(StageQueue::kNormal).count(), 1);
  s.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_TRUE(s.queue(StageQueue::kNormal).front()->isPurged());
  s.run();
  EXPECT_TRUE(s.queue(StageQueue::kNormal).isEmpty());
}

// Every removed clip purges its records from every queue. With a record
// queued for each of many clips, a purge that walked the whole queue made
// the removal quadratic (a small movie of nested clips took a minute); the
// queue's counts by target and its skipped front keep the reads to a few
// per record, in either order of removal.
TEST(ActionQueueOrder, RemovingManyClipsWithQueuedRecordsReadsEachRecordAFewTimes) {
  constexpr uint16_t kClips = 600;
  enum class Order : uint8_t { kPlaced, kReversed };
  for (Order order : {Order::kPlaced, Order::kReversed}) {
    SCOPED_TRACE(order == Order::kPlaced ? "in placing order" : "in reverse order");
    QueueStage s;
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    sprite.doAction(appendToOrder("S"));
    sprite.showFrame();
    sprite.end();
    builder.defineSprite(kClip, sprite);
    for (uint16_t depth = 1; depth <= kClips; ++depth) builder.placeObject(kClip, depth, Matrix2D());
    builder.showFrame();
    for (uint16_t at = 0; at < kClips; ++at) {
      builder.removeObject2(order == Order::kPlaced ? static_cast<uint16_t>(at + 1) : static_cast<uint16_t>(kClips - at));
    }
    builder.showFrame();
    s.load(builder);
    ActionQueue& normal = s.queue(StageQueue::kNormal);
    ASSERT_EQ(normal.count(), kClips);
    const int64_t readBefore = normal.recordsRead();
    s.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    for (const ActionRecord* r = normal.front(); r != nullptr; r = r->next()) EXPECT_TRUE(r->isPurged());
    EXPECT_LT(normal.recordsRead() - readBefore, 8 * kClips);
    s.run();
    EXPECT_EQ(s.variable("order"), "");
  }
}

// An input of the loader fuzz target that played for over a minute: its
// sprites place themselves at several depths, which fills the stage with
// thousands of nested clips, each with a construction record queued, and
// its seeks remove and rebuild them. Played as the target plays it (the
// first byte picks 36-byte chunks, the second the plain load), the stage's
// queues read a few records per record; the walks of every queue for every
// removed clip read billions.
TEST(ActionQueueOrder, TheLoaderFuzzFindingOfManyNestedClipsReadsFewRecords) {
  static const uint8_t kInput[] = {
      0x85, 0x00, 0x50, 0x4d, 0x56, 0x00, 0x40, 0x00, 0x00, 0x5f, 0x78, 0x05,
      0x00, 0x00, 0xa8, 0x00, 0x0f, 0xa0, 0x00, 0x00, 0x0c, 0x04, 0x00, 0xa0,
      0x00, 0x01, 0x00, 0x50, 0x00, 0xc8, 0x00, 0x0c, 0x80, 0x01, 0x00, 0xcc,
      0x66, 0xb5, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x11, 0x2c, 0x1f, 0x03,
      0x21, 0xc2, 0x00, 0x15, 0xc8, 0x5c, 0x4e, 0x15, 0x33, 0x80, 0x00, 0xd9,
      0x09, 0x02, 0x00, 0x02, 0x00, 0x05, 0x01, 0x02, 0x00, 0x00, 0x44, 0x01,
      0x01, 0x08, 0x00, 0x87, 0x06, 0xa2, 0xc0, 0x02, 0x02, 0x00, 0x01, 0x00,
      0x6e, 0x00, 0x40, 0x00, 0x86, 0x06, 0x05, 0x01, 0x00, 0x10, 0xc8, 0x00,
      0x02, 0xbf, 0x04, 0x00, 0x05, 0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x40,
      0x08, 0x85, 0x06, 0x03, 0x01, 0x00, 0x01, 0x00, 0x05, 0x01, 0x02, 0x00,
      0x02, 0x00, 0x00, 0x05, 0x11, 0x2c, 0x1f, 0x03, 0x21, 0xc2, 0xc8, 0x5c,
      0x4e, 0x15, 0x34, 0x80, 0x00, 0xd9, 0x09, 0x02, 0x00, 0x02, 0x00, 0x05,
      0x01, 0x02, 0x00, 0x00, 0x44, 0x01, 0x01, 0x08, 0x00, 0x87, 0x06, 0x22,
      0x02, 0x00, 0x01, 0x00, 0x6e, 0x3a, 0x40, 0x00, 0x86, 0x06, 0x05, 0x01,
      0x00, 0x18, 0xc8, 0x00, 0x05, 0x01, 0x02, 0x00, 0x00, 0x44, 0x01, 0x01,
      0x08, 0x00, 0x87, 0x06, 0xa2, 0x02, 0x00, 0x01, 0x00, 0x6e, 0x00, 0x40,
      0x00, 0x86, 0x06, 0x05, 0x01, 0x00, 0x10, 0xc8, 0x00, 0x02, 0xbf, 0x04,
      0x00, 0x05, 0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x40, 0x08, 0x85, 0x06,
      0x03, 0x01, 0x00, 0x01, 0x00, 0x05, 0x01, 0x02, 0x00, 0x02, 0x00, 0x00,
      0x05, 0x11, 0x2c, 0x1f, 0x03, 0x21, 0xc2, 0xc8, 0x00, 0x0c, 0x15, 0x36,
      0x80, 0x00, 0xd9, 0x09, 0x02, 0x00, 0x02, 0x00, 0x05, 0x01, 0x02, 0x00,
      0x00, 0x44, 0x01, 0x01, 0x08, 0x00, 0x31, 0x06, 0x22, 0x02, 0x00, 0x01,
      0x00, 0x6e, 0x3a, 0x40, 0x00, 0x86, 0x06, 0x05, 0x01, 0x00, 0x18, 0xc8,
      0x00, 0x02, 0xbf, 0x03, 0x00, 0x05, 0x01, 0x00, 0x05, 0x02, 0x00, 0x03,
      0x00, 0x00, 0x40, 0x08, 0x85, 0x06, 0x03, 0x02, 0x00, 0x00, 0x44, 0x01,
      0x01, 0x08, 0x00, 0xa0, 0x00, 0x58, 0x00, 0xc2, 0x0a, 0x02, 0x00, 0x01,
      0x99, 0x00, 0x00, 0x87, 0xa0, 0x06, 0x2c, 0x02, 0x00, 0x01, 0x04, 0x47,
      0x49, 0x46, 0xff, 0xe7, 0xe7, 0xe7, 0xe7, 0xff, 0xff, 0xcc, 0xff, 0xdf,
      0xbf, 0xff, 0xff, 0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x0e, 0x6e,
      0x06, 0x00, 0xc2, 0x0a, 0x61, 0x35};
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  auto* stage = new StageView();
  MovieInstance* movie = MovieInstance::createMovie(stage, player, 0);
  ASSERT_NE(movie, nullptr);
  stage->runState().setTimeLimit(20);
  const uint8_t* bytes = kInput + 2;
  const int32_t size = static_cast<int32_t>(sizeof kInput - 2);
  const int32_t chunk = 1 + (kInput[0] & 0x3F) * 7;
  HostStream stream{movie, 0, false, 0};
  onHostStreamLength(stream, size);
  for (int32_t at = 0; at < size; at += chunk) onHostStreamData(stream, bytes + at, std::min(chunk, size - at));
  onStreamDone(nullptr, stream);
  for (int32_t tick = 0; tick < 24 && !stage->isAborted(); ++tick) movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  if (!stage->isAborted()) movie->gotoFrame(1);
  int64_t read = 0;
  for (int which = 0; which < kStageQueueCount; ++which) {
    if (const ActionQueue* queue = stage->actionQueue(static_cast<StageQueue>(which))) read += queue->recordsRead();
  }
  EXPECT_LT(read, int64_t{1} << 24);
  delete movie;
  player->releaseImportTargets();
  delete stage;
  delete player;
}

TEST(ActionQueueOrder, ARemovedSpritesPurgedRecordOutlivesCollections) {
  enum class Collection : uint8_t { kFull, kIncremental };
  for (Collection how : {Collection::kFull, Collection::kIncremental}) {
    SCOPED_TRACE(how == Collection::kFull ? "full" : "incremental");
    QueueStage s;
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    sprite.doAction(appendToOrder("S"));
    sprite.showFrame();
    sprite.end();
    builder.defineSprite(kClip, sprite);
    builder.placeObject(kClip, 1, Matrix2D());
    builder.doAction(appendToOrder("R"));
    builder.showFrame();
    builder.removeObject2(1);
    builder.showFrame();
    s.load(builder);
    ASSERT_EQ(s.queue(StageQueue::kNormal).count(), 2);
    s.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    // The sprite's timeline is gone; its record stays linked, purged, while
    // the collector runs over the queue.
    Collector& collector = s.player->collector();
    for (int round = 0; round < 2; ++round) {
      for (int index = 0; index < 200; ++index) (void)s.player->newScriptObject(ScriptObject::kMinimumCapacity);
      if (how == Collection::kFull) {
        collector.collect();
      } else {
        while (!collector.step(1)) {
        }
      }
    }
    int purged = 0;
    for (const ActionRecord* r = s.queue(StageQueue::kNormal).front(); r != nullptr; r = r->next()) {
      purged += r->isPurged() ? 1 : 0;
    }
    EXPECT_EQ(purged, 1);
    s.run();
    EXPECT_EQ(s.variable("order"), "R");
    EXPECT_TRUE(s.queue(StageQueue::kNormal).isEmpty());
  }
}

// A movie and its sprite play their frames with the collector running
// between the ticks (the timelines and their queued records are collected
// objects that their owners, not reachability, end): the same actions run
// in the same order as without collections.
TEST(ActionQueueOrder, TimelinesPlayTheSameWithCollectionsBetweenTicks) {
  enum class Collection : uint8_t { kNone, kFull, kIncremental };
  // order = order + text on the root clip, from any timeline.
  auto appendToRootOrder = [](const char* text) {
    BytecodeAssembler code;
    code.pushString("/:order").pushString("/:order").op(ActionOpcode::kGetVariable);
    code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
    const std::vector<uint8_t> bytes = code.finish();
    return ByteVector(bytes.begin(), bytes.end());
  };
  auto play = [&](Collection how) {
    QueueStage s;
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    sprite.doAction(appendToRootOrder("S"));
    sprite.showFrame();
    sprite.doAction(appendToRootOrder("s"));
    sprite.showFrame();
    sprite.end();
    builder.defineSprite(kClip, sprite);
    builder.placeObject(kClip, 1, Matrix2D());
    builder.doAction(appendToOrder("R"));
    builder.showFrame();
    builder.doAction(appendToOrder("r"));
    builder.showFrame();
    s.load(builder);
    Collector& collector = s.player->collector();
    for (int tick = 0; tick < 4; ++tick) {
      for (int index = 0; index < 200; ++index) (void)s.player->newScriptObject(ScriptObject::kMinimumCapacity);
      if (how == Collection::kFull) collector.collect();
      if (how == Collection::kIncremental) {
        while (!collector.step(1)) {
        }
      }
      s.run();
      std::vector<MovieInstance*> timelines;
      MovieInstanceList::Node* cursor = s.stage->displayList().timelines().head();
      while (MovieInstance* timeline = MovieInstanceList::step(&cursor)) timelines.push_back(timeline);
      for (MovieInstance* timeline : timelines) timeline->advanceFrame(1, AdvanceMode::kIfPlaying);
    }
    return s.variable("order");
  };
  const std::string plain = play(Collection::kNone);
  EXPECT_NE(plain.find('S'), std::string::npos);
  EXPECT_NE(plain.find('r'), std::string::npos);
  EXPECT_EQ(play(Collection::kFull), plain);
  EXPECT_EQ(play(Collection::kIncremental), plain);
}

}  // namespace
