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
}  // namespace PlayerNames
