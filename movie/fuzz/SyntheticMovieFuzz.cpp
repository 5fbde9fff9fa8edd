// libFuzzer target for the movies written around loaded media: arbitrary bytes wrapped as each image type, as a complete sound, or streamed in chunks, then read back tag by tag.
//
// Byte 0 picks the wrapper (low 3 bits: 0 complete sound, 1 JPEG, 2 PNG,
// 3 GIF, 4 and up streamed sound) and the timeline version (bits 3-4: 6,
// 7, 8, 9); byte 1 the streamed chunk size. The rest is the loaded data.
// The sanitizers catch reads outside it; the checks below catch movies the
// engine's own reader could not walk.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "movie/format/MovieReader.h"
#include "movie/format/MovieWriter.h"
#include "movie/timeline/StreamedAudioMovie.h"
#include "movie/timeline/SyntheticMovie.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Walks every tag from the first after the frame header to the end of the
// bytes; every header must be whole. Returns the show-frame tags seen.
int32_t walkTags(const uint8_t* movie, int32_t size) {
  require(size >= 8);
  MovieReader reader(movie, size, 8, 8, size);
  (void)reader.readRect();
  int32_t at = reader.position() + 4;
  int32_t shows = 0;
  while (at < size) {
    MovieReader tag(movie, size, at, 8, size);
    const int32_t code = tag.readTagHeader(size);
    require(code >= 0);
    require(tag.tagEnd() > at && tag.tagEnd() <= size);
    if (code == 1) ++shows;
    at = tag.tagEnd();
  }
  require(at == size);
  return shows;
}

uint32_t lengthField(const uint8_t* movie) {
  return movie[4] | static_cast<uint32_t>(movie[5]) << 8 | static_cast<uint32_t>(movie[6]) << 16 |
         static_cast<uint32_t>(movie[7]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t mode = data[0] & 7;
  const int32_t version = 6 + ((data[0] >> 3) & 3);
  const int32_t chunk = 1 + data[1] * 23;
  const uint8_t* bytes = data + 2;
  const int32_t length = static_cast<int32_t>(size - 2);

  if (mode < 4) {
    MovieWriter writer;
    if (mode == 0) {
      writeCompleteAudioMovie(writer, bytes, length, version);
    } else if (!writeImageMovie(writer, bytes, length, static_cast<MediaType>(mode), version)) {
      require(writer.length() == 0);
      return 0;
    }
    require(lengthField(writer.data()) == static_cast<uint32_t>(writer.length()));
    const int32_t shows = walkTags(writer.data(), writer.length());
    require(shows == (mode == 0 ? 0 : 1));
    return 0;
  }

  StreamedAudioMovie stream;
  if (!stream.hasStorage()) return 0;
  std::vector<uint8_t> movie;
  int32_t frames = 0;
  for (int32_t at = 0; at < length; at += chunk) {
    const int32_t piece = length - at < chunk ? length - at : chunk;
    MovieWriter writer;
    StreamedAudioMovie::CallTotals totals;
    for (int32_t offset = 0; offset < piece; offset += StreamedAudioMovie::kPieceBytes) {
      const int32_t part = piece - offset < StreamedAudioMovie::kPieceBytes ? piece - offset : StreamedAudioMovie::kPieceBytes;
      stream.addPiece(bytes + at + offset, part);
      stream.takeFrames(writer, version, offset + part < piece, totals, &frames);
    }
    stream.finishCall(writer, totals);
    require(stream.ring().held() < StreamedAudioMovie::kRingBytes);
    movie.insert(movie.end(), writer.data(), writer.data() + writer.length());
  }
  if (movie.empty()) {
    require(frames == 0);
    return 0;
  }
  const int32_t shows = walkTags(movie.data(), static_cast<int32_t>(movie.size()));
  require(shows == frames);
  return 0;
}
