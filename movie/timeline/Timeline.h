// Timeline flags and the results of tag processing, shared by the loader,
// the tag dispatcher and frame navigation.
#pragma once

#include <cstdint>

// Bits of MovieInstance::flags().
namespace TimelineFlag {
inline constexpr uint16_t kLoop = 0x01;
inline constexpr uint16_t kPlaying = 0x02;
inline constexpr uint16_t kPlayingMirror = 0x04;  //!< set and cleared together with kPlaying
inline constexpr uint16_t kUnloaded = 0x08;
inline constexpr uint16_t kEnded = 0x10;          //!< the end tag was read
// The current frame was shown out of turn (a clip made by script seeks its
// first frame at once): the next advance does nothing but clear it, and a
// placement that finds it set does not seek the first frame again.
inline constexpr uint16_t kSkipAdvance = 0x20;
inline constexpr uint16_t kSilentReplay = 0x40;   //!< no actions, no sounds
inline constexpr uint16_t kResyncSound = 0x80;
inline constexpr uint16_t kSoundStalled = 0x100;
inline constexpr uint16_t kRemoved = 0x200;
}  // namespace TimelineFlag

// Results of processOneTag, runToFrame and seekFrame; other negative
// values are load failures (the timeline's load state).
namespace TagResult {
inline constexpr int32_t kEnded = 2;
inline constexpr int32_t kWait = 1;
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kMalformed = -1;
inline constexpr int32_t kNoMemory = -2;
}  // namespace TagResult

// Whether a seek replays the frames before its target with the display list
// rebuilding, or simply runs on.
enum class SeekMode {
  kRunOn,
  kRebuild,
};

// Whether an advance moves a stopped timeline too, rebuilding its frame.
enum class AdvanceMode {
  kIfPlaying,
  kForced,
};

// Whether startPlaying goes back to frame 0 from the last frame.
enum class Rewind {
  kNo,
  kAtEnd,
};
