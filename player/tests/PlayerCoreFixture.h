// PlayerCoreFixture: a player whose host operations a test watches, and the
// movie and variable helpers of the player core's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/MovieGlobals.h"
#include "winplatform/os/Clock.h"


using Op = ActionOpcode;
using Item = BytecodeAssembler::Item;

// Copies the assembler's std::vector into the ByteVector that the movie builder's doAction calls
// are given.
inline ByteVector toBytes(const BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// name = text
inline ByteVector setVariable(const char* name, const char* text) {
  BytecodeAssembler code;
  code.pushString(name).pushString(text).op(Op::kSetVariable).end();
  return toBytes(code);
}

// name = name + text
inline ByteVector appendTo(const char* name, const char* text) {
  BytecodeAssembler code;
  // The name goes on the stack twice: kGetVariable uses up the upper copy, and the lower one stays
  // beneath the joined text as the target of kSetVariable.
  code.pushString(name).pushString(name).op(Op::kGetVariable);
  code.pushString(text).op(Op::kStringConcat).op(Op::kSetVariable).end();
  return toBytes(code);
}

// The text of a member of object, or "(none)".
inline std::string member(Player& player, ScriptObject* object, const char* name) {
  // A missing object reads differently from a missing member, so a failed comparison shows which
  // of the two was absent.
  if (object == nullptr) return "(no object)";
  PropertySlot* slot = object->findPropertyByCString(name);
  if (slot == nullptr) return "(none)";
  char* text = player.valueToCString(slot->value());
  // The text is copied before its buffer is freed, because the caller of valueToCString has to
  // release it with freeMemory.
  std::string out = text;
  freeMemory(text);
  return out;
}

// A player whose host operations a test watches: the platform's part.
class WatchedHost final : public Player {
 public:
  explicit WatchedHost(HostContext& host) : Player(host) {}
  bool startTimer(int32_t period, int32_t idle) override {
    // Each start adds an entry, so comparing the whole list also shows how often the timer was
    // started; idlePeriod keeps just the latest value.
    timerPeriods.push_back(period);
    idlePeriod = idle;
    return true;
  }
  void stopTimer() override { ++timerStops; }
  void requestRedraw() override { ++redraws; }
  void updateNow() override { ++paints; }
  void rootFrameSize(int32_t width, int32_t height) override {
    frameWidth = width;
    frameHeight = height;
  }
  const char* initialVariables() override { return initial; }
  void releaseInitialVariables() override {
    // Once released, the text is gone: a later initialVariables() returns null.
    initial = nullptr;
    ++releases;
  }
  int askStopScript() override {
    // Answers are used in order, and 1 (stop) is given when they run out, so an endless script
    // still ends. With {0, 0, 1} the script goes on twice and stops at the third question.
    const int answer = questions < static_cast<int32_t>(answers.size()) ? answers[questions] : 1;
    ++questions;
    return answer;
  }

  std::vector<int32_t> timerPeriods;
  int32_t idlePeriod = 0;
  int32_t timerStops = 0;
  int32_t redraws = 0;
  int32_t paints = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  const char* initial = nullptr;
  int32_t releases = 0;
  std::vector<int> answers;
  int32_t questions = 0;
};

// A clock that moves 20 seconds at every reading.
class RacingClock final : public ClockSource {
 public:
  // The step is added before returning, so the first reading is already 20 seconds and the second
  // 40.
  uint64_t monotonicNanoseconds() override { return m_now += 20'000'000'000ull; }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }

 private:
  uint64_t m_now = 0;
};

// The caller owns the player and deletes it.
inline WatchedHost* makePlayer() { return Player::createHosted<WatchedHost>(HostContext::process(), 8); }

// Feeds a movie to an instance through the host stream, in chunks of the
// given size, and ends the stream.
inline void feed(Player& player, MovieInstance& movie, const ByteVector& bytes, size_t chunk,
                 const char* url = nullptr) {
  // The address is set before any data, since the first frame can run while chunks arrive. A
  // failed assertion leaves only this helper; the calling test goes on.
  if (url != nullptr) {
    ASSERT_TRUE(movie.url().setText(url));
  }
  HostStream stream{&movie, 0, false, 0};
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    // The last chunk takes what remains: 150 bytes in chunks of 64 go as 64, 64 and 22. A chunk of
    // 0 would loop forever.
    const size_t size = at + chunk <= bytes.size() ? chunk : bytes.size() - at;
    onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(size));
  }
  onStreamDone(&player, stream);
}

inline int32_t levelCount(const Player& player) {
  int32_t count = 0;
  // The root counts too, so a player with levels 1 and 2 gives 3.
  for (MovieInstance* movie = player.rootMovie(); movie != nullptr; movie = movie->nextLevel()) ++count;
  return count;
}
