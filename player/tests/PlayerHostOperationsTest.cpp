// Tests of the host operations a platform subclass overrides: the key
// entry points and the settings questions reach the subclass through the
// player, with the records and answers intact, and a player without a
// window refuses the settings questions.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/host/HostContext.h"
#include "player/Player.h"
#include "text/KeyEvent.h"

namespace {

enum class KeySlot : uint8_t { kUp, kDown };

// A platform's part that keeps what reached its key and settings slots.
class KeyboardHost final : public Player {
 public:
  explicit KeyboardHost(HostContext& host) : Player(host) {}
  void keyUp(const KeyEvent& event) override { keys.push_back({KeySlot::kUp, event}); }
  void keyDown(const KeyEvent& event) override { keys.push_back({KeySlot::kDown, event}); }
  int32_t showSettingsDialog(const char* text) override {
    settings.push_back({0, text});
    return kDialogAnswer;
  }
  int32_t showSettingsPanel(int32_t panel, const char* text) override {
    settings.push_back({panel, text});
    return kPanelAnswer;
  }

  static constexpr int32_t kDialogAnswer = 2;
  static constexpr int32_t kPanelAnswer = 1;
  struct ReceivedKey {
    KeySlot slot;
    KeyEvent event;
  };
  struct SettingsCall {
    int32_t panel;  //!< 0 for the default dialog
    std::string text;
  };
  std::vector<ReceivedKey> keys;
  std::vector<SettingsCall> settings;
};

struct KeyCase {
  const char* what;
  int32_t code;
  uint32_t flags;
  KeyMotion motion;
  // The record's bytes as the subclass must see them.
  uint8_t special, shift, control, numpad, keyState, down;
};

// Each row sets a different byte alone or with others, so that a flag
// landing in its neighbour's byte shows.
const KeyCase kKeyCases[] = {
    {"a plain character", 'a', 0, KeyMotion::kPress, 0, 0, 0, 0, 0, 1},
    {"enter with shift, held", 13, KeyFlag::kSpecial | KeyFlag::kShift | KeyFlag::kKeyState, KeyMotion::kPress,
     1, 1, 0, 0, 1, 1},
    {"a keypad digit with control, released", '5', KeyFlag::kControl | KeyFlag::kNumpad, KeyMotion::kRelease,
     0, 0, 1, 1, 0, 0},
    {"left arrow with every modifier, released", 1,
     KeyFlag::kSpecial | KeyFlag::kShift | KeyFlag::kControl | KeyFlag::kNumpad | KeyFlag::kKeyState,
     KeyMotion::kRelease, 1, 1, 1, 1, 1, 0},
    {"keypad character 1: a small code alone makes no special key", 1, KeyFlag::kNumpad, KeyMotion::kPress,
     0, 0, 0, 1, 0, 1},
};

TEST(PlayerHostOperations, KeyEventsReachTheSubclassSlotsWithEveryByteAsMade) {
  KeyboardHost* host = Player::createHosted<KeyboardHost>(HostContext::process(), 8);
  ASSERT_NE(host, nullptr);
  Player& player = *host;

  for (const KeyCase& row : kKeyCases) {
    const KeyEvent event(row.code, row.flags, row.motion);
    row.motion == KeyMotion::kPress ? player.keyDown(event) : player.keyUp(event);
  }

  ASSERT_EQ(host->keys.size(), std::size(kKeyCases));
  for (size_t i = 0; i < std::size(kKeyCases); ++i) {
    const KeyCase& row = kKeyCases[i];
    SCOPED_TRACE(row.what);
    const KeyboardHost::ReceivedKey& received = host->keys[i];
    EXPECT_EQ(received.slot, row.motion == KeyMotion::kPress ? KeySlot::kDown : KeySlot::kUp);
    const KeyEvent& event = received.event;
    EXPECT_EQ(event.code, row.code);
    EXPECT_EQ(event.special, row.special);
    EXPECT_EQ(event.shift, row.shift);
    EXPECT_EQ(event.control, row.control);
    EXPECT_EQ(event.numpad, row.numpad);
    EXPECT_EQ(event.keyState, row.keyState);
    EXPECT_EQ(event.down, row.down);
    // The host leaves these to the player: the virtual key is worked out
    // on first need, the context is the focused field's.
    EXPECT_EQ(event.cachedVirtualKey, -1);
    EXPECT_EQ(event.context, nullptr);
  }
  delete host;
}

TEST(PlayerHostOperations, TheRecordOfNoKeyIsAPressOfCodeZeroAsThePlayersLastKeyStarts) {
  const KeyEvent none;
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.cachedVirtualKey, -1);
  EXPECT_TRUE(none.isPress());
  EXPECT_FALSE(none.isSpecial());
  EXPECT_EQ(none.shift + none.control + none.numpad + none.keyState, 0);
  EXPECT_EQ(none.context, nullptr);
}

TEST(PlayerHostOperations, SettingsQuestionsReachTheSubclassAndItsAnswersComeBack) {
  KeyboardHost* host = Player::createHosted<KeyboardHost>(HostContext::process(), 8);
  ASSERT_NE(host, nullptr);
  Player& player = *host;

  EXPECT_EQ(player.showSettingsDialog(""), KeyboardHost::kDialogAnswer);
  EXPECT_EQ(player.showSettingsPanel(3, "storage"), KeyboardHost::kPanelAnswer);

  ASSERT_EQ(host->settings.size(), 2u);
  EXPECT_EQ(host->settings[0].panel, 0);
  EXPECT_EQ(host->settings[0].text, "");
  EXPECT_EQ(host->settings[1].panel, 3);
  EXPECT_EQ(host->settings[1].text, "storage");
  delete host;
}

TEST(PlayerHostOperations, APlayerWithoutAWindowAnswersNoToTheSettingsQuestions) {
  Player* player = Player::create(HostContext::process(), 8);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->showSettingsDialog(""), 0);
  EXPECT_EQ(player->showSettingsPanel(1, "privacy"), 0);
  delete player;
}

}  // namespace
