// What a window host's shell asks of the player: the context-menu table
// and the host menu words from the root movie, the view and the quality;
// the text field under a right click, its link, caret and composition; the
// custom items; host URL requests; opening the root movie from a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "movie/display/TextFieldInput.h"
#include "movie/host/StreamRequest.h"
#include "player/CustomMenuItem.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/memory/Collector.h"
#include "runtime/text/CText.h"
#include "tests/support/CodePageScope.h"

namespace {

constexpr int32_t kWidth = 550;
constexpr int32_t kHeight = 400;
constexpr const char* kRefusedCaption = "Zoom In";

// A host with a window of kWidth x kHeight pixels whose frame timer always
// starts, and which refuses one caption as a built-in menu's.
class ShellHost final : public Player {
 public:
  explicit ShellHost(HostContext& host) : Player(host) {}
  IntRect clientRect() override { return IntRect{0, kWidth, 0, kHeight}; }
  IntRect bufferRect() override { return IntRect{0, kWidth, 0, kHeight}; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }
  bool startTimer(int32_t, int32_t) override {
    ++timerStarts;
    return true;
  }
  void stopTimer() override {}
  bool rejectMenuCaption(const char* caption) override { return std::string(caption) == kRefusedCaption; }
  int32_t timerStarts = 0;
};

ShellHost* makeShellPlayer(int version = 8) { return Player::createHosted<ShellHost>(HostContext::process(), version); }

// A movie of frames frames, each showing a square.
// Which frame of a movie holds a tag whose length is negative.
enum class BrokenTag : uint8_t { kNone, kInFirstFrame, kInSecondFrame };

ByteVector framesMovie(int32_t frames, MovieCompression compression = MovieCompression::kPlain,
                       BrokenTag broken = BrokenTag::kNone) {
  MovieBuilder builder(8);
  ShapeBuilder square;
  square.setFill0(square.addSolidFill(0xFF3366CC));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(2, 1, square);
  builder.placeObject(1, 1, Matrix2D());
  for (int32_t frame = 0; frame < frames; ++frame) {
    // A long header (length mark 0x3F) of tag 9 with a length of -1.
    const bool brokenHere = (frame == 0 && broken == BrokenTag::kInFirstFrame) ||
                            (frame == 1 && broken == BrokenTag::kInSecondFrame);
    if (brokenHere) builder.rawBytes({0x7F, 0x02, 0xFF, 0xFF, 0xFF, 0xFF});
    builder.showFrame();
  }
  return builder.build(compression);
}

void load(Player& player, const ByteVector& bytes) { feed(player, *player.rootMovie(), bytes, bytes.size()); }

using Entry = ContextMenuEntry;
namespace Command = ContextMenuCommand;

std::string presentEntries(const ContextMenuState& state) {
  std::string out;
  for (int32_t index = 1; index < kContextMenuEntryCount; ++index) {
    if (!state.entries[index].present) continue;
    const int32_t id = state.entries[index].commandId;
    out += (out.empty() ? "" : " ") + (id == 0 ? std::string("-") : std::to_string(id));
  }
  return out;
}

// ---- The context-menu table ----

// Every entry carries its command; separators and the text-field entry
// carry none.
TEST(PlayerShellMenu, EachEntryCarriesItsCommand) {
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  load(*player, framesMovie(3));
  const ContextMenuState& state = player->buildContextMenuState(10, 10, nullptr);
  const struct {
    Entry entry;
    int32_t command;
  } rows[] = {
      {Entry::kTextField, 0},
      {Entry::kZoomIn, Command::kZoomIn},
      {Entry::kZoomInAtClick, Command::kZoomInAtClick},
      {Entry::kZoomOut, Command::kZoomOut},
      {Entry::kSeparatorAfterZoom, 0},
      {Entry::kShowAll, Command::kShowAll},
      {Entry::kQualityHigh, Command::kQualityHigh},
      {Entry::kQualityMedium, Command::kQualityMedium},
      {Entry::kQualityLow, Command::kQualityLow},
      {Entry::kActualSize, Command::kActualSize},
      {Entry::kSeparatorAfterView, 0},
      {Entry::kPlay, Command::kPlay},
      {Entry::kLoop, Command::kLoop},
      {Entry::kSeparatorAfterPlay, 0},
      {Entry::kRewind, Command::kRewind},
      {Entry::kForward, Command::kForward},
      {Entry::kBack, Command::kBack},
      {Entry::kSeparatorAfterSteps, 0},
      {Entry::kPrint, Command::kPrint},
      {Entry::kSeparatorAfterPrint, 0},
      {Entry::kSettings, Command::kSettings},
      {Entry::kSeparatorAfterSettings, 0},
      {Entry::kAbout, Command::kAbout},
  };
  static_assert(sizeof rows / sizeof rows[0] == kContextMenuEntryCount);
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int32_t>(row.entry));
    EXPECT_EQ(state[row.entry].commandId, row.command);
  }
  delete player;
}

// Which items show follows what is loaded: without a movie only the
// settings (greyed) and the about box; a one-frame movie adds the view,
// quality and print items; more frames add playback and the steps. A
// separator shows only between two shown groups.
TEST(PlayerShellMenu, ItemsShowByWhatIsLoaded) {
  const std::string about = std::to_string(Command::kAbout);
  const std::string settings = std::to_string(Command::kSettings);
  const std::string view = std::to_string(Command::kZoomIn) + " " + std::to_string(Command::kZoomInAtClick) + " " +
                           std::to_string(Command::kZoomOut) + " - " + std::to_string(Command::kShowAll) + " " +
                           std::to_string(Command::kQualityHigh) + " " + std::to_string(Command::kQualityMedium) + " " +
                           std::to_string(Command::kQualityLow) + " " + std::to_string(Command::kActualSize);
  const std::string print = std::to_string(Command::kPrint);
  const std::string playback = std::to_string(Command::kPlay) + " " + std::to_string(Command::kLoop) + " - " +
                               std::to_string(Command::kRewind) + " " + std::to_string(Command::kForward) + " " +
                               std::to_string(Command::kBack);
  const struct {
    int32_t frames;  // 0: no movie
    std::string shown;
  } rows[] = {
      {0, settings + " - " + about},
      {1, view + " - " + print + " - " + settings + " - " + about},
      {4, view + " - " + playback + " - " + print + " - " + settings + " - " + about},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frames);
    ShellHost* player = makeShellPlayer();
    ASSERT_NE(player, nullptr);
    if (row.frames > 0) load(*player, framesMovie(row.frames));
    CustomMenuItem* custom = reinterpret_cast<CustomMenuItem*>(1);
    const ContextMenuState& state = player->buildContextMenuState(10, 10, &custom);
    EXPECT_EQ(presentEntries(state), row.shown);
    EXPECT_EQ(custom, nullptr);
    EXPECT_FALSE(state.onTextField());
    EXPECT_TRUE(state[Entry::kAbout].enabled);
    EXPECT_FALSE(state[Entry::kSettings].enabled);
    delete player;
  }
}

// Playback items: play and loop checked from the root's flags; rewind and
// back only away from the first frame, forward only before the last.
TEST(PlayerShellMenu, PlaybackItemsFollowTheRootMovie) {
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  load(*player, framesMovie(3));
  MovieInstance* root = player->rootMovie();
  const struct {
    int32_t frame;
    bool playing;
    bool looping;
  } rows[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frame);
    player->gotoRootFrame(row.frame);
    row.playing ? root->setFlags(TimelineFlag::kPlaying) : root->clearFlags(TimelineFlag::kPlaying);
    row.looping ? root->setFlags(TimelineFlag::kLoop) : root->clearFlags(TimelineFlag::kLoop);
    ASSERT_EQ(root->currentFrame(), row.frame);
    const ContextMenuState& state = player->buildContextMenuState(10, 10, nullptr);
    HostMenuState words;
    player->fillHostMenuState(words);
    EXPECT_EQ(state[Entry::kPlay].checked, row.playing);
    EXPECT_EQ(words.playChecked, row.playing);
    EXPECT_EQ(state[Entry::kLoop].checked, row.looping);
    EXPECT_EQ(words.loopChecked, row.looping);
    EXPECT_EQ(state[Entry::kRewind].enabled, row.frame > 0);
    EXPECT_EQ(words.rewindEnabled, row.frame > 0);
    EXPECT_EQ(state[Entry::kBack].enabled, row.frame > 0);
    EXPECT_EQ(words.backEnabled, row.frame > 0);
    EXPECT_EQ(state[Entry::kForward].enabled, row.frame < 2);
    EXPECT_EQ(words.forwardEnabled, row.frame < 2);
    EXPECT_TRUE(words.playEnabled && words.loopEnabled);
  }
  delete player;
}

// Quality and view: one quality entry checked; zoom out and the show-all
// check follow the zoom; actual size is checked only in its own mode.
TEST(PlayerShellMenu, QualityAndViewChecksFollowThePlayer) {
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  load(*player, framesMovie(1));
  for (int32_t quality = 0; quality <= 2; ++quality) {
    SCOPED_TRACE(quality);
    player->setQuality(quality);
    const ContextMenuState& state = player->buildContextMenuState(10, 10, nullptr);
    HostMenuState words;
    player->fillHostMenuState(words);
    EXPECT_EQ(state[Entry::kQualityLow].checked, quality == 0);
    EXPECT_EQ(state[Entry::kQualityMedium].checked, quality == 1);
    EXPECT_EQ(state[Entry::kQualityHigh].checked, quality == 2);
    EXPECT_EQ(words.qualityLowChecked, quality == 0);
    EXPECT_EQ(words.qualityMediumChecked, quality == 1);
    EXPECT_EQ(words.qualityHighChecked, quality == 2);
  }
  enum class View { kAll, kZoomed, kActualSize };
  const struct {
    View view;
    bool zoomOut;
    bool showAllChecked;
    bool actualSizeChecked;
  } rows[] = {
      {View::kAll, false, true, false},
      {View::kZoomed, true, false, false},
      {View::kActualSize, false, false, true},
      {View::kAll, false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.view));
    if (row.view == View::kAll) player->showAll();
    if (row.view == View::kZoomed) player->zoom(Player::kZoomIn, nullptr);
    if (row.view == View::kActualSize) player->viewActualSize();
    const ContextMenuState& state = player->buildContextMenuState(10, 10, nullptr);
    HostMenuState words;
    player->fillHostMenuState(words);
    EXPECT_EQ(state[Entry::kZoomOut].enabled, row.zoomOut);
    EXPECT_EQ(words.zoomOutEnabled, row.zoomOut);
    EXPECT_EQ(state[Entry::kShowAll].checked, row.showAllChecked);
    EXPECT_EQ(words.showAllChecked, row.showAllChecked);
    EXPECT_EQ(state[Entry::kActualSize].checked, row.actualSizeChecked);
    EXPECT_EQ(words.actualSizeChecked, row.actualSizeChecked);
    EXPECT_TRUE(state[Entry::kZoomIn].enabled && words.zoomInEnabled && words.printEnabled);
    EXPECT_FALSE(words.settingsEnabled);
  }
  delete player;
}

// ---- Text fields under a right click ----

constexpr uint16_t kField = 30;
// The field is 100 x 20 pixels at (50, 300).
constexpr IntPoint kOnField{100, 310};
constexpr IntPoint kOffField{400, 100};

ByteVector fieldMovie() {
  MovieBuilder builder(8);
  RecordWriter body;
  body.u16(kField);
  body.rect({0, 2000, 0, 400});
  body.u16(0);  // no font, text, colour or layout
  body.string("");
  constexpr int32_t kDefineEditTextTag = 37;
  builder.tag(kDefineEditTextTag, body);
  Placement field = Placement::of(kField, 5, "field");
  field.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 1000, 6000);
  builder.placeObject2(field);
  builder.showFrame();
  return builder.build();
}

// The text layer as the shell's calls reach it, for the one field.
class ShellTextFields final : public TextFieldInput {
 public:
  const DisplayNode* field = nullptr;
  bool link = false;
  bool editable = false;
  bool selection = false;
  int32_t length = 0;
  std::string log;

  bool hasField(const DisplayNode& node) const override { return &node == field; }
  IntRect fieldBounds(const DisplayNode& node) const override {
    return &node == field && node.definition != nullptr ? node.definition->bounds : IntRect();
  }
  bool linkTargetAt(const DisplayNode& node, const IntPoint&, char** url, char** target) const override {
    if (&node != field || !link) return false;
    *url = duplicateText("http://example.org/page");
    *target = duplicateText("side");
    return true;
  }
  bool hasSelection(const DisplayNode&) const override { return selection; }
  bool isEditable(const DisplayNode&) const override { return editable; }
  int32_t textLength(const DisplayNode&) const override { return length; }
  void toggleCaret(DisplayNode&) override { log += "caret "; }
  void setComposing(DisplayNode&, bool composing) override { log += composing ? "composing " : "composed "; }
};

struct FieldScene {
  ShellHost* player = makeShellPlayer();
  ShellTextFields text;
  DisplayNode* node = nullptr;

  FieldScene() {
    EXPECT_NE(player, nullptr);
    if (player == nullptr) return;
    load(*player, fieldMovie());
    player->updateLayout(Player::LayoutRedraw::kNone);
    EXPECT_TRUE(player->prepareDisplayBuffer(Player::BufferRedraw::kYes));
    for (DisplayNode* n = player->rootMovie()->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == 5) node = n;
    }
    EXPECT_NE(node, nullptr);
    text.field = node;
    player->setTextFieldInput(&text);
  }
  ~FieldScene() {
    if (player == nullptr) return;
    player->setTextFieldInput(nullptr);
    delete player;
  }
};

// A right click on the field says so, focuses it and records the link
// under the click; a click elsewhere records none and focuses nothing.
TEST(PlayerShellMenu, ARightClickOnAFieldFocusesItAndRecordsItsLink) {
  const struct {
    IntPoint point;
    bool link;
    bool onField;
    const char* url;
    const char* target;
  } rows[] = {
      {kOnField, true, true, "http://example.org/page", "side"},
      {kOnField, false, true, nullptr, nullptr},
      {kOffField, true, false, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.point.x) + (row.link ? " link" : ""));
    FieldScene scene;
    ASSERT_NE(scene.node, nullptr);
    scene.text.link = row.link;
    scene.player->focusTextAt(row.point.x, row.point.y);
    EXPECT_EQ(scene.player->focusedText() == scene.node, row.onField);
    const ContextMenuState& state = scene.player->buildContextMenuState(row.point.x, row.point.y, nullptr);
    EXPECT_EQ(state.onTextField(), row.onField);
    EXPECT_STREQ(scene.player->contextMenuLinkUrl(), row.url);
    EXPECT_STREQ(scene.player->contextMenuLinkTarget(), row.target);
  }
}

// The edit words come from the focused field: cut and clear need an
// editable field with a selection, copy a selection, paste an editable
// field, select all some text; nothing without a focused field.
TEST(PlayerShellMenu, EditWordsFollowTheFocusedField) {
  const struct {
    bool focused;
    bool editable;
    bool selection;
    int32_t length;
    bool cut, copy, paste, selectAll;
  } rows[] = {
      {false, true, true, 5, false, false, false, false},
      {true, false, false, 0, false, false, false, false},
      {true, false, true, 5, false, true, false, true},
      {true, true, false, 5, false, false, true, true},
      {true, true, true, 5, true, true, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.focused) + std::to_string(row.editable) + std::to_string(row.selection));
    FieldScene scene;
    ASSERT_NE(scene.node, nullptr);
    scene.text.editable = row.editable;
    scene.text.selection = row.selection;
    scene.text.length = row.length;
    if (row.focused) scene.player->focusTextAt(kOnField.x, kOnField.y);
    HostMenuState words;
    scene.player->fillHostMenuState(words);
    EXPECT_EQ(words.cutEnabled, row.cut);
    EXPECT_EQ(words.clearEnabled, row.cut);
    EXPECT_EQ(words.copyEnabled, row.copy);
    EXPECT_EQ(words.pasteEnabled, row.paste);
    EXPECT_EQ(words.selectAllEnabled, row.selectAll);
  }
}

// The caret timer and the input method reach the focused field only.
TEST(PlayerShellText, CaretAndCompositionReachTheFocusedField) {
  FieldScene scene;
  ASSERT_NE(scene.node, nullptr);
  scene.player->toggleCaret();
  scene.player->setCompositionActive(true);
  EXPECT_EQ(scene.text.log, "");
  EXPECT_TRUE(scene.player->compositionActive());
  scene.player->focusTextAt(kOnField.x, kOnField.y);
  scene.player->toggleCaret();
  scene.player->setCompositionActive(true);
  scene.player->setCompositionActive(false);
  EXPECT_EQ(scene.text.log, "caret composing composed ");
  EXPECT_FALSE(scene.player->compositionActive());
}

// ---- Custom items ----

std::string captions(const Player& player) {
  std::string out;
  for (const CustomMenuItem* item = player.customMenuItems(); item != nullptr; item = item->next) {
    out += (out.empty() ? "" : ",") + std::string(item->caption);
  }
  return out;
}

// Items join the list in order; a caption the host refuses, or an empty
// one, is not added; the list goes whole.
TEST(PlayerShellCustomItems, ItemsJoinInOrderAndRefusedCaptionsStayOut) {
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  using Result = Player::AddMenuItemResult;
  const struct {
    const char* caption;
    Result result;
  } rows[] = {
      {"First", Result::kAdded},
      {kRefusedCaption, Result::kCaptionRefused},
      {"", Result::kCaptionRefused},
      {nullptr, Result::kCaptionRefused},
      {"Second", Result::kAdded},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caption != nullptr ? row.caption : "(null)");
    EXPECT_EQ(player->addCustomMenuItem(row.caption, ScriptValue::undefined(), nullptr, nullptr, {}), row.result);
  }
  EXPECT_EQ(captions(*player), "First,Second");
  CustomMenuItem* handed = nullptr;
  (void)player->buildContextMenuState(10, 10, &handed);
  EXPECT_EQ(handed, player->customMenuItems());
  // Handing the same list back keeps it.
  player->setCustomMenuItems(handed);
  EXPECT_EQ(captions(*player), "First,Second");
  player->freeCustomMenuItems();
  EXPECT_EQ(player->customMenuItems(), nullptr);
  delete player;
}

// An item keeps its handler, item and target objects alive through a
// collection while nothing else refers to them.
TEST(PlayerShellCustomItems, AnItemKeepsItsValuesThroughACollection) {
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  load(*player, framesMovie(1));
  ScriptObject* item = player->newScriptObject(4);
  ScriptObject* target = player->newScriptObject(4);
  ScriptObject* handler = player->newScriptObject(4);
  ASSERT_TRUE(item != nullptr && target != nullptr && handler != nullptr);
  ScriptValue handlerValue;
  handlerValue.setObject(handler);
  ScriptValue label;
  label.setText(player->atoms(), "kept", 8);
  ASSERT_TRUE(item->putByCString("label", label, 0));
  ASSERT_EQ(player->addCustomMenuItem("Item", handlerValue, item, target, {}), Player::AddMenuItemResult::kAdded);
  player->collector().collect();
  player->collector().collect();
  const CustomMenuItem* kept = player->customMenuItems();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->itemObject(), item);
  EXPECT_EQ(kept->targetObject(), target);
  EXPECT_EQ(member(*player, kept->itemObject(), "label"), "kept");
  EXPECT_TRUE(kept->values[CustomMenuItem::kHandler].isObject());
  delete player;
}

// ---- Host URL requests ----

// The request joins the queue with the target given, or the new-window
// target; an empty URL queues nothing.
TEST(PlayerShellUrlRequests, HostRequestsJoinTheQueue) {
  const struct {
    const char* url;
    const char* target;
    Player::HostUrlWindow window;
    bool queued;
    const char* queuedTarget;
  } rows[] = {
      {"http://example.org/a", "side", Player::HostUrlWindow::kTarget, true, "side"},
      {"http://example.org/b", "side", Player::HostUrlWindow::kNewWindow, true, PlayerNames::kNewWindowTarget},
      {"http://example.org/c", nullptr, Player::HostUrlWindow::kTarget, true, ""},
      {"", "side", Player::HostUrlWindow::kTarget, false, nullptr},
      {nullptr, "side", Player::HostUrlWindow::kNewWindow, false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url != nullptr ? row.url : "(null)");
    ShellHost* player = makeShellPlayer();
    ASSERT_NE(player, nullptr);
    load(*player, framesMovie(1));
    EXPECT_EQ(player->queueHostUrlRequest(row.url, row.target, row.window), row.queued);
    const StreamRequest* request = player->urlRequests().first();
    ASSERT_EQ(request != nullptr, row.queued);
    if (request != nullptr) {
      EXPECT_STREQ(request->url(), row.url);
      EXPECT_STREQ(request->target(), row.queuedTarget);
      EXPECT_EQ(request->context(), player->rootMovie()->securityContext());
    }
    delete player;
  }
}

// ---- Opening the root movie ----

struct ScratchDirectory {
  char path[64] = "/tmp/pmv-open-XXXXXX";
  std::vector<std::string> files;
  ScratchDirectory() { EXPECT_NE(mkdtemp(path), nullptr); }
  ~ScratchDirectory() {
    for (const std::string& file : files) std::remove(file.c_str());
    rmdir((std::string(path) + "/sub dir").c_str());
    rmdir(path);
  }
  std::string write(const char* name, const ByteVector& bytes) {
    const std::string file = std::string(path) + "/" + name;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    files.push_back(file);
    return file;
  }
};

ByteVector textBytes(const char* text) { return ByteVector(text, text + std::strlen(text)); }

// What each kind of file gives: the result, the system's error, and which
// movie the root then plays (a refused file leaves the one shown before).
TEST(PlayerShellOpenMovie, EachKindOfFileGivesItsResult) {
  ScratchDirectory scratch;
  const ByteVector good = framesMovie(3);
  ByteVector truncated = good;
  truncated.resize(good.size() - 6);
  ByteVector badHeader = textBytes("PMV");
  badHeader.insert(badHeader.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string goodPath = scratch.write("good.pmv", good);
  const std::string compressedPath = scratch.write("packed.pmv", framesMovie(3, MovieCompression::kZlib));
  const std::string truncatedPath = scratch.write("cut.pmv", truncated);
  const std::string brokenPath =
      scratch.write("broken.pmv", framesMovie(3, MovieCompression::kPlain, BrokenTag::kInFirstFrame));
  const std::string textPath = scratch.write("notes.txt", textBytes("just some words, no movie"));
  const std::string emptyPath = scratch.write("empty.pmv", ByteVector());
  const std::string badHeaderPath = scratch.write("bad.pmv", badHeader);
  // One byte past the limit, as a sparse file: the size alone refuses it.
  const std::string largePath = scratch.write("large.pmv", good);
  ASSERT_EQ(truncate(largePath.c_str(), Player::kMaxOpenMovieBytes + 1), 0);
  using Result = Player::OpenMovieResult;
  // Frames of the root afterwards: 3 the new movie, 2 the one shown
  // before, 0 none.
  const struct {
    std::string path;
    Result result;
    int32_t error;
    int32_t frames;
  } rows[] = {
      {goodPath, Result::kOpened, 0, 3},
      {compressedPath, Result::kOpened, 0, 3},
      {truncatedPath, Result::kStoppedHalfWay, 0, 3},
      {brokenPath, Result::kStoppedHalfWay, 0, 3},
      {std::string(scratch.path) + "/missing.pmv", Result::kCannotRead, ENOENT, 2},
      {scratch.path, Result::kCannotRead, EISDIR, 2},
      {textPath, Result::kNotAMovie, 0, 2},
      {emptyPath, Result::kNotAMovie, 0, 2},
      {largePath, Result::kTooLarge, EFBIG, 2},
      {"http://example.org/movie.pmv", Result::kNetworkAddress, 0, 2},
      {"HTTPS://example.org/movie.pmv", Result::kNetworkAddress, 0, 2},
      {"file://otherhost/movie.pmv", Result::kCannotRead, ENOENT, 2},
      {"", Result::kCannotRead, ENOENT, 2},
      {badHeaderPath, Result::kNotAMovie, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ShellHost* player = makeShellPlayer();
    ASSERT_NE(player, nullptr);
    load(*player, framesMovie(2));
    ASSERT_EQ(player->rootMovie()->frameCount(), 2);
    EXPECT_EQ(player->openMovie(row.path.c_str(), Player::MoviePathText::kUtf8), row.result);
    EXPECT_EQ(player->openMovieError(), row.error);
    const MovieInstance* root = player->rootMovie();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->isHeaderParsed(), row.frames > 0);
    EXPECT_EQ(player->frameTimerRunning(), row.frames > 0);
    if (row.frames > 0) {
      EXPECT_EQ(root->frameCount(), row.frames);
    }
    if (row.result == Result::kOpened) {
      // The movie plays from its first frame on.
      EXPECT_EQ(root->currentFrame(), 0);
      ASSERT_TRUE(player->playFrame());
      EXPECT_EQ(root->currentFrame(), 1);
    }
    delete player;
  }
}

// A movie that breaks in a later frame opens; the frame that holds the
// broken tag stops it (the abort the next tick acts on), and a movie
// opened next plays.
TEST(PlayerShellOpenMovie, AMovieBrokenLaterOpensAndStopsAtTheBrokenFrame) {
  ScratchDirectory scratch;
  const std::string path =
      scratch.write("later.pmv", framesMovie(3, MovieCompression::kPlain, BrokenTag::kInSecondFrame));
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->openMovie(path.c_str(), Player::MoviePathText::kUtf8), Player::OpenMovieResult::kOpened);
  EXPECT_FALSE(player->aborted());
  (void)player->playFrame();
  EXPECT_TRUE(player->aborted());
  // The next movie starts without the abort.
  const std::string good = scratch.write("good.pmv", framesMovie(3));
  EXPECT_EQ(player->openMovie(good.c_str(), Player::MoviePathText::kUtf8), Player::OpenMovieResult::kOpened);
  EXPECT_FALSE(player->aborted());
  ASSERT_TRUE(player->playFrame());
  EXPECT_EQ(player->rootMovie()->currentFrame(), 1);
  delete player;
}

// The root's URL is the file URL of the absolute path, percent-encoded;
// a file URL, a relative path and a code-page path open the same file.
TEST(PlayerShellOpenMovie, TheRootUrlIsTheFileUrlOfTheAbsolutePath) {
  ScratchDirectory scratch;
  ASSERT_EQ(mkdir((std::string(scratch.path) + "/sub dir").c_str(), 0700), 0);
  const std::string path = scratch.write("sub dir/m\xC3\xA9 1%.pmv", framesMovie(2));
  const std::string url = std::string("file://") + scratch.path + "/sub%20dir/m%C3%A9%201%25.pmv";
  char directory[4096];
  ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
  ASSERT_EQ(chdir(scratch.path), 0);
  const struct {
    std::string text;
    Player::MoviePathText encoding;
  } rows[] = {
      {path, Player::MoviePathText::kUtf8},
      {url, Player::MoviePathText::kUtf8},
      {"file://localhost" + url.substr(7), Player::MoviePathText::kUtf8},
      {"sub dir/m\xC3\xA9 1%.pmv", Player::MoviePathText::kUtf8},
      // U+00E9 is byte 0xE9 in code page 1252.
      {std::string(scratch.path) + "/sub dir/m\xE9 1%.pmv", Player::MoviePathText::kCodePage},
  };
  CodePageScope codePage(1252);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    ShellHost* player = makeShellPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->openMovie(row.text.c_str(), row.encoding), Player::OpenMovieResult::kOpened);
    EXPECT_STREQ(player->rootMovie()->url().text(), url.c_str());
    delete player;
  }
  // A relative path with a colon is a path, not a URL.
  scratch.write("odd:name.pmv", framesMovie(1));
  ShellHost* player = makeShellPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->openMovie("odd:name.pmv", Player::MoviePathText::kUtf8), Player::OpenMovieResult::kOpened);
  EXPECT_STREQ(player->rootMovie()->url().text(), (std::string("file://") + scratch.path + "/odd%3Aname.pmv").c_str());
  delete player;
  ASSERT_EQ(chdir(directory), 0);
}

}  // namespace
