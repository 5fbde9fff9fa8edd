// SyntheticMovie: the one-frame movies written around a loaded image or a
// complete compressed-audio file, so that the loader reads them as movies.
#pragma once

#include <cstdint>

#include "movie/timeline/StreamLoaderTargets.h"

class MovieWriter;
struct AudioFrameHeader;

// The 8 bytes that open a synthetic movie for a timeline of the version:
// the plain signature, version 6, 7 or 8 (below 7, 7, 8 or more) and a
// length field holding kStreamedMovieLength, which the image and
// complete-audio movies overwrite with their total length.
void writeSyntheticHeader(MovieWriter& writer, int32_t timelineVersion);
// The length a streamed synthetic movie declares: larger than any stream,
// so the loader never takes the data as complete before the end tag.
inline constexpr int32_t kStreamedMovieLength = 0x7FFFFFFF;

// The 2-bit sound rate code of a compressed-audio frame's version class
// (0: version 1, 1: version 2, 2: version 2.5) and rate index.
int32_t soundRateCode(int32_t versionClass, int32_t rateIndex);
// 1 unless the frame carries a single channel.
int32_t soundStereoBit(const AudioFrameHeader& header);
// A frame's exact duration in milliseconds.
double audioFrameDurationMs(const AudioFrameHeader& header);

// The largest image side, in pixels, a JPEG is shown at.
inline constexpr int32_t kMaxJpegSide = 2880;

// Writes the movie around an image (type kJpeg, kPng or kGif): a bitmap
// definition, a rectangle shape filled with it, its placement and one
// frame. False, with nothing written, when the image's header does not
// decode (or its size cannot be expressed in a movie).
[[nodiscard]] bool writeImageMovie(MovieWriter& writer, const uint8_t* bytes, int32_t length, MediaType type,
                                   int32_t timelineVersion);

// Writes the movie around a complete compressed-audio file: one sound
// definition from its first frame on. Data without a recognisable first
// frame is written whole.
void writeCompleteAudioMovie(MovieWriter& writer, const uint8_t* bytes, int32_t length, int32_t timelineVersion);

// The image size in pixels a synthetic movie gives the type's bytes; false
// when the header does not decode.
[[nodiscard]] bool readImageSize(const uint8_t* bytes, int32_t length, MediaType type, int32_t* width,
                                 int32_t* height);
