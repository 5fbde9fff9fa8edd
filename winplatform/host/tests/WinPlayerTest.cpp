// The window host player's platform answers: the system name by reported
// version, language codes from the locale, the platform capabilities, the
// custom items in a menu and the call of a chosen item's handler.
#include "winplatform/host/WinPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/ContextMenuState.h"
#include "player/CustomMenuItem.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/memory/Revision.h"
#include "tests/support/CodePageScope.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/Window.h"

namespace {

class TestWinPlayer final : public WinPlayer {
 public:
  explicit TestWinPlayer(HostContext& host) : WinPlayer(host) {}
  bool startTimer(int32_t, int32_t) override { return true; }
  void stopTimer() override {}
};

TestWinPlayer* makeWinPlayer() { return Player::createHosted<TestWinPlayer>(HostContext::process(), 8); }

// Sets (or, with null, unsets) environment variables for the scope and
// puts back what was there.
class EnvironmentScope {
 public:
  EnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      m_saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
      value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
  }
  ~EnvironmentScope() {
    for (const Saved& saved : m_saved) {
      saved.wasSet ? setenv(saved.name, saved.value.c_str(), 1) : unsetenv(saved.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

// ---- The system name ----

// Each reported version gives its name; NT 5.2 and 6 give the default
// (the later revision names 6 itself); an unreadable setting reports NT
// 5.1.
TEST(WinPlayerIdentity, TheSystemNameFollowsTheReportedVersion) {
  const struct {
    const char* setting;
    const char* name;
  } rows[] = {
      {nullptr, PlatformTexts::kSystemNt51},
      {"nt:5.1", PlatformTexts::kSystemNt51},
      {"nt:5.0", PlatformTexts::kSystemNt50},
      {"nt:4.0", PlatformTexts::kSystemNt4},
      {"nt:5.2", PlatformTexts::kSystemDefault},
      {"nt:6.0", isLaterRevision() ? PlatformTexts::kSystemNt6 : PlatformTexts::kSystemDefault},
      {"nt:6.1", isLaterRevision() ? PlatformTexts::kSystemNt6 : PlatformTexts::kSystemDefault},
      {"nt:3.51", PlatformTexts::kSystemDefault},
      {"9x:4.0", PlatformTexts::kSystemNine40},
      {"9x:4.10", PlatformTexts::kSystemNineLater},
      {"9x:4.90", PlatformTexts::kSystemNineLater},
      {"nt:5", PlatformTexts::kSystemNt51},
      {"nt:5.1x", PlatformTexts::kSystemNt51},
      {"xp", PlatformTexts::kSystemNt51},
      {"", PlatformTexts::kSystemNt51},
  };
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting != nullptr ? row.setting : "(unset)");
    EnvironmentScope environment({{PlatformTexts::kSystemVersionVariable, row.setting}});
    EXPECT_STREQ(player->platformName(), row.name);
  }
  delete player;
}

// ---- Languages ----

// Language ids give their codes; Chinese has one code for sublanguages 1, 3
// and 5 and another for the rest; unknown languages the default code.
TEST(WinPlayerIdentity, LanguageIdsGiveTheirCodes) {
  const struct {
    int32_t id;
    const char* code;
  } rows[] = {
      {0x405, "cs"},  {0x406, "da"}, {0x407, "de"}, {0x807, "de"}, {0x409, "en"}, {0x809, "en"}, {0x40A, "es"},
      {0x40B, "fi"},  {0x40C, "fr"}, {0x40E, "hu"}, {0x410, "it"}, {0x411, "ja"}, {0x412, "ko"}, {0x413, "nl"},
      {0x414, "no"},  {0x415, "pl"}, {0x416, "pt"}, {0x419, "ru"}, {0x41D, "sv"}, {0x41F, "tr"},
      {0x404, PlatformTexts::kChineseTraditional},  // sublanguage 1
      {0x804, PlatformTexts::kChineseSimplified},   // 2
      {0xC04, PlatformTexts::kChineseTraditional},  // 3
      {0x1004, PlatformTexts::kChineseSimplified},  // 4
      {0x1404, PlatformTexts::kChineseTraditional}, // 5
      {0x408, PlatformTexts::kLanguageDefault},     // Greek has no code of its own
      {0x3FF, PlatformTexts::kLanguageDefault},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_STREQ(WinPlayer::languageCode(row.id), row.code);
  }
}

// The locale gives the language: below version 7 the user's default
// language (LC_ALL, LANG), from 7 the interface language (LC_ALL,
// LC_MESSAGES, LANG); with no locale set no language is reported. The
// supported interface code keeps nine languages and makes the rest English.
TEST(WinPlayerIdentity, TheLocaleGivesThePlayerLanguage) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    const char* before7;
    const char* from7;
    const char* supported;
  } rows[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de", "de", "de"},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "de", "fr", "fr"},
      {"ja_JP.UTF-8", "fr_FR", "de_DE", "ja", "ja", "ja"},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh-TW", "zh-TW", "zh-TW"},
      {nullptr, nullptr, "zh_HK", "zh-TW", "zh-TW", "zh-TW"},
      {nullptr, nullptr, "zh_CN.GB18030", "zh-CN", "zh-CN", "zh-CN"},
      {nullptr, nullptr, "zh_SG", "zh-CN", "zh-CN", "zh-CN"},
      {nullptr, nullptr, "zh", "zh-CN", "zh-CN", "zh-CN"},
      {nullptr, nullptr, "sv_SE", "sv", "sv", "en"},
      {nullptr, nullptr, "el_GR.UTF-8", "xx", "xx", "en"},
      {nullptr, nullptr, "tlh", "xx", "xx", "en"},
      {nullptr, nullptr, "C", "en", "en", "en"},
      {nullptr, nullptr, "POSIX", "en", "en", "en"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, "it_IT", nullptr, nullptr, "it", "it"},
      {"", "", "", nullptr, nullptr, "en"},
  };
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.all ? row.all : "-") + " " + (row.messages ? row.messages : "-") + " " +
                 (row.lang ? row.lang : "-"));
    EnvironmentScope environment({{"LC_ALL", row.all}, {"LC_MESSAGES", row.messages}, {"LANG", row.lang}});
    EXPECT_STREQ(player->playerLanguage(6), row.before7);
    EXPECT_STREQ(player->playerLanguage(7), row.from7);
    EXPECT_STREQ(player->supportedUiLanguageCode(), row.supported);
  }
  delete player;
}

// The platform's share of the capabilities: the screen, 72 dots per inch,
// the name and language, and double-byte input on double-byte code pages.
TEST(WinPlayerIdentity, CapabilitiesCarryTheScreenNameLanguageAndInput) {
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  EnvironmentScope environment({{PlatformTexts::kSystemVersionVariable, "nt:5.0"},
                                {"LC_ALL", nullptr},
                                {"LC_MESSAGES", "ko_KR.UTF-8"},
                                {"LANG", "en_US.UTF-8"},
                                {"DESKPLAYER_KEYBOARD_CODEPAGE", nullptr}});
  const ScreenInfo screen = screenInfo();
  const struct {
    uint32_t codePage;
    bool doubleByte;
  } rows[] = {{1252, false}, {932, true}, {949, true}, {936, true}, {950, true}, {1251, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.codePage);
    CodePageScope codePage(row.codePage);
    KeyboardCodePageScope keyboard(1252);
    const WinPlayer::PlatformCapabilities capabilities = player->platformCapabilities(8);
    EXPECT_EQ(capabilities.screenWidth, screen.width);
    EXPECT_EQ(capabilities.screenHeight, screen.height);
    EXPECT_EQ(capabilities.screenDpi, 72);
    EXPECT_STREQ(capabilities.platformName, PlatformTexts::kSystemNt50);
    EXPECT_STREQ(capabilities.language, "ko");
    EXPECT_EQ(capabilities.doubleByteInput, row.doubleByte);
  }
  EXPECT_STREQ(player->platformCapabilities(6).language, "en");
  delete player;
}

// The bindings of functions that only some systems have always succeed
// here, and say so again on a second call.
TEST(WinPlayerBindings, TheWindowSystemHasEveryBoundFunction) {
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->bindDialogFunctions());
  EXPECT_TRUE(player->bindDialogFunctions());
  EXPECT_TRUE(player->bindWideTextSetter());
  delete player;
}

// ---- Custom items ----

// The window system's menus are there to test against (a build whose menu
// layer answers nothing skips these tests).
bool menusWork() {
  Menu* menu = createPopupMenu();
  if (menu == nullptr) return false;
  const bool inserted = insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuString, 5, "x");
  const bool counted = menuItemCount(menu) == 1;
  destroyMenu(menu);
  return inserted && counted;
}

// The items of a menu as "id:label" (flags g grey, "-" separators).
std::string describe(Menu* menu) {
  std::string out;
  for (int32_t position = 0; position < menuItemCount(menu); ++position) {
    const int32_t id = menuItemId(menu, position);
    std::string label;
    uint32_t flags = 0;
    (void)menuItemLabel(menu, position, MenuPlace::kByPosition, &label);
    (void)menuItemFlags(menu, position, MenuPlace::kByPosition, &flags);
    std::string item = id == 0 ? "-" : std::to_string(id) + ":" + label + ((flags & kMenuGrayed) != 0 ? "(g)" : "");
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

// Visible items go at the top in list order with ids from 20059 (the
// invisible ones take no id), greyed when disabled, a separator before an
// item that asks for one unless it comes first, and one after the last.
TEST(WinPlayerMenus, CustomItemsGoAtTheTopWithIdsInListOrder) {
  if (!menusWork()) GTEST_SKIP() << "the window system's menus answer nothing in this build";
  const struct {
    const char* caption;
    bool visible;
    bool enabled;
    bool separatorBefore;
  } items[] = {
      {"One", true, true, true},
      {"Hidden", false, true, false},
      {"Two", true, false, false},
      {"Three", true, true, true},
  };
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  for (const auto& item : items) {
    Player::CustomMenuItemOptions options;
    options.visible = item.visible;
    options.enabled = item.enabled;
    options.separatorBefore = item.separatorBefore;
    ASSERT_EQ(player->addCustomMenuItem(item.caption, ScriptValue::undefined(), nullptr, nullptr, options),
              Player::AddMenuItemResult::kAdded);
  }
  Menu* menu = createPopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuString, 20034, "Show All"));
  player->insertCustomMenuItems(menu);
  EXPECT_EQ(describe(menu), "20059:One 20060:Two(g) - 20061:Three - 20034:Show All");
  EXPECT_STREQ(player->customMenuItems()->insertedText, "One");
  destroyMenu(menu);
  // With no items the menu stays as it was.
  player->freeCustomMenuItems();
  menu = createPopupMenu();
  ASSERT_TRUE(insertMenuItem(menu, -1, MenuPlace::kByPosition, kMenuString, 20034, "Show All"));
  player->insertCustomMenuItems(menu);
  EXPECT_EQ(describe(menu), "20034:Show All");
  destroyMenu(menu);
  delete player;
}

// The custom ids end at 20088: items past the thirtieth stay out.
TEST(WinPlayerMenus, ItemsPastTheLastCustomIdStayOut) {
  if (!menusWork()) GTEST_SKIP() << "the window system's menus answer nothing in this build";
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  for (int32_t index = 0; index < 32; ++index) {
    const std::string caption = "Item " + std::to_string(index);
    ASSERT_EQ(player->addCustomMenuItem(caption.c_str(), ScriptValue::undefined(), nullptr, nullptr, {}),
              Player::AddMenuItemResult::kAdded);
  }
  Menu* menu = createPopupMenu();
  ASSERT_NE(menu, nullptr);
  player->insertCustomMenuItems(menu);
  ASSERT_EQ(menuItemCount(menu), 31);
  EXPECT_EQ(menuItemId(menu, 0), ContextMenuCommand::kFirstCustom);
  EXPECT_EQ(menuItemId(menu, 29), ContextMenuCommand::kLastCustom);
  EXPECT_EQ(menuItemId(menu, 30), 0);
  destroyMenu(menu);
  delete player;
}

// A caption equals a built-in menu's item caption when it matches the
// label as shown, mnemonic marks dropped, in a submenu too.
TEST(WinPlayerMenus, BuiltInCaptionsAreFoundWithoutTheirMarks) {
  if (!menusWork()) GTEST_SKIP() << "the window system's menus answer nothing in this build";
  constexpr int32_t kFirst = 9901;
  constexpr int32_t kSecond = 9902;
  registerMenuResource(kFirst, MenuTemplate{{menuPopup("Top", {menuCommand("Zoom &In", 1), menuCommand("Fish && &Chips", 2)})}});
  registerMenuResource(kSecond, MenuTemplate{{menuPopup("Top", {menuPopup("&Quality", {menuCommand("&High", 3)})})}});
  const int32_t ids[] = {kFirst, kSecond};
  const struct {
    const char* caption;
    bool found;
  } rows[] = {{"Zoom In", true}, {"Fish & Chips", true}, {"High", true}, {"Quality", true},
              {"Zoom &In", false}, {"zoom in", false}, {"Zoom", false}, {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caption);
    EXPECT_EQ(WinPlayer::menuHasCaption(ids, 2, row.caption), row.found);
  }
  EXPECT_FALSE(WinPlayer::menuHasCaption(ids, 2, nullptr));
}

// The chosen item (counted among the visible ones) has its handler called
// with its item object and the menu's target; the list goes afterwards.
TEST(WinPlayerMenus, TheChosenItemsHandlerGetsItemAndTarget) {
  TestWinPlayer* player = makeWinPlayer();
  ASSERT_NE(player, nullptr);
  BytecodeAssembler body;
  body.pushString("/:got").pushString("item").op(Op::kGetVariable).pushString("label").op(Op::kGetMember);
  body.pushString(",").op(Op::kStringConcat);
  body.pushString("target").op(Op::kGetVariable).pushString("label").op(Op::kGetMember).op(Op::kStringConcat);
  body.op(Op::kSetVariable).end();
  BytecodeAssembler code;
  code.defineFunction("onItem", {"item", "target"}, body).end();
  MovieBuilder builder(8);
  builder.doAction(toBytes(code));
  builder.showFrame();
  const ByteVector bytes = builder.build();
  feed(*player, *player->rootMovie(), bytes, bytes.size());
  MovieInstance* root = player->rootMovie();
  PropertySlot* slot = root->scriptObject()->findPropertyByCString("onItem");
  ASSERT_NE(slot, nullptr);
  const ScriptValue handler = slot->value();
  auto labelled = [&](const char* text) {
    ScriptObject* object = player->newScriptObject(4);
    ScriptValue label;
    label.setText(player->atoms(), text, 8);
    EXPECT_TRUE(object != nullptr && object->putByCString("label", label, 0));
    return object;
  };
  ScriptObject* target = labelled("stage");
  Player::CustomMenuItemOptions hidden;
  hidden.visible = false;
  ASSERT_EQ(player->addCustomMenuItem("Hidden", handler, labelled("hidden"), target, hidden),
            Player::AddMenuItemResult::kAdded);
  ASSERT_EQ(player->addCustomMenuItem("First", handler, labelled("first"), target, {}),
            Player::AddMenuItemResult::kAdded);
  ASSERT_EQ(player->addCustomMenuItem("Second", handler, labelled("second"), target, {}),
            Player::AddMenuItemResult::kAdded);
  player->runCustomMenuItem(1);
  EXPECT_EQ(member(*player, root->scriptObject(), "got"), "second,stage");
  EXPECT_EQ(player->customMenuItems(), nullptr);
  // An index past the visible items calls nothing and still frees the list.
  ASSERT_EQ(player->addCustomMenuItem("Only", handler, labelled("only"), target, {}),
            Player::AddMenuItemResult::kAdded);
  player->runCustomMenuItem(1);
  EXPECT_EQ(member(*player, root->scriptObject(), "got"), "second,stage");
  EXPECT_EQ(player->customMenuItems(), nullptr);
  delete player;
}

}  // namespace
