// The demo movie that scripts/play shows when no movie is given, written
// with the test builders: tools/demomovie saves it, tests play it.
//
// The movie (320 x 240 pixels, 12 frames a second) has a gradient panel, a
// red square that slides to the right over frames 1 to 12 and then stops
// there, a round lamp and a blue button. Releasing the button over it adds 1
// to the root variable `pressed`, traces "button pressed N" and turns the
// lamp from grey to green (the lamp clip shows its second frame).
#pragma once

#include <cstdint>

#include "tests/support/MovieBuilder.h"

namespace demo_movie {

inline constexpr int32_t kStageWidth = 320;   //!< pixels
inline constexpr int32_t kStageHeight = 240;  //!< pixels
inline constexpr int32_t kFrames = 12;
// Where the button and the lamp are, in stage pixels.
inline constexpr int32_t kButtonCentreX = 160;
inline constexpr int32_t kButtonCentreY = 190;
inline constexpr int32_t kLampCentreX = 160;
inline constexpr int32_t kLampCentreY = 105;
// Colour words: red in the low byte, alpha in the high one.
inline constexpr uint32_t kLampOffColour = 0xFF909090;
inline constexpr uint32_t kLampOnColour = 0xFF30C040;

}  // namespace demo_movie

// The whole movie, plain (not compressed).
ByteVector buildDemoMovie();
