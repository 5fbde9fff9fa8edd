// DeskPlayerHarness: the desktop player on a headless window: the headless
// backend with its virtual clock, a top-level window standing for the main
// window, the application object attached to it, generated movies played
// in it, and scripted answers for menus, message boxes and file choosers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerContextMenus.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/TextFieldInput.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "render/PlatformPalettes.h"
#include "tests/support/MovieBuilder.h"
#include "winplatform/host/PlatformPalette.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/Window.h"

namespace deskplayertest {

// What a popup menu held when it was tracked: each item's id (0 for a
// separator, kSubmenuItemId for a submenu), label and flags, submenus
// nested.
struct MenuItemSnapshot {
  int32_t id = 0;
  std::string label;
  uint32_t flags = 0;
  std::vector<MenuItemSnapshot> children;
};

inline std::vector<MenuItemSnapshot> snapshotMenu(Menu* menu) {
  std::vector<MenuItemSnapshot> items;
  const int32_t count = menuItemCount(menu);
  for (int32_t position = 0; position < count; ++position) {
    MenuItemSnapshot item;
    item.id = menuItemId(menu, position);
    (void)menuItemLabel(menu, position, MenuPlace::kByPosition, &item.label);
    (void)menuItemFlags(menu, position, MenuPlace::kByPosition, &item.flags);
    if (Menu* child = subMenu(menu, position)) item.children = snapshotMenu(child);
    items.push_back(std::move(item));
  }
  return items;
}

// The ids of a snapshot's items in order, submenus as kSubmenuItemId.
inline std::vector<int32_t> itemIds(const std::vector<MenuItemSnapshot>& items) {
  std::vector<int32_t> ids;
  for (const MenuItemSnapshot& item : items) ids.push_back(item.id);
  return ids;
}

// The item of a command, searched in submenus too; null when none.
inline const MenuItemSnapshot* findItem(const std::vector<MenuItemSnapshot>& items, int32_t id) {
  for (const MenuItemSnapshot& item : items) {
    if (item.id == id) return &item;
    if (const MenuItemSnapshot* inner = findItem(item.children, id)) return inner;
  }
  return nullptr;
}

// Answers every interaction the way a test sets it, and records what was
// shown. Popup menus are answered with popupCommand (0 cancels); message
// boxes with messageBoxAnswer; file choosers with chosenFile (empty
// cancels); dialogs go to onDialog when set, else run as usual.
class ScriptedAnswers final : public UiAutomation {
 public:
  struct MessageBoxShown {
    std::string text;
    std::string caption;
    uint32_t style = 0;
  };

  AutomationAnswer answerPopupMenu(Menu* menu, Window* owner, int32_t* command) override {
    menus.push_back(snapshotMenu(menu));
    menuOwners.push_back(owner);
    *command = popupCommand;
    return AutomationAnswer::kAnswered;
  }
  AutomationAnswer dialogOpened(Window* dialog, int32_t templateId) override {
    dialogs.push_back(templateId);
    return onDialog ? onDialog(dialog, templateId) : AutomationAnswer::kInteract;
  }
  AutomationAnswer answerMessageBox(Window* owner, const char* text, const char* caption, uint32_t style,
                                    int32_t* result) override {
    messageBoxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", style});
    *result = messageBoxAnswer;
    return AutomationAnswer::kAnswered;
  }
  AutomationAnswer answerFileChooser(Window* owner, const char* filter, std::string* path, bool* chosen) override {
    ++fileChoosers;
    *chosen = !chosenFile.empty();
    if (*chosen) *path = chosenFile;
    return AutomationAnswer::kAnswered;
  }

  int32_t popupCommand = 0;
  int32_t messageBoxAnswer = 1;
  std::string chosenFile;
  std::function<AutomationAnswer(Window*, int32_t)> onDialog;

  std::vector<std::vector<MenuItemSnapshot>> menus;
  std::vector<Window*> menuOwners;
  std::vector<int32_t> dialogs;
  std::vector<MessageBoxShown> messageBoxes;
  int32_t fileChoosers = 0;
};

// A message the view window's handler passed on to the procedure it
// replaced.
struct PassedMessage {
  uint32_t message = 0;
  uintptr_t first = 0;
  intptr_t second = 0;
};

// The window procedure standing for the main window's: it records what
// reaches it and does the default processing.
inline std::vector<PassedMessage>*& passedMessageLog() {
  static std::vector<PassedMessage>* log = nullptr;
  return log;
}

inline intptr_t mainWindowStandIn(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (std::vector<PassedMessage>* log = passedMessageLog()) log->push_back({message, first, second});
  return defaultWindowProc(window, message, first, second);
}

// A movie of frameCount frames at the 8.8 rate with a solid square of the
// colour (0xRRGGBB) on a background, both chosen so that every pixel of
// the stage is known: the square covers the pixels [squareLeft,
// squareLeft + squareSide) across and down.
struct SquareMovie {
  int32_t version = 8;
  int32_t frameCount = 1;
  uint16_t rate = 0x0C00;
  uint32_t background = 0x3366CC;
  uint32_t square = 0xE0A010;
  int32_t squareLeft = 100;
  int32_t squareSide = 120;
};

// The movie format's colour word (red in bits 0-7, opaque) of a 0xRRGGBB.
inline uint32_t colourWord(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
}

inline ByteVector squareMovieBytes(const SquareMovie& spec) {
  MovieBuilder movie(spec.version, {0, 11000, 0, 8000}, spec.rate);
  movie.backgroundColour(colourWord(spec.background));
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(colourWord(spec.square)));
  const int32_t left = spec.squareLeft * 20;
  const int32_t side = spec.squareSide * 20;
  shape.rectangle({left, left + side, left, left + side});
  movie.defineShape(2, 1, shape);
  Matrix2D identity;
  movie.placeObject(1, 1, identity);
  for (int32_t i = 0; i < spec.frameCount; ++i) movie.showFrame();
  return movie.build(MovieCompression::kPlain);
}

// A movie of frameCount empty frames.
inline ByteVector emptyMovieBytes(int32_t version, int32_t frameCount, uint16_t rate = 0x0C00) {
  MovieBuilder movie(version, {0, 11000, 0, 8000}, rate);
  for (int32_t i = 0; i < frameCount; ++i) movie.showFrame();
  return movie.build(MovieCompression::kPlain);
}

// A movie with a text field of kFieldWidth x kFieldHeight pixels at
// (kFieldLeft, kFieldTop) on depth kFieldDepth, frameCount frames.
inline constexpr uint16_t kFieldId = 30;
inline constexpr uint16_t kFieldDepth = 5;
inline constexpr int32_t kFieldLeft = 50;
inline constexpr int32_t kFieldTop = 300;
inline constexpr int32_t kFieldWidth = 100;
inline constexpr int32_t kFieldHeight = 20;

inline ByteVector fieldMovieBytes(int32_t version = 8, int32_t frameCount = 1) {
  MovieBuilder builder(version);
  RecordWriter body;
  body.u16(kFieldId);
  body.rect({0, kFieldWidth * 20, 0, kFieldHeight * 20});
  body.u16(0);  // no font, text, colour or layout
  body.string("");
  constexpr int32_t kDefineEditTextTag = 37;
  builder.tag(kDefineEditTextTag, body);
  Placement field = Placement::of(kFieldId, kFieldDepth, "field");
  field.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, kFieldLeft * 20, kFieldTop * 20);
  builder.placeObject2(field);
  for (int32_t i = 0; i < frameCount; ++i) builder.showFrame();
  return builder.build();
}

// The text layer for the one field of fieldMovieBytes, logging what input
// hands it: "key:C" for a character C (its code in decimal), "special:N"
// for a special key number, "scroll:N", "caret", "composing"/"composed".
class FieldDouble final : public TextFieldInput {
 public:
  const DisplayNode* field = nullptr;
  bool link = false;
  bool editable = true;
  bool selection = false;
  int32_t length = 0;
  bool scrolls = true;
  std::vector<std::string> log;

  bool hasField(const DisplayNode& node) const override { return &node == field; }
  IntRect fieldBounds(const DisplayNode& node) const override {
    return &node == field && node.definition != nullptr ? node.definition->bounds : IntRect();
  }
  bool linkAt(const DisplayNode& node, const IntPoint&) const override { return &node == field && link; }
  bool linkTargetAt(const DisplayNode& node, const IntPoint&, char** url, char** target) const override {
    if (&node != field || !link) return false;
    *url = copyText("http://example.org/page");
    *target = copyText("side");
    return true;
  }
  bool handleKey(DisplayNode& node, const KeyEvent& event) override {
    if (&node != field) return false;
    log.push_back((event.isSpecial() ? "special:" : "key:") + std::to_string(event.code));
    return true;
  }
  bool hasSelection(const DisplayNode&) const override { return selection; }
  bool isEditable(const DisplayNode&) const override { return editable; }
  int32_t textLength(const DisplayNode&) const override { return length; }
  bool scrollsByWheel(const DisplayNode& node) const override { return &node == field && scrolls; }
  void scrollLines(DisplayNode&, int32_t lines) override { log.push_back("scroll:" + std::to_string(lines)); }
  void toggleCaret(DisplayNode&) override { log.push_back("caret"); }
  void setComposing(DisplayNode&, bool composing) override { log.push_back(composing ? "composing" : "composed"); }

  // The log since the last call, space separated.
  std::string take() {
    std::string out;
    for (const std::string& entry : log) out += (out.empty() ? "" : " ") + entry;
    log.clear();
    return out;
  }

 private:
  static char* copyText(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* out = static_cast<char*>(allocMemory(size));
    if (out != nullptr) std::memcpy(out, text, size);
    return out;
  }
};

// The node at a depth under the root movie's node; null when none.
inline DisplayNode* nodeAtDepth(Player& player, int32_t depth) {
  MovieInstance* root = player.rootMovie();
  if (root == nullptr || root->displayNode() == nullptr) return nullptr;
  for (DisplayNode* node = root->displayNode()->firstChild.get(); node != nullptr; node = node->nextSibling.get()) {
    if (node->depth == depth) return node;
  }
  return nullptr;
}

// The fixture: SetUp makes the backend, the window (client area
// kClientWidth x kClientHeight at kWindowLeft, kWindowTop), the
// application of the movie version `version` as the process's instance,
// and attaches the window. `version` (8 by default), `screen` (the
// backend's), `pacing` and `attachOnSetUp` are set before SetUp runs. TearDown
// takes everything down in the shell's order: the window detached, the
// application deleted, the window destroyed, the backend removed.
class DeskPlayerHarness : public ::testing::Test {
 protected:
  static constexpr int32_t kWindowLeft = 40;
  static constexpr int32_t kWindowTop = 30;
  static constexpr int32_t kClientWidth = 550;
  static constexpr int32_t kClientHeight = 400;

  void SetUp() override {
    // The platform's palettes, as the program installs them at start-up.
    PlatformPalettes::install(&PlatformPaletteFactory::instance());
    backend = new HeadlessBackend(pacing, screen);
    setPlatformBackend(backend);
    setUiAutomation(&answers);
    passedMessageLog() = &passed;
    WindowClass windowClass;
    windowClass.procedure = &mainWindowStandIn;
    windowClass.name = "deskplayer test window";
    windowClass.backgroundRgb = 0xFFFFFF;
    classAtom = registerWindowClass(windowClass);
    ASSERT_NE(classAtom, 0);
    const WinRect outer{kWindowLeft, kWindowTop, kWindowLeft + kClientWidth, kWindowTop + kClientHeight};
    window = createWindow(classAtom, "deskplayer test", kStyleOverlapped, &outer, nullptr);
    ASSERT_NE(window, nullptr);
    setClientSize(window, kClientWidth, kClientHeight);
    showWindow(window, kShowNormal);
    app = Player::createHosted<DeskPlayerApp>(HostContext::process(), version);
    ASSERT_NE(app, nullptr);
    DeskPlayerApp::setInstance(app);
    registerContextMenuResources();
    if (attachOnSetUp) app->attachWindow(window);
    pump();
  }

  void TearDown() override {
    if (app != nullptr) {
      app->setTextFieldInput(nullptr);
      if (app->viewWindow() != nullptr) app->attachWindow(nullptr);
      DeskPlayerApp::setInstance(nullptr);
      delete app;
      app = nullptr;
    }
    if (window != nullptr && isWindow(window)) destroyWindow(window);
    window = nullptr;
    if (classAtom != 0) (void)unregisterWindowClass(classAtom);
    passedMessageLog() = nullptr;
    setUiAutomation(nullptr);
    setPlatformBackend(nullptr);
    delete backend;
    backend = nullptr;
    PlatformPalettes::install(nullptr);
  }

  // Feeds the movie to the root in one piece and ends the stream: the root
  // starts, and its frame clock with it. A movie played before goes first.
  void play(const ByteVector& bytes) {
    MovieInstance* root = app->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(root, nullptr);
    HostStream stream{root, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(app, stream);
    ASSERT_TRUE(app->started());
    pump();
  }

  // Plays fieldMovieBytes with `fields` standing for the text layer; the
  // field does not have the focus.
  void playFieldMovie(int32_t frameCount = 1) {
    play(fieldMovieBytes(version, frameCount));
    fields.field = nodeAtDepth(*app, kFieldDepth);
    ASSERT_NE(fields.field, nullptr);
    app->setTextFieldInput(&fields);
  }
  // The field has the player's keyboard focus and the window the system's.
  void focusField() {
    app->focusTextField(const_cast<DisplayNode*>(fields.field));
    setFocusWindow(window);
    pump();
  }

  // Dispatches what is ready, without moving time.
  void pump() { (void)pumpPendingMessages(); }
  // Moves virtual time on, dispatching what falls due.
  void advance(uint32_t ms) { backend->advanceTime(ms); }

  // Client points of the window in screen coordinates.
  WinPoint screenPoint(int32_t x, int32_t y) { return clientToScreen(window, WinPoint{x, y}); }
  void movePointerTo(int32_t x, int32_t y) {
    const WinPoint point = screenPoint(x, y);
    backend->movePointer(point.x, point.y);
    pump();
  }
  void clickAt(int32_t x, int32_t y) {
    const WinPoint point = screenPoint(x, y);
    backend->click(point.x, point.y);
    pump();
  }
  void rightClickAt(int32_t x, int32_t y) {
    const WinPoint point = screenPoint(x, y);
    backend->rightClick(point.x, point.y);
    pump();
  }

  // The messages of one kind that reached the main window's procedure.
  int32_t passedCount(uint32_t message) const {
    int32_t count = 0;
    for (const PassedMessage& entry : passed) count += entry.message == message ? 1 : 0;
    return count;
  }

  // The client pixel (0x00RRGGBB) of the window's framebuffer.
  uint32_t clientPixel(int32_t x, int32_t y) {
    const WindowPixels pixels = windowPixels(window);
    if (pixels.pixels == nullptr || x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return 0xFFFFFFFFu;
    return pixels.pixels[static_cast<ptrdiff_t>(y) * pixels.stride + x] & 0xFFFFFF;
  }

  int version = 8;
  bool attachOnSetUp = true;
  ScreenInfo screen;
  // kRealTime runs periodic timers on their own threads.
  HeadlessPacing pacing = HeadlessPacing::kVirtual;
  HeadlessBackend* backend = nullptr;
  ScriptedAnswers answers;
  FieldDouble fields;
  std::vector<PassedMessage> passed;
  uint16_t classAtom = 0;
  Window* window = nullptr;
  DeskPlayerApp* app = nullptr;
};

}  // namespace deskplayertest
