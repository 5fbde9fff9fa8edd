// The right button's context menu through the headless backend with the
// menus answered by script: the stage menu with the items the player's
// table leaves out removed, the text-field and link menus, the movie's own
// items, each command's effect on the player, and the states the menus
// take as they open.
#include <cstring>

#include "apps/deskplayer/DeskPlayerResources.h"
#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "movie/display/StageView.h"
#include "movie/render/ViewTransform.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/Timeline.h"
#include "player/CustomMenuItem.h"
#include "runtime/memory/Memory.h"
#include "tests/support/BytecodeAssembler.h"
#include "winplatform/os/Dialog.h"

using namespace deskplayertest;

namespace {

namespace Command = ContextMenuCommand;

constexpr int32_t kSeparator = 0;
constexpr int32_t kSubmenu = kSubmenuItemId;
// A point on the stage away from every field.
constexpr int32_t kStageX = 300;
constexpr int32_t kStageY = 150;

bool greyed(const MenuItemSnapshot* item) { return item != nullptr && (item->flags & kMenuGrayed) != 0; }
bool checked(const MenuItemSnapshot* item) { return item != nullptr && (item->flags & kMenuChecked) != 0; }

class DeskPlayerContextMenu : public DeskPlayerHarness {
 protected:
  // Right-clicks the point and answers the menu with the command; the
  // items shown.
  const std::vector<MenuItemSnapshot>& chooseAt(int32_t x, int32_t y, int32_t command) {
    answers.popupCommand = command;
    const size_t before = answers.menus.size();
    rightClickAt(x, y);
    EXPECT_EQ(answers.menus.size(), before + 1);
    if (answers.menus.size() == before) answers.menus.emplace_back();
    return answers.menus.back();
  }
  const std::vector<MenuItemSnapshot>& showAt(int32_t x, int32_t y) { return chooseAt(x, y, 0); }
};

// A movie of one frame has nothing to play: the playback and step items
// go, and the separators between the groups that are left stay single.
TEST_F(DeskPlayerContextMenu, TheStageMenuLeavesOutWhatTheTableLeavesOut) {
  play(squareMovieBytes(SquareMovie{}));
  const std::vector<MenuItemSnapshot>& items = showAt(kStageX, kStageY);
  EXPECT_EQ(itemIds(items), (std::vector<int32_t>{Command::kZoomIn, Command::kZoomInAtClick, Command::kZoomOut,
                                                  kSeparator, Command::kShowAll, kSubmenu, Command::kActualSize,
                                                  kSeparator, Command::kPrint, kSeparator, Command::kSettings,
                                                  kSeparator, Command::kAbout}));
  EXPECT_EQ(answers.menuOwners.back(), window);
  // Nothing is zoomed: zoom out is grey, the whole frame shows.
  EXPECT_TRUE(greyed(findItem(items, Command::kZoomOut)));
  EXPECT_FALSE(greyed(findItem(items, Command::kZoomIn)));
  EXPECT_TRUE(checked(findItem(items, Command::kShowAll)));
  EXPECT_TRUE(greyed(findItem(items, Command::kSettings)));
  // The quality submenu carries the high quality's check.
  const MenuItemSnapshot& quality = items[5];
  EXPECT_EQ(itemIds(quality.children),
            (std::vector<int32_t>{Command::kQualityHigh, Command::kQualityMedium, Command::kQualityLow}));
  EXPECT_TRUE(checked(findItem(items, Command::kQualityHigh)));
  EXPECT_FALSE(checked(findItem(items, Command::kQualityMedium)));
  EXPECT_FALSE(checked(findItem(items, Command::kQualityLow)));
  // The menu keeps the click in client coordinates.
  EXPECT_EQ(app->m_menuPoint.x, kStageX);
  EXPECT_EQ(app->m_menuPoint.y, kStageY);
}

TEST_F(DeskPlayerContextMenu, AnAnimatedMovieShowsEveryItemWithItsPlaybackState) {
  play(emptyMovieBytes(8, 40));
  std::vector<MenuItemSnapshot> items = showAt(kStageX, kStageY);
  EXPECT_EQ(itemIds(items),
            (std::vector<int32_t>{Command::kZoomIn, Command::kZoomInAtClick, Command::kZoomOut, kSeparator,
                                  Command::kShowAll, kSubmenu, Command::kActualSize, kSeparator, Command::kPlay,
                                  Command::kLoop, kSeparator, Command::kRewind, Command::kForward, Command::kBack,
                                  kSeparator, Command::kPrint, kSeparator, Command::kSettings, kSeparator,
                                  Command::kAbout}));
  EXPECT_TRUE(checked(findItem(items, Command::kPlay)));
  EXPECT_EQ(checked(findItem(items, Command::kLoop)), app->rootMovie()->hasFlag(TimelineFlag::kLoop));
  // At the first frame there is nothing to go back to.
  EXPECT_TRUE(greyed(findItem(items, Command::kRewind)));
  EXPECT_TRUE(greyed(findItem(items, Command::kBack)));
  EXPECT_FALSE(greyed(findItem(items, Command::kForward)));
  advance(300);
  items = showAt(kStageX, kStageY);
  EXPECT_FALSE(greyed(findItem(items, Command::kRewind)));
  EXPECT_FALSE(greyed(findItem(items, Command::kBack)));
}

// A click on a text field shows the field's menu; on a link in one, the
// link's menu. Neither has the stage's items.
TEST_F(DeskPlayerContextMenu, AFieldShowsTheEditMenuAndALinkTheLinkMenu) {
  playFieldMovie();
  fields.selection = true;
  fields.length = 4;
  const int32_t x = kFieldLeft + 20;
  const int32_t y = kFieldTop + 10;
  std::vector<MenuItemSnapshot> items = showAt(x, y);
  EXPECT_EQ(itemIds(items), (std::vector<int32_t>{Command::kCut, Command::kCopy, Command::kPaste, Command::kClear,
                                                  kSeparator, Command::kSelectAll}));
  // The click focused the field; its states come from the field.
  EXPECT_EQ(app->focusedText(), fields.field);
  EXPECT_FALSE(greyed(findItem(items, Command::kCut)));
  fields.editable = false;
  items = showAt(x, y);
  EXPECT_TRUE(greyed(findItem(items, Command::kCut)));
  EXPECT_TRUE(greyed(findItem(items, Command::kPaste)));
  EXPECT_FALSE(greyed(findItem(items, Command::kCopy)));
  // The pointer learns of the link as it moves over it.
  fields.link = true;
  movePointerTo(x + 1, y);
  items = showAt(x + 1, y);
  EXPECT_EQ(itemIds(items), (std::vector<int32_t>{Command::kOpenLink, Command::kCopyLink}));
  // Away from the field the stage's menu shows.
  fields.link = false;
  items = showAt(kStageX, kStageY);
  EXPECT_EQ(items.front().id, Command::kZoomIn);
}

// The field's commands are edit keys for the focused field, and go on to
// the main window's procedure after it.
TEST_F(DeskPlayerContextMenu, TheFieldsCommandsAreEditKeys) {
  playFieldMovie();
  fields.selection = true;
  fields.length = 4;
  const struct {
    int32_t command;
    const char* received;
  } rows[] = {{Command::kCut, "special:9"},    {Command::kCopy, "special:10"},     {Command::kPaste, "special:11"},
              {Command::kClear, "special:7"},  {Command::kSelectAll, "special:12"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    passed.clear();
    (void)chooseAt(kFieldLeft + 20, kFieldTop + 10, row.command);
    EXPECT_EQ(fields.take(), row.received);
    EXPECT_EQ(passedCount(kMsgCommand), 1);
  }
}

TEST_F(DeskPlayerContextMenu, OpeningALinkQueuesItsRequest) {
  playFieldMovie();
  fields.link = true;
  movePointerTo(kFieldLeft + 20, kFieldTop + 10);
  (void)chooseAt(kFieldLeft + 20, kFieldTop + 10, Command::kOpenLink);
  ASSERT_FALSE(app->urlRequests().isEmpty());
  EXPECT_EQ(passedCount(kMsgCommand), 1);
}

// Each stage command, chosen from the menu, changes the player as its item
// says; none goes on to the main window's procedure.
TEST_F(DeskPlayerContextMenu, EachStageCommandDoesWhatItsItemSays) {
  play(emptyMovieBytes(8, 40));
  MovieInstance* root = app->rootMovie();
  const IntRect frame = root->frameRect();
  const int32_t frameWidth = frame.xmax - frame.xmin;

  (void)chooseAt(kStageX, kStageY, Command::kZoomIn);
  EXPECT_EQ(app->viewRect().xmax - app->viewRect().xmin, frameWidth / 2);
  (void)chooseAt(kStageX, kStageY, Command::kZoomOut);
  EXPECT_TRUE(app->viewRect().isEmpty());

  // Zooming in at the click centres the view near the click's point.
  (void)chooseAt(100, 80, Command::kZoomInAtClick);
  ASSERT_FALSE(app->viewRect().isEmpty());
  const IntRect view = app->viewRect();
  EXPECT_LT((view.xmin + view.xmax) / 2, (frame.xmin + frame.xmax) / 2);
  EXPECT_LT((view.ymin + view.ymax) / 2, (frame.ymin + frame.ymax) / 2);
  (void)chooseAt(kStageX, kStageY, Command::kShowAll);
  EXPECT_TRUE(app->viewRect().isEmpty());

  (void)chooseAt(kStageX, kStageY, Command::kActualSize);
  EXPECT_EQ(app->scaleWord() & ScaleWord::kModeMask, ScaleWord::kNoScale);

  for (const int32_t quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    (void)chooseAt(kStageX, kStageY, Command::kQualityLow + quality);
    EXPECT_EQ(app->quality(), quality);
    EXPECT_FALSE(app->autoQuality());
  }

  ASSERT_TRUE(root->hasFlag(TimelineFlag::kPlaying));
  (void)chooseAt(kStageX, kStageY, Command::kPlay);
  EXPECT_FALSE(root->hasFlag(TimelineFlag::kPlaying));
  const int32_t stopped = root->currentFrame();
  advance(500);
  EXPECT_EQ(root->currentFrame(), stopped);
  (void)chooseAt(kStageX, kStageY, Command::kForward);
  EXPECT_EQ(root->currentFrame(), stopped + 1);
  (void)chooseAt(kStageX, kStageY, Command::kForward);
  (void)chooseAt(kStageX, kStageY, Command::kBack);
  EXPECT_EQ(root->currentFrame(), stopped + 1);
  (void)chooseAt(kStageX, kStageY, Command::kRewind);
  EXPECT_EQ(root->currentFrame(), 0);
  (void)chooseAt(kStageX, kStageY, Command::kPlay);
  EXPECT_TRUE(root->hasFlag(TimelineFlag::kPlaying));

  const bool looping = root->hasFlag(TimelineFlag::kLoop);
  (void)chooseAt(kStageX, kStageY, Command::kLoop);
  EXPECT_NE(root->hasFlag(TimelineFlag::kLoop), looping);
  (void)chooseAt(kStageX, kStageY, Command::kLoop);
  EXPECT_EQ(root->hasFlag(TimelineFlag::kLoop), looping);

  EXPECT_EQ(passedCount(kMsgCommand), 0);
}

// The about command opens the shell's about box.
TEST_F(DeskPlayerContextMenu, AboutOpensTheShellsAboutBox) {
  registerDeskPlayerResources();
  play(emptyMovieBytes(8, 2));
  answers.onDialog = [](Window* dialog, int32_t) {
    (void)clickDialogButton(dialog, kIdOk);
    return AutomationAnswer::kAnswered;
  };
  (void)chooseAt(kStageX, kStageY, Command::kAbout);
  EXPECT_EQ(answers.dialogs, std::vector<int32_t>{kAboutDialogResource});
  EXPECT_EQ(passedCount(kMsgCommand), 0);
}

// The commands of the menu's range that do nothing here still end with
// the handler; commands of other menus go on.
TEST_F(DeskPlayerContextMenu, CommandsOutsideTheMenuGoOnToTheMainWindow) {
  play(emptyMovieBytes(8, 40));
  const struct {
    int32_t command;
    int32_t passedOn;
  } rows[] = {{Command::kSettings, 0}, {20026, 0}, {Command::kFirstCustom - 1, 0}, {20002, 1}, {20007, 1},
              {Command::kRewind - 1, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    passed.clear();
    (void)sendMessage(window, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(row.command, 0)), 0);
    EXPECT_EQ(passedCount(kMsgCommand), row.passedOn);
  }
}

// The movie's own items come first, numbered from 20059 in list order and
// followed by a separator; a disabled one is grey; choosing one calls its
// handler, which the movie defined, and frees the list.
TEST_F(DeskPlayerContextMenu, TheMoviesOwnItemsComeFirstAndCallTheirHandlers) {
  MovieBuilder movie(8);
  BytecodeAssembler body;
  body.pushString("chosen").pushString("yes").op(ActionOpcode::kSetVariable);
  BytecodeAssembler code;
  code.defineFunction("onItem", {"item", "target"}, body).end();
  const std::vector<uint8_t> bytes = code.finish();
  movie.doAction(ByteVector(bytes.begin(), bytes.end()));
  movie.showFrame();
  play(movie.build());
  ScriptValue handler;
  ASSERT_TRUE(app->getMemberByCString(app->rootMovie()->scriptObject(), "onItem", &handler));
  Player::CustomMenuItemOptions disabled;
  disabled.enabled = false;
  ASSERT_EQ(app->addCustomMenuItem("First", handler, nullptr, nullptr, disabled), Player::AddMenuItemResult::kAdded);
  ASSERT_EQ(app->addCustomMenuItem("Second", handler, nullptr, nullptr, {}), Player::AddMenuItemResult::kAdded);
  // A caption of the player's own menus is refused.
  EXPECT_EQ(app->addCustomMenuItem("Zoom In", handler, nullptr, nullptr, {}),
            Player::AddMenuItemResult::kCaptionRefused);
  EXPECT_EQ(app->addCustomMenuItem("Copy", handler, nullptr, nullptr, {}), Player::AddMenuItemResult::kCaptionRefused);

  const std::vector<MenuItemSnapshot>& items = chooseAt(kStageX, kStageY, Command::kFirstCustom + 1);
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].id, Command::kFirstCustom);
  EXPECT_EQ(items[0].label, "First");
  EXPECT_TRUE(greyed(&items[0]));
  EXPECT_EQ(items[1].id, Command::kFirstCustom + 1);
  EXPECT_EQ(items[1].label, "Second");
  EXPECT_FALSE(greyed(&items[1]));
  EXPECT_EQ(items[2].id, kSeparator);
  EXPECT_EQ(items[3].id, Command::kZoomIn);
  char* chosen = app->getVariableAsTextByCString(app->rootMovie(), "chosen");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "yes");
  freeMemory(chosen);
  EXPECT_EQ(app->customMenuItems(), nullptr);
  EXPECT_EQ(passedCount(kMsgCommand), 1);
}

// A submenu that opens is brought up to date from the player's words
// before it shows; other menu selections change nothing.
TEST_F(DeskPlayerContextMenu, ASubmenuThatOpensTakesThePlayersStates) {
  play(emptyMovieBytes(8, 40));
  app->setQuality(1);
  Menu* loaded = loadMenuResource(kStageContextMenuId);
  Menu* menu = subMenu(loaded, 0);
  ASSERT_NE(menu, nullptr);
  // Every item starts enabled and unchecked.
  (void)sendMessage(window, kMsgMenuSelect, static_cast<uintptr_t>(makeLongArgument(5, 0)),
                    reinterpret_cast<intptr_t>(menu));
  std::vector<MenuItemSnapshot> items = snapshotMenu(menu);
  EXPECT_FALSE(checked(findItem(items, Command::kQualityMedium)));
  EXPECT_FALSE(greyed(findItem(items, Command::kZoomOut)));
  (void)sendMessage(window, kMsgMenuSelect, static_cast<uintptr_t>(makeLongArgument(5, kMenuSelectPopup)),
                    reinterpret_cast<intptr_t>(menu));
  items = snapshotMenu(menu);
  EXPECT_TRUE(checked(findItem(items, Command::kQualityMedium)));
  EXPECT_FALSE(checked(findItem(items, Command::kQualityHigh)));
  EXPECT_TRUE(greyed(findItem(items, Command::kZoomOut)));
  EXPECT_TRUE(checked(findItem(items, Command::kPlay)));
  EXPECT_TRUE(greyed(findItem(items, Command::kRewind)));
  EXPECT_FALSE(greyed(findItem(items, Command::kForward)));
  EXPECT_TRUE(greyed(findItem(items, Command::kSettings)));
  EXPECT_FALSE(greyed(findItem(items, Command::kPrint)));
  // Going on to the main window after the update.
  EXPECT_EQ(passedCount(kMsgMenuSelect), 2);
  // Without a menu nothing is touched.
  (void)sendMessage(window, kMsgMenuSelect, static_cast<uintptr_t>(makeLongArgument(5, kMenuSelectPopup)), 0);
  destroyMenu(loaded);
}

// Choosing a quality from the submenu opens it first, through the menu
// select the owner hears.
TEST_F(DeskPlayerContextMenu, TheQualitySubmenuIsChosenThrough) {
  play(emptyMovieBytes(8, 40));
  passed.clear();
  (void)chooseAt(kStageX, kStageY, Command::kQualityLow);
  EXPECT_EQ(app->quality(), 0);
  EXPECT_EQ(passedCount(kMsgMenuSelect), 1);
}

}  // namespace
