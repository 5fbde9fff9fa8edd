// libFuzzer target: arbitrary bytes run as one action of the interpreter.
#include <cstddef>
#include <cstdint>
#include <cstring>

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
  int32_t framesLoaded(const ActionRecord& record) override {
    (void)record;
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

}  // namespace

// The first byte picks the movie version (4 to 9), the rest is the code,
// copied into a buffer of exactly its size so that any read past it is seen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int version = 4 + data[0] % 6;
  Player* player = Player::create(version);
  if (player == nullptr) return 0;
  InterpreterState* state = InterpreterState::create(*player);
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
      record->setTargetObject(player->newScriptObject(4));
      record->setVersion(version);
      if (state->queue(StageQueue::kNormal).append(record)) ActionInterpreter::run(*state, NestedRun::kRefused);
      // What the code queued runs as the next tick would run it.
      player->runUrlRequests(false);
    }
    delete state;
    freeMemory(code);
  }
  delete player;
  return 0;
}
