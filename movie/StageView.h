// StageView: the stage of a player; so far what the loader and the
// timelines ask of it: the root movie, the seam for control tags, the
// background colour and device-text use, and the player state the loader
// sets until the player core holds it.
#pragma once

#include <cstdint>

#include "movie/ControlTagSeam.h"
#include "runtime/Memory.h"

class MovieInstance;

class StageView : public EngineObject {
 public:
  // Script limits of the player until a movie sets them.
  static constexpr int32_t kDefaultRecursionLimit = 256;
  static constexpr int32_t kDefaultTimeLimitMs = 15000;
  // The longest time limit a movie may ask for.
  static constexpr int32_t kMaxTimeLimitMs = 60000;

  StageView() = default;
  StageView(const StageView&) = delete;
  StageView& operator=(const StageView&) = delete;

  ControlTagSeam& seam() { return m_seam; }
  void record(const SeamRecord& record) { m_seam.record(record); }

  // The level-0 movie, or null.
  MovieInstance* rootMovie() const { return m_rootMovie; }
  void setRootMovie(MovieInstance* movie) { m_rootMovie = movie; }

  // The background colour (red in bits 0-7), or -1 when no tag set it.
  int64_t backgroundColour() const { return m_backgroundColour; }
  void setBackgroundColour(uint32_t colour) { m_backgroundColour = colour; }
  bool usesDeviceText() const { return m_deviceText; }
  void noteDeviceText() { m_deviceText = true; }

  // ---- Player state kept here until the player core holds it ----
  // Set by a malformed tag; every entry point of the host then quits.
  bool isAborted() const { return m_aborted; }
  void setAborted() { m_aborted = true; }
  bool isPlayerStarted() const { return m_playerStarted; }
  void setPlayerStarted() { m_playerStarted = true; }
  int32_t recursionLimit() const { return m_recursionLimit; }
  int32_t timeLimitMs() const { return m_timeLimitMs; }
  void setScriptLimits(int32_t recursionLimit, int32_t timeLimitMs) {
    m_recursionLimit = recursionLimit;
    m_timeLimitMs = timeLimitMs;
  }
  // The root movie's frame size as the host was told it (twips), or empty.
  int32_t frameWidth() const { return m_frameWidth; }
  int32_t frameHeight() const { return m_frameHeight; }
  void setFrameSize(int32_t width, int32_t height) {
    m_frameWidth = width;
    m_frameHeight = height;
  }

 private:
  ControlTagSeam m_seam;
  MovieInstance* m_rootMovie = nullptr;
  int64_t m_backgroundColour = -1;
  bool m_deviceText = false;
  bool m_aborted = false;
  bool m_playerStarted = false;
  int32_t m_recursionLimit = kDefaultRecursionLimit;
  int32_t m_timeLimitMs = kDefaultTimeLimitMs;
  int32_t m_frameWidth = 0;
  int32_t m_frameHeight = 0;
};
