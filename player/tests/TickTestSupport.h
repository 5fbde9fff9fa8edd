// TickTestSupport: a clock the test moves by hand, a player whose frame
// timer, redraws, host commands and sound output a test watches, and tick
// services that log their passes, for the tests of the tick and the frame
// clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/TickServices.h"
#include "player/tests/PlayerCoreFixture.h"
#include "winplatform/os/Clock.h"

namespace ticktest {

// Milliseconds that move only when the test says so; installed for the
// life of the object.
class ManualClock final : public ClockSource {
 public:
  explicit ManualClock(int64_t startMs = 5'000'000) : m_ms(startMs) { setClockSource(this); }
  ~ManualClock() override { setClockSource(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  uint64_t monotonicNanoseconds() override { return static_cast<uint64_t>(m_ms) * 1'000'000u; }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }
  int64_t nowMs() const { return m_ms & 0x7FFFFFFF; }
  void advance(int64_t ms) { m_ms += ms; }

 private:
  int64_t m_ms;
};

// A player whose platform part a test watches.
class TickHost final : public Player {
 public:
  explicit TickHost(HostContext& host) : Player(host) {}
  bool startTimer(int32_t period, int32_t idle) override {
    timerStarts.push_back({period, idle});
    return timerAnswer;
  }
  void stopTimer() override { ++timerStops; }
  void requestRedraw() override { ++redraws; }
  void updateNow() override { ++paints; }
  void runHostCommand(const char* command, const char* argument) override {
    commands.push_back(std::string(command != nullptr ? command : "(null)") + (argument != nullptr ? argument : ""));
    if (onCommand) onCommand();
  }
  bool hasSoundOutput() override { return soundOutput; }
  int32_t securityQuestion(int32_t question, const char* url, int32_t flag) override {
    if (question == 0 && url == nullptr && flag == 0) ++securityFollowUps;
    return 0;
  }
  int askStopScript() override {
    const int answer = questions < static_cast<int32_t>(answers.size()) ? answers[questions] : 1;
    ++questions;
    return answer;
  }

  struct TimerStart {
    int32_t period;
    int32_t idle;
  };
  std::vector<TimerStart> timerStarts;
  bool timerAnswer = true;
  int32_t timerStops = 0;
  int32_t redraws = 0;
  int32_t paints = 0;
  std::vector<std::string> commands;
  std::function<void()> onCommand;
  bool soundOutput = false;
  int32_t securityFollowUps = 0;
  std::vector<int> answers;
  int32_t questions = 0;
};

// Tick services that log each pass by name and run a test's hook on it.
class LoggedServices final : public TickServices {
 public:
  bool pollMediaAndNetwork(Player&) override {
    note("media");
    return mediaWantsRedraw;
  }
  void pollLocalChannelsAndTransfers(Player&) override { note("channels"); }
  void serviceTimersBetweenFrames(Player&) override { note("timers-between"); }
  void serviceTimersOnFrame(Player&) override { note("timers-frame"); }
  void serviceSharedDataAndRemoteCalls(Player&) override { note("shared"); }
  void startPendingPolicyLoads(Player&) override { note("policy"); }
  void endPendingPrintJob(Player&) override { note("print"); }
  // The passes since the last call, space separated.
  std::string take() {
    std::string out;
    for (const std::string& pass : m_log) out += (out.empty() ? "" : " ") + pass;
    m_log.clear();
    return out;
  }

  bool mediaWantsRedraw = false;
  // Runs after the named pass is logged.
  std::function<void(const std::string&)> hook;

 private:
  void note(const std::string& pass) {
    m_log.push_back(pass);
    if (hook) hook(pass);
  }
  std::vector<std::string> m_log;
};

inline TickHost* makeTickHost(int version) { return Player::createHosted<TickHost>(HostContext::process(), version); }

// A movie of frameCount empty frames at the 8.8 rate.
inline ByteVector emptyFrames(int version, int32_t frameCount, uint16_t rate = 0x0C00) {
  MovieBuilder builder(version, {0, 11000, 0, 8000}, rate);
  for (int32_t i = 0; i < frameCount; ++i) builder.showFrame();
  return builder.build(MovieCompression::kPlain);
}

// The root plays the movie: fed whole, so it starts (and its clock with it).
inline void playRoot(Player& player, const ByteVector& bytes) {
  feed(player, *player.rootMovie(), bytes, bytes.size());
  ASSERT_TRUE(player.started());
}

}  // namespace ticktest
