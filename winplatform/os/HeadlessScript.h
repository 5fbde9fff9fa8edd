// A script of input and snapshots that drives a headless whole-process run:
// the file DESKPLAYER_HEADLESS_SCRIPT names, one command a line:
//   wait MS          let MS milliseconds of virtual time pass
//   move X Y         move the pointer (screen coordinates)
//   click X Y        press and release the left button there
//   rightclick X Y   the same with the right button
//   key VK           press and release a virtual key (decimal or 0x hex)
//   type TEXT        type the rest of the line (without its outer blanks)
//   drop PATH        drop the file named by the rest of the line on the main window
//   snapshot PATH    write the main window as shown, with windows above it (.png, else .ppm)
//   close            ask the main window to close
//   quit             end the message loop with code 0
// Blank lines and lines starting with # are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HeadlessBackend;

enum class ScriptCommand { kWait, kMove, kClick, kRightClick, kKey, kType, kDrop, kSnapshot, kClose, kQuit };

struct ScriptStep {
  ScriptCommand command = ScriptCommand::kWait;
  int32_t line = 0;
  int32_t x = 0;  // pointer commands; the time of wait; the key of key
  int32_t y = 0;
  std::string text;  // type, drop, snapshot
};

class HeadlessScript {
 public:
  // Null with "script line N: ..." in *error when a line is not a command.
  [[nodiscard]] static std::unique_ptr<HeadlessScript> parse(std::string_view text, std::string* error);
  // As parse, of a file; null with a message when it cannot be read.
  [[nodiscard]] static std::unique_ptr<HeadlessScript> load(const char* path, std::string* error);

  const std::vector<ScriptStep>& steps() const { return m_steps; }

  // The loop is idle: runs steps up to the next one that queues input or
  // waits. True when something was queued. Past the end the main window is
  // asked to close, and then the loop is asked to quit, so that a run
  // always ends.
  bool runNext(HeadlessBackend& backend);
  // While waiting: the virtual time (nanoseconds) at which the script goes on.
  [[nodiscard]] bool resumeTime(uint64_t* ns) const;
  bool finished() const { return m_next >= m_steps.size(); }

 private:
  explicit HeadlessScript(std::vector<ScriptStep> steps) : m_steps(std::move(steps)) {}
  // Runs one step; true when it queued something.
  bool runStep(const ScriptStep& step, HeadlessBackend& backend);

  std::vector<ScriptStep> m_steps;
  size_t m_next = 0;
  bool m_waiting = false;
  uint64_t m_resumeNs = 0;
  bool m_closeAsked = false;
};

// Writes the top-level window's presented pixels, with the visible windows
// above it (popup menus, dialogs) laid over them as a screen shows them, to
// path: PNG when the name ends in .png, else binary PPM. False when there are
// no pixels or the file cannot be written.
[[nodiscard]] bool writeWindowSnapshot(HeadlessBackend& backend, struct Window* window, const std::string& path);
