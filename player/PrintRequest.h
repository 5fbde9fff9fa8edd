// PrintRequest: the one print request a player holds while it prints a
// range of a movie's frames: the pages offered, the pages and printer the
// host's print dialog chose, and what the request restores afterwards.
#pragma once

#include <cstdint>

// The counted handle of the printed movie, kept opaque here.
struct MovieHandle;
// The printer's device context the host's dialog returns (the window
// layer's drawing context type).
struct WindowDc;

// Pages count from 1. The host's print dialog fills fromPage, toPage,
// noPageNumbers and printerDc; a cancelled dialog leaves every field as it
// was.
struct PrintRequest {
  int32_t frameToRestore = 0;
  MovieHandle* movieHandle = nullptr;  //!< not owned by the record
  int32_t savedSuspend = 0;            //!< the player's suspend word while the dialog runs
  int32_t minimumPage = 0;
  int32_t maximumPage = 0;
  int32_t fromPage = 0;
  int32_t toPage = 0;
  uint8_t currentFrameOnly = 0;
  uint8_t noPageNumbers = 0;           //!< 1: the dialog offers no page range
  WindowDc* printerDc = nullptr;       //!< the chosen printer; null until a dialog succeeds
};
