// libFuzzer target: arbitrary bytes run as one action of the interpreter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "movie/host/HostContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"

namespace {

// A clock that jumps past the limit at every reading and a host that stops
// the script when asked: every input ends at its first time check.
class FuzzHost final : public InterpreterHost {
 public:
  uint32_t tickCount() override { return m_now += 1000; }
  int askStopScript() override { return 1; }
  int32_t framesLoaded(const MovieInstance* target) override {
    (void)target;
    return 3;
  }

 private:
  uint32_t m_now = 0;
};

// The instruction count the run starts from: the first time check comes
// after 4,096 instructions instead of 65,536. Loops that grow texts or
// tables cost more with every round, and a whole period of them makes one
// input take seconds under the sanitizers without reaching new code.
constexpr uint16_t kFirstCheckCountdown = 0x10000 - 4096;

// A root movie for code that runs on a timeline: four frames, the label
// "a" on the second (whose action stops the root), and a clip "c" whose
// two frames carry the label "m" on the second.
std::vector<uint8_t> smallMovie(int version) {
  std::vector<uint8_t> movie = {'P', 'M', 'V', static_cast<uint8_t>(version), 0, 0, 0, 0,
                                0x00,        // the frame rectangle: no bits
                                0x00, 0x0C,  // 12 frames a second
                                4, 0};
  const std::vector<uint8_t> tags = {
      0xCE, 0x09, 1, 0, 2, 0,                 // sprite 1, two frames:
      0x40, 0x00, 0xC2, 0x0A, 'm', 0,         //   a frame, the label "m",
      0x40, 0x00, 0x00, 0x00,                 //   a frame, the end
      0x87, 0x06, 0x22, 1, 0, 1, 0, 'c', 0,   // place sprite 1 at depth 1 as "c"
      0x40, 0x00,                             // frame 0
      0xC2, 0x0A, 'a', 0, 0x02, 0x03, 0x07, 0x00, 0x40, 0x00,  // frame 1: "a", stop
      0x40, 0x00, 0x40, 0x00, 0x00, 0x00,     // frames 2 and 3, the end
  };
  movie.insert(movie.end(), tags.begin(), tags.end());
  const size_t length = movie.size();
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return movie;
}

}  // namespace

// The first byte picks the movie version (4 to 9, by its value modulo 6)
// and the target (by its value divided by 6: even, a plain object; odd, the
// root of a small movie with a clip and labels); the rest is the code,
// copied into a buffer of exactly its size so that any read past it is seen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int version = 4 + data[0] % 6;
  const bool onTimeline = (data[0] / 6) % 2 == 1;
  Player* player =
      Player::create(HostContext::process(), version, onTimeline ? PlayerStage::kOwn : PlayerStage::kCallerMade);
  if (player == nullptr) return 0;
  MovieInstance* root = onTimeline ? player->rootMovie() : nullptr;
  if (root != nullptr) {
    const std::vector<uint8_t> movie = smallMovie(version);
    HostStream stream{root, 0, false, 0};
    onHostStreamData(stream, movie.data(), static_cast<int32_t>(movie.size()));
    if (root->scriptObject() == nullptr) root = nullptr;
  }
  // A player with a stage has its own interpreter state.
  InterpreterState* made = player->interpreterState() == nullptr ? InterpreterState::create(*player) : nullptr;
  InterpreterState* state = made != nullptr ? made : player->interpreterState();
  if (state != nullptr) {
    FuzzHost host;
    state->setHost(&host);
    player->setTimeLimit(0);
    state->instructionCounter = kFirstCheckCountdown;
    const size_t codeSize = size - 1;
    auto* code = static_cast<uint8_t*>(allocMemory(codeSize == 0 ? 1 : codeSize));
    if (code != nullptr) {
      std::memcpy(code, data + 1, codeSize);
      auto* record = new (player->collector()) ActionRecord();
      record->setCode(code, static_cast<int32_t>(codeSize), -1);
      if (root != nullptr) {
        record->setTarget(root);
        record->setTargetObject(root->scriptObject());
      } else {
        record->setTargetObject(player->newScriptObject(4));
      }
      record->setVersion(version);
      if (state->queue(StageQueue::kNormal).append(record)) ActionInterpreter::run(*state, NestedRun::kRefused);
      // What the code queued runs as the next tick would run it.
      player->runUrlRequests(false);
    }
    state->setHost(nullptr);
    delete made;
    freeMemory(code);
  }
  delete player;
  return 0;
}
