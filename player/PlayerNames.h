// PlayerNames: the fixed names and texts the player puts into script objects.
#pragma once

namespace PlayerNames {
// The member of every level's clip object that holds the player's version.
inline constexpr const char* kVersionTextName = "$playerVersion";
inline constexpr const char* kVersionText = "PMV 8,0,1,0";
inline constexpr const char* kNotANumberName = "NaN";
inline constexpr const char* kInfinityName = "Infinity";
// The file the timing statistics go to.
inline constexpr const char* kTimingFileName = "pmv-timing.txt";
// The tick and the frame clock: the host command that ends a movie the
// player had to abort, and the method a clip's finished sound calls.
inline constexpr const char* kQuitCommandName = "abortMovie";
inline constexpr const char* kSoundDoneMethodName = "onSoundDone";

// URL requests: the prefixes of URLs that the player serves itself (print
// the stage or a clip; call a method of the requesting clip), compared
// without regard to letter case; the print options that select the printed
// area; the scheme that never takes a post body; and what a refused load
// tells the objects waiting for it.
inline constexpr const char* kPrintVectorPrefix = "printvector:";
inline constexpr const char* kPrintBitmapPrefix = "printbitmap:";
inline constexpr const char* kPrintFrameBoundsOption = "framebounds";  //!< each frame's own bounds
inline constexpr const char* kPrintMovieBoundsOption = "moviebounds";  //!< the bounds of every frame together
inline constexpr const char* kMethodCallPrefix = "callmethod:";
inline constexpr const char* kNoBodyScheme = "file";
inline constexpr const char* kDataLoadFinishedName = "loadFinished";
inline constexpr const char* kLoadFailedName = "loadFailed";
inline constexpr const char* kLoadRefusedText = "URL access refused";

// Mouse input: the listener object that every domain's global object may
// hold, and the methods the pointer calls on it.
inline constexpr const char* kPointerListenerName = "Pointer";
inline constexpr const char* kPointerDownMethodName = "onPointerDown";
inline constexpr const char* kPointerUpMethodName = "onPointerUp";
inline constexpr const char* kPointerMoveMethodName = "onPointerMove";
inline constexpr const char* kPointerWheelMethodName = "onPointerWheel";

// Keyboard and focus: the global objects whose methods hear of every key
// and focus change (each domain's global object may hold them), the
// methods a clip's script object gets when it gains and loses the focus,
// and the suffix of the handler a text field's change calls (its
// variable's name followed by the suffix). The members that take a clip
// out of the tab order are among the reserved input member names.
inline constexpr const char* kKeyListenersName = "Keyboard";
inline constexpr const char* kKeyDownMethodName = "onKeyPressed";
inline constexpr const char* kKeyUpMethodName = "onKeyReleased";
inline constexpr const char* kFocusListenersName = "Focus";
inline constexpr const char* kFocusChangedMethodName = "onFocusChanged";
inline constexpr const char* kFocusGainedMethodName = "onFocusGained";
inline constexpr const char* kFocusLostMethodName = "onFocusLost";
inline constexpr const char* kChangeHandlerSuffix = "Changed";

// Desktop shell services: the target a host URL request opens a new
// browser window with.
inline constexpr const char* kNewWindowTarget = "_blank";
}  // namespace PlayerNames
