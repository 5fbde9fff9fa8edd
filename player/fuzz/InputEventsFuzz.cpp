// libFuzzer target for input: an arbitrary movie played on a headless
// player, driven by arbitrary pointer, wheel, key and focus events between
// frames, so hit tests, button tracking, dragging, the cursor, focus and
// tab order see fuzzed display lists and fuzzed event streams.
//
// The first byte gives the number of events (at most kMaxEvents); each
// event takes kEventBytes: its kind, x and y as signed 16-bit values
// (scaled far off the stage when the kind's top bit is set) and one
// argument byte. The bytes after the events are the movie.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/IntPoint.h"
#include "movie/display/DisplayList.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "text/KeyEvent.h"

namespace {

constexpr int32_t kMaxEvents = 48;
constexpr int32_t kEventBytes = 6;
constexpr int32_t kStageWidth = 96;
constexpr int32_t kStageHeight = 72;
// Milliseconds a fuzzed movie's script may run before it is stopped.
constexpr int32_t kMostFuzzTimelines = 1024;
constexpr int32_t kFuzzScriptTimeLimitMs = 20;
// A far point: window coordinates this many times the 16-bit value.
constexpr int32_t kFarScale = 65536;
// The loader makes its data buffer as long as the header announces before
// any tag arrives. Announced lengths above this are cut to it: the
// poisoning allocator clears a buffer of hundreds of megabytes when it is
// made and again when it is freed, and past the input's bytes the loader
// only waits for data, however far the announced end lies.
constexpr uint32_t kMaxAnnouncedLength = 1u << 21;

// A player without a window: the buffer is always drawn and counts as shown.
class HeadlessPlayer final : public Player {
 public:
  explicit HeadlessPlayer(HostContext& host) : Player(host) {}
  IntRect clientRect() override { return IntRect{0, kStageWidth, 0, kStageHeight}; }
  IntRect bufferRect() override { return IntRect{0, kStageWidth, 0, kStageHeight}; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }
};

int32_t readS16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

void runEvent(HeadlessPlayer& player, const uint8_t* event) {
  const uint8_t kind = event[0];
  const int32_t scale = (kind & 0x80) != 0 ? kFarScale : 1;
  const int32_t x = static_cast<int32_t>(static_cast<int64_t>(readS16(event + 1)) * scale);
  const int32_t y = static_cast<int32_t>(static_cast<int64_t>(readS16(event + 3)) * scale);
  const uint8_t argument = event[5];
  uint32_t keyFlags = 0;
  if ((kind & 0x40) != 0) keyFlags |= KeyFlag::kSpecial;
  if ((kind & 0x20) != 0) keyFlags |= KeyFlag::kShift;
  if ((argument & 0x80) != 0 && (kind & 0x40) == 0) keyFlags |= KeyFlag::kNumpad;
  switch ((kind & 0x1F) % 11) {
    case 0: player.mouseMove(x, y, (argument & 1) != 0); break;
    case 1: player.mouseDown(x, y); break;
    case 2: player.mouseUp(x, y); break;
    case 3: (void)player.mouseWheel(static_cast<int8_t>(argument), x, y); break;
    case 4: player.keyDown(KeyEvent(argument, keyFlags, KeyMotion::kPress)); break;
    case 5: player.keyUp(KeyEvent(argument, keyFlags, KeyMotion::kRelease)); break;
    case 6: {
      int32_t out = 0;
      (void)player.keyPress(KeyEvent(argument, keyFlags, KeyMotion::kPress), (argument & 1) != 0 ? &out : nullptr);
      break;
    }
    case 7:
      (void)player.playFrame();
      (void)player.prepareDisplayBuffer(Player::BufferRedraw::kYes);
      break;
    case 8: player.mouseCaptureLost((argument & 1) != 0); break;
    case 9: player.windowFocusChanged((argument & 1) != 0); break;
    default:
      player.moveFocusInDirection(argument & 3);
      player.tabNavigate((argument & 4) != 0, nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int32_t events = data[0] % (kMaxEvents + 1);
  if (static_cast<size_t>(1 + events * kEventBytes) > size) events = static_cast<int32_t>((size - 1) / kEventBytes);
  const uint8_t* eventBytes = data + 1;
  const uint8_t* movieStart = eventBytes + events * kEventBytes;
  // A copy of exactly the movie's size, so that a read past it is seen.
  std::vector<uint8_t> movie(movieStart, data + size);
  const int32_t movieLength = static_cast<int32_t>(movie.size());
  // Only a movie's header announces a length; other data (an image loaded
  // as the root) is left as it came.
  const bool movieHeader =
      movie.size() >= 8 && (movie[0] == 'P' || movie[0] == 'Z') && movie[1] == 'M' && movie[2] == 'V';
  if (movieHeader) {
    const uint32_t announced = static_cast<uint32_t>(movie[4]) | static_cast<uint32_t>(movie[5]) << 8 |
                               static_cast<uint32_t>(movie[6]) << 16 | static_cast<uint32_t>(movie[7]) << 24;
    if (announced > kMaxAnnouncedLength && announced < 0x80000000u) {
      for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(kMaxAnnouncedLength >> (8 * i));
    }
  }

  HeadlessPlayer* player = Player::createHosted<HeadlessPlayer>(HostContext::process(), 8);
  if (player == nullptr) std::abort();
  player->stage()->runState().setTimeLimit(kFuzzScriptTimeLimitMs);
  // A sprite that places itself at two depths doubles up to the timeline
  // bound, and every timeline runs its frames at each tick: a few hundred
  // bytes make minutes of work under the sanitizers. A lower bound plays
  // the same paths.
  if (player->stage()->hasDisplayList()) player->stage()->displayList().setMostSpriteTimelines(kMostFuzzTimelines);
  player->setQuality(data[0] & 1 ? 2 : 0);
  HostStream stream{player->rootMovie(), 0, false, 0};
  if (movieLength > 0) onHostStreamData(stream, movie.data(), movieLength);
  onStreamDone(player, stream);
  (void)player->prepareDisplayBuffer(Player::BufferRedraw::kYes);
  for (int32_t i = 0; i < events && !player->aborted(); ++i) runEvent(*player, eventBytes + i * kEventBytes);
  (void)player->prepareDisplayBuffer(Player::BufferRedraw::kYes);
  delete player;
  return 0;
}
