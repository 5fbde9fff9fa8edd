// DeskPlayerApp: the desktop player program's one application object: the
// player of its main window with the shell's state (window, frame clock,
// menus, recent files, full screen).
#pragma once

#include <atomic>
#include <cstdint>

#include "winplatform/host/WinPlayer.h"
#include "winplatform/host/WindowDcTarget.h"
#include "winplatform/os/WinRect.h"

class ColourTable;
struct PrintRequest;
class Menu;
class PlatformPalette;
class Window;
struct WindowDc;

class DeskPlayerApp final : public WinPlayer {
 public:
  // ---- Construction and teardown (DeskPlayerApp.cpp) ----
  explicit DeskPlayerApp(HostContext& host);
  ~DeskPlayerApp() override;

  // The process's application object; null before construction and after
  // teardown. Window procedures reach the application through it.
  static DeskPlayerApp* instance();
  static void setInstance(DeskPlayerApp* app);

  // ---- Start-up (DeskPlayerStartup.cpp) ----
  [[nodiscard]] bool registerWindowClass();
  [[nodiscard]] bool createMainWindow(int32_t showCommand, const char* commandLine);

  // ---- The player window handler (DeskPlayerWindow*.cpp) ----
  void attachWindow(Window* window);
  intptr_t windowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second);
  static intptr_t playerWindowProcThunk(Window* window, uint32_t message, uintptr_t first, intptr_t second);
  bool startFrameTimer(int32_t periodMs, int32_t slowPeriodMs);
  void stopFrameTimer();
  static void frameTimerCallback(uint32_t timerId, void* user);
  void paint();
  void invalidateRect(const IntRect& rect);
  WindowDc* acquireWindowDc();
  void releaseWindowDc();
  bool setCursorKind(int32_t kind);
  bool refreshMousePoint();
  void updateMenuState(Menu* menu);
  void showContextMenu(int32_t x, int32_t y);

  // ---- Host operations of the player (DeskPlayerHostOperations.cpp) ----
  bool hasFocus() override;
  void keyDown(const KeyEvent& event) override;
  bool rejectMenuCaption(const char* caption) override;
  bool startTimer(int32_t periodMs, int32_t idleMs) override;
  void stopTimer() override;
  IntRect clientRect() override;
  IntRect bufferRect() override;
  int askStopScript() override;
  void paintBackground(uint32_t colour) override;
  void captureMouse() override;
  void releaseMouse() override;
  void setCursor(int32_t kind) override;
  void requestRedraw() override;
  bool canDraw() override;
  bool presentBuffer() override;
  [[nodiscard]] char* localizedText(int32_t id) override;
  void* ownerWindow() override;
  void* moduleHandle() override;
  WindowTarget* windowTarget() override;
  void invalidateWindowRect(const IntRect& rect) override;
  bool printDialog(PrintRequest& request) override;
  void showAlert();
  bool isKeyDown(int32_t virtualKey);
  bool isKeyToggled(int32_t virtualKey);
  void stepForward();
  void stepBack();
  void setLoop(bool loop);

  // ---- The print dialog (DeskPlayerPrint.cpp) ----
  // The layer's print dialog over the view window for the request's page
  // range. True with the chosen pages, the no-page-numbers byte and the
  // printer's context stored into the request; false when cancelled (or no
  // dialog could be shown), the request unchanged. Clears the player's
  // print-job word either way.
  bool showPrintDialog(PrintRequest& request);

  // ---- The input method of the view window (DeskPlayerInputMethod.cpp) ----
  bool imeEnabled() override;
  void setImeEnabled(bool enabled) override;
  const char* imeConversionMode() override;
  void setImeConversionMode(const char* mode) override;
  void setImeComposition(const char* text) override;
  void imeConvert() override;

  // ---- Main window commands, recent files, drops, dialogs (DeskPlayerMainWindow*.cpp) ----
  intptr_t mainWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second);
  static intptr_t mainWindowProcThunk(Window* window, uint32_t message, uintptr_t first, intptr_t second);
  void updateRecentFiles(const char* path, bool pathIsCodePage);
  // A path the user chose in the open-file chooser (a new allocMemory
  // UTF-8 text), or null.
  [[nodiscard]] char* chooseFileToOpen(Window* owner);
  void showAbout();
  // Opens a movie by path or URL for the shell's commands: the stage's
  // background is reset, the movie opened and the recent files updated.
  void openFromShell(const char* path, bool pathIsCodePage);

  Window* mainWindow() const { return m_mainWindow; }
  Window* viewWindow() const { return m_viewWindow; }
  bool projector() const { return m_projector != 0; }
  uint16_t classAtom() const { return m_classAtom; }
  void clearClassAtom() { m_classAtom = 0; }

  // ---- Fields, in the order of the record ----
  WindowDc* m_paintDc = nullptr;
  int32_t m_paintDcUses = 0;
  DeskPlayerApp* m_hostApp = nullptr;
  uint32_t m_mmTimer = 0;
  // Set by the frame timer's thread when it posts a tick, cleared by the
  // window handler after the tick ran.
  std::atomic<bool> m_tickPosted{false};
  Window* m_viewWindow = nullptr;
  WinPoint m_menuPoint{0, 0};
  intptr_t (*m_previousWindowProc)(Window*, uint32_t, uintptr_t, intptr_t) = nullptr;
  uint8_t m_imeComposing = 0;
  Window* m_mainWindow = nullptr;
  int32_t m_projector = 0;
  uint16_t m_classAtom = 0;
  int32_t m_displayPaletteBuilt = 0;
  ColourTable* m_displayColourTable = nullptr;
  int32_t m_fullScreen = 0;
  WinRect m_savedWindowRect{0, 0, 0, 0};
  WinRect m_savedClientRect{0, 0, 0, 0};
  int32_t m_clientSizeChanged = 0;
  uint32_t m_savedStyle = 0;
  void* m_instance = nullptr;
  Menu* m_savedMenu = nullptr;
  int32_t m_menuShownBeforeFullScreen = 1;
  int32_t m_keysToMovie = 0;
  // ---- Added by the window handler's code ----
  // The player's base-URL setting, a new allocMemory text: "." makes
  // relative URLs resolve against the root movie's own URL.
  const char* baseUrlSetting() const { return m_baseUrlSetting; }
  char* m_baseUrlSetting = nullptr;
  // The window the frame timer's thread posts ticks to: set before the
  // periodic timer starts and cleared once it is killed, so that the
  // thread never reads viewWindow while the handler changes it.
  std::atomic<Window*> m_tickWindow{nullptr};
  // Where the display buffer's copies go: the view window's drawing context.
  WindowDcTarget m_windowTarget;
  // The loader's request for the pointer's place (refreshMousePoint).
  void refreshPointerPosition() override;
  // The virtual key of the last key-down message; 0 after its key-up.
  int32_t lastKeyDown() const { return m_lastKeyDown; }
  // Steps of the handler (DeskPlayerWindow.cpp).
  void runFrameTick(Window* window);
  void wheelTurned(Window* window, uintptr_t first, intptr_t second);
  void characterTyped(uintptr_t first);
  // An edit key: the player's key code with no character (DeskPlayerContextMenu.cpp).
  void sendEditKey(int32_t key);
  // What a context-menu command does to the message (DeskPlayerContextMenu.cpp).
  enum class CommandOutcome : uint8_t {
    kConsumed,  //!< the handler answers 0
    kPassOn,    //!< the message goes on to the previous procedure
  };
  CommandOutcome runContextMenuCommand(int32_t id);
  // The 604 menu's items brought in line with the player's table.
  void applyContextMenuState(Menu* menu, const ContextMenuState& state);
  // The display palette realised in the view window (DeskPlayerPaletteMessages.cpp):
  // as the active window's palette, or again after another window changed
  // the system's. False when the application has no display palette.
  enum class PaletteRealisation : uint8_t { kForeground, kBackground };
  bool realiseDisplayPalette(PaletteRealisation realisation);
  // ---- Added by the main window's code ----
  // ---- Added by the pixel buffers' code: the display palette (DeskPlayerPalette.cpp) ----
  // The display palette's platform palette, built the first time it is
  // asked for; null on screens deeper than 8 bits.
  PlatformPalette* selectPalette();
  // Releases the display palette when the system palette no longer holds
  // its colours.
  void refreshPalette();
  // Invalidates the view window, discards the display buffer and releases
  // the display palette, so that the next paint rebuilds both.
  void releasePalette();
  // The display palette's colour table (built on demand), for
  // WindowDcTarget::setPaletteSource with the application as user.
  static ColourTable* displayPaletteSource(void* app);
};
