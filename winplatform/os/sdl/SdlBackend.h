// SdlBackend: the window system's backend on a real display through SDL2:
// native windows, presentation of the layer's framebuffers, input events,
// cursor, capture, key state and clipboard text.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "winplatform/os/PlatformBackend.h"

// Makes the SDL backend (SDL's video subsystem on the display the
// environment names); null with the reason in *error when there is no
// display. The caller owns the result.
[[nodiscard]] PlatformBackend* createSdlBackend(std::string* error);

// Lets createBackendFromEnvironment make the SDL backend. The program calls
// it once before choosing its backend.
void registerSdlBackend();

class SdlBackend final : public PlatformBackend {
 public:
  // Use createSdlBackend: SDL's start-up can fail.
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Starts SDL's video subsystem; false with the reason in *error.
  [[nodiscard]] bool start(std::string* error);

  // ---- Windows and the screen (SdlBackend.cpp) ----
  ScreenInfo screen() override;
  NativeWindowId createNativeWindow(const NativeWindowSpec& spec) override;
  void destroyNativeWindow(NativeWindowId id) override;
  void setNativeGeometry(NativeWindowId id, const WinRect& outer) override;
  void setNativeTitle(NativeWindowId id, const char* utf8) override;
  void showNativeWindow(NativeWindowId id, bool show) override;
  bool virtualTime() override { return false; }

  // ---- Presentation (SdlPresent.cpp) ----
  void present(NativeWindowId id, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
               const WinRect& dirty) override;

  // ---- Events (SdlEvents.cpp) ----
  void waitEvents(std::vector<BackendEvent>& out, int64_t timeoutMs) override;
  void wake() override;
  // The backend events of one SDL event appended to out (none for events the
  // window system has no use for); key state follows the key events.
  void translateEvent(const SDL_Event& event, std::vector<BackendEvent>& out);

  // ---- Pointer, keys, clipboard and text input (SdlInput.cpp) ----
  void setCursorShape(CursorShape shape) override;
  void captureMouse(bool capture) override;
  WinPoint pointerPosition() override;
  bool keyDown(int32_t virtualKey) override;
  bool keyToggled(int32_t virtualKey) override;
  [[nodiscard]] bool clipboardText(std::string* out) override;
  [[nodiscard]] bool setClipboardText(const char* utf8) override;
  void startTextInput(NativeWindowId id, const WinRect& area) override;
  void stopTextInput() override;

  // The layer's screen point of a point in the native window's own
  // coordinates.
  WinPoint layerPoint(NativeWindowId id, int32_t x, int32_t y) const;

 private:
  // Where the layer believes a native window is, in its screen
  // coordinates. Points go to the layer relative to this rectangle rather
  // than to where a window manager actually put the window, so that the
  // layer's conversions between screen and client stay right without
  // knowing of moves it did not make.
  struct Placement {
    NativeWindowId id = 0;
    WinRect outer{0, 0, 0, 0};
  };
  const Placement* findPlacement(NativeWindowId id) const;
  Placement* findPlacement(NativeWindowId id);
  static SDL_Window* sdlWindow(NativeWindowId id);

  // Frees the cursors and windows and ends SDL.
  void quitSdl();
  void noteKey(int32_t virtualKey, bool down, bool repeat);
  void finishDrop(std::vector<BackendEvent>& out);

  static constexpr int32_t kKeyCount = 256;

  friend PlatformBackend* createSdlBackend(std::string* error);

  bool m_started = false;
  // Set when createSdlBackend installed SDL's input method for this
  // backend's lifetime.
  bool m_inputMethodInstalled = false;
  // Set when start installed the filter of X errors about gone windows
  // (SdlGoneWindowErrors.h).
  bool m_goneWindowFilter = false;
  uint32_t m_wakeEventType = 0;
  // Set while a wake event waits in SDL's queue, so that wakes from busy
  // threads do not flood it.
  std::atomic<bool> m_wakePending{false};
  // Set when the current wait took a wake event.
  bool m_wokenInWait = false;
  std::vector<Placement> m_placements;
  // Held keys and the toggle bit of each virtual key, as the key events
  // that this backend passed on left them.
  std::array<uint8_t, kKeyCount> m_keyHeld{};
  std::array<uint8_t, kKeyCount> m_keyToggle{};
  // The files of a drop between its begin and complete events.
  bool m_dropOpen = false;
  NativeWindowId m_dropWindow = 0;
  std::vector<std::string> m_dropPaths;
  std::array<SDL_Cursor*, 5> m_cursors{};
  CursorShape m_cursorShape = CursorShape::kArrow;
};
