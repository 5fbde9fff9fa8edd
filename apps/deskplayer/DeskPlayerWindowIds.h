// DeskPlayerWindowIds: the timer ids and private messages of the player's
// view window.
#pragma once

#include <cstdint>

#include "winplatform/os/WindowMessages.h"

// Window timers of the view window. The frame timer is the fallback of the
// periodic timer; the caret timer blinks a text field's caret.
inline constexpr uintptr_t kFrameWindowTimerId = 1;
inline constexpr uintptr_t kCaretWindowTimerId = 3;

// The tick the periodic timer's thread posts, with kFrameWindowTimerId as
// its first argument so that one branch handles both sources.
inline constexpr uint32_t kMsgFrameTick = kMsgUser + 1;
// Notices of load requests, handled by the network's window code.
inline constexpr uint32_t kMsgFirstLoadNotice = kMsgUser + 2;
inline constexpr uint32_t kMsgLastLoadNotice = kMsgUser + 8;
