// movieframes: plays a movie headless through the player's frame step and
// writes every frame the stage shows as a PNG file.
//
//   movieframes MOVIE OUTDIR [--frames N] [--scale S]
//
// OUTDIR is made when it does not exist; the frames go to frame-0001.png,
// frame-0002.png ... N defaults to the movie's frame count; S (a positive
// number, 1 by default) multiplies the stage size. The stage is drawn with
// the finest anti-aliasing unless the movie sets its own quality.
// ENGINE_REVISION (base or later) picks the engine revision as for the tests.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/IntRect.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "tools/support/PngFileWriter.h"

namespace {

constexpr int kUsageError = 64;
constexpr int kInputError = 65;   // the movie cannot be read or is not one
constexpr int kOutputError = 73;  // a frame cannot be written
constexpr int kPlayError = 70;    // the engine could not play or draw it

// Movies larger than this are refused before they are read.
constexpr long kMaxMovieBytes = 256L << 20;
constexpr int32_t kMaxFrames = 100000;
constexpr double kMaxScale = 16.0;
// Sides of the drawn frame, in pixels.
constexpr int32_t kMaxSide = 8192;

const char kUsage[] = "usage: movieframes MOVIE OUTDIR [--frames N] [--scale S]\n";

struct Options {
  const char* movie = nullptr;
  const char* outdir = nullptr;
  int32_t frames = 0;  // 0: the movie's frame count
  double scale = 1.0;
};

[[nodiscard]] bool parseFrames(const char* text, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaxFrames) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

[[nodiscard]] bool parseScale(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > kMaxScale) {
    return false;
  }
  *out = value;
  return true;
}

// Options may come before, between or after the two paths.
[[nodiscard]] bool parseOptions(int argc, char** argv, Options* options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const bool frames = std::strcmp(argument, "--frames") == 0;
    const bool scale = std::strcmp(argument, "--scale") == 0;
    if (frames || scale) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "movieframes: %s needs a value\n", argument);
        return false;
      }
      const char* value = argv[++i];
      if (frames && !parseFrames(value, &options->frames)) {
        std::fprintf(stderr, "movieframes: --frames takes a whole number from 1 to %d, not '%s'\n", kMaxFrames, value);
        return false;
      }
      if (scale && !parseScale(value, &options->scale)) {
        std::fprintf(stderr, "movieframes: --scale takes a number above 0 and at most %g, not '%s'\n", kMaxScale,
                     value);
        return false;
      }
      continue;
    }
    if (argument[0] == '-' && argument[1] != '\0') {
      std::fprintf(stderr, "movieframes: unknown option '%s'\n", argument);
      return false;
    }
    if (positional == 0) options->movie = argument;
    if (positional == 1) options->outdir = argument;
    if (++positional > 2) {
      std::fprintf(stderr, "movieframes: one movie and one output directory, not '%s' as well\n", argument);
      return false;
    }
  }
  if (positional < 2) {
    std::fprintf(stderr, "movieframes: %s\n", positional == 0 ? "no movie given" : "no output directory given");
    return false;
  }
  return true;
}

// The whole file in memory from the engine's allocator; null (with the
// reason printed) when it cannot be read.
uint8_t* readMovieFile(const char* path, int32_t* size) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "movieframes: cannot open %s: %s\n", path, std::strerror(errno));
    return nullptr;
  }
  uint8_t* data = nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "movieframes: cannot read %s: %s\n", path, std::strerror(errno));
  } else if (length > kMaxMovieBytes) {
    std::fprintf(stderr, "movieframes: %s is larger than %ld bytes\n", path, kMaxMovieBytes);
  } else {
    data = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(length > 0 ? length : 1)));
    if (data == nullptr) {
      std::fprintf(stderr, "movieframes: no memory for %s\n", path);
    } else if (std::fread(data, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
      std::fprintf(stderr, "movieframes: cannot read %s: %s\n", path,
                   std::ferror(file) != 0 ? std::strerror(errno) : "the file ended early");
      freeMemory(data);
      data = nullptr;
    }
  }
  std::fclose(file);
  *size = static_cast<int32_t>(length);
  return data;
}

// The plain and the compressed movie signatures, then the version byte.
bool hasMovieSignature(const uint8_t* data, int32_t size) {
  if (size < MovieInstance::kHeaderBytes) return false;
  const bool plain = data[0] == 'P' && data[1] == 'M' && data[2] == 'V';
  const bool compressed = data[0] == 'Z' && data[1] == 'M' && data[2] == 'V';
  return plain || compressed;
}

[[nodiscard]] bool ensureDirectory(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    std::fprintf(stderr, "movieframes: %s is not a directory\n", path);
    return false;
  }
  if (mkdir(path, 0777) == 0) return true;
  std::fprintf(stderr, "movieframes: cannot make the directory %s: %s\n", path, std::strerror(errno));
  return false;
}

// The host of a player without a window: the window and the buffer are the
// stage size times the scale, drawing is always possible and every drawn
// buffer counts as shown.
class HeadlessPlayer : public Player {
 public:
  HeadlessPlayer(HostContext& host, double scale) : Player(host), m_scale(scale) {}

  IntRect clientRect() override { return m_size; }
  IntRect bufferRect() override { return m_size; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }

  // The window size for the root movie's frame; false when a side comes to
  // no pixel or to more than kMaxSide.
  [[nodiscard]] bool sizeWindow(const MovieInstance& root) {
    const double width = std::floor(root.frameWidthInPixels() * m_scale + 0.5);
    const double height = std::floor(root.frameHeightInPixels() * m_scale + 0.5);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    m_size = IntRect{0, static_cast<int32_t>(width), 0, static_cast<int32_t>(height)};
    return true;
  }
  const IntRect& size() const { return m_size; }

 private:
  double m_scale;
  IntRect m_size{0, 0, 0, 0};
};

// Brings the stage's buffer up to date with what the stage shows and
// writes it; false (with the reason printed) when either fails.
[[nodiscard]] bool writeFrame(HeadlessPlayer& player, const char* outdir, int32_t number, int* failure) {
  if (!player.prepareDisplayBuffer(Player::BufferRedraw::kYes)) {
    std::fprintf(stderr, "movieframes: frame %d could not be drawn\n", number);
    *failure = kPlayError;
    return false;
  }
  PixelBuffer* buffer = player.displayBuffer();
  if (buffer == nullptr || !buffer->lockBits()) {
    if (buffer != nullptr) buffer->unlockBits();
    std::fprintf(stderr, "movieframes: frame %d has no pixels to write\n", number);
    *failure = kPlayError;
    return false;
  }
  char path[4096];
  const int length = std::snprintf(path, sizeof path, "%s/frame-%04d.png", outdir, number);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    buffer->unlockBits();
    std::fprintf(stderr, "movieframes: the output directory's path is too long\n");
    *failure = kUsageError;
    return false;
  }
  ptrdiff_t step = 0;
  const uint8_t* first = buffer->pixelAddress(buffer->bounds(), &step);
  const PngWriteResult result = writePngFile(path, first, buffer->width, buffer->height, step);
  buffer->unlockBits();
  if (result != PngWriteResult::kWritten) {
    std::fprintf(stderr, "movieframes: %s: %s\n", path, pngWriteResultText(result));
    *failure = kOutputError;
    return false;
  }
  return true;
}

int playMovie(const Options& options, const uint8_t* data, int32_t size) {
  const int version = data[3];
  HeadlessPlayer* player = Player::createHosted<HeadlessPlayer>(HostContext::process(), version, options.scale);
  if (player == nullptr) {
    std::fprintf(stderr, "movieframes: %s: no player for a movie of version %d\n", options.movie, version);
    return kPlayError;
  }
  // The finest anti-aliasing; a movie that sets its quality overrides it.
  player->setQuality(2);
  MovieInstance* root = player->rootMovie();
  HostStream stream{root, 0, false, 0};
  onHostStreamData(stream, data, size);
  onStreamDone(player, stream);
  int status = 0;
  if (root == nullptr || !root->isHeaderParsed() || root->loadState() < 0) {
    std::fprintf(stderr, "movieframes: %s: the movie header is damaged\n", options.movie);
    status = kInputError;
  } else if (player->aborted()) {
    std::fprintf(stderr, "movieframes: %s: the movie is malformed\n", options.movie);
    status = kInputError;
  } else if (!player->sizeWindow(*root)) {
    std::fprintf(stderr, "movieframes: %s: a stage of %d x %d pixels scaled by %g is not 1 to %d pixels a side\n",
                 options.movie, root->frameWidthInPixels(), root->frameHeightInPixels(), options.scale, kMaxSide);
    status = kUsageError;
  }
  // A header that counts no frame still shows the stage once.
  int32_t frames = options.frames;
  if (frames == 0) frames = root != nullptr && root->frameCount() > 0 ? root->frameCount() : 1;
  // The root start showed the first frame; each later one is a frame step.
  for (int32_t number = 1; status == 0 && number <= frames; ++number) {
    if (number > 1 && !player->playFrame()) {
      std::fprintf(stderr, "movieframes: no memory to play frame %d\n", number);
      status = kPlayError;
      break;
    }
    if (player->aborted()) {
      std::fprintf(stderr, "movieframes: %s: playback stopped at frame %d: the movie is malformed\n", options.movie,
                   number);
      status = kInputError;
      break;
    }
    if (!writeFrame(*player, options.outdir, number, &status)) break;
  }
  if (status == 0) {
    std::printf("movieframes: %d frame%s of %d x %d pixels in %s\n", frames, frames == 1 ? "" : "s",
                player->size().xmax, player->size().ymax, options.outdir);
  }
  delete player;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  EngineRevision revision = EngineRevision::kBase;
  const char* requested = std::getenv("ENGINE_REVISION");
  if (requested != nullptr && (!parseEngineRevision(requested, &revision) || !setEngineRevision(revision))) {
    std::fprintf(stderr, "movieframes: ENGINE_REVISION must be 'base' or 'later'\n");
    return kUsageError;
  }
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  int32_t size = 0;
  uint8_t* data = readMovieFile(options.movie, &size);
  if (data == nullptr) return kInputError;
  int status = kInputError;
  if (!hasMovieSignature(data, size)) {
    std::fprintf(stderr, "movieframes: %s is not a movie (.pmv) file\n", options.movie);
  } else if (ensureDirectory(options.outdir)) {
    status = playMovie(options, data, size);
  } else {
    status = kOutputError;
  }
  freeMemory(data);
  return status;
}
