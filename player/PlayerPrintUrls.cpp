// Player: print URLs: the print mode and area a URL asks for, and the clip
// its target text names.
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/text/CText.h"

namespace {

// Print modes: vectors, or a bitmap of the page; the area options add to it.
constexpr int32_t kPrintVectors = 0x01;
constexpr int32_t kPrintBitmap = 0x21;
constexpr int32_t kPrintFrameBounds = 0x10;
constexpr int32_t kPrintMovieBounds = 0x08;

}  // namespace

int32_t Player::handlePrintUrl(const char* url, const char* target) {
  if (url == nullptr) return 0;
  int32_t mode = kPrintVectors;
  const char* rest = skipPrefixNoCase(url, PlayerNames::kPrintVectorPrefix);
  if (rest == nullptr) {
    mode = kPrintBitmap;
    rest = skipPrefixNoCase(url, PlayerNames::kPrintBitmapPrefix);
  }
  if (rest == nullptr) return 0;
  // The path walk only finds clips the running code may reach; any other
  // target prints the whole stage.
  MovieInstance* clip = target != nullptr && target[0] != 0 ? findClipByPath(nullptr, target) : nullptr;
  const char* option = nullptr;
  if (equalsNoCase(rest, PlayerNames::kPrintFrameBoundsOption)) {
    mode += kPrintFrameBounds;
  } else if (equalsNoCase(rest, PlayerNames::kPrintMovieBoundsOption)) {
    mode += kPrintMovieBounds;
  } else if (rest[0] != 0) {
    option = rest;
  }
  const char* const saved = m_printOption;
  m_printOption = option;
  (void)printTarget(clip, mode);
  m_printOption = saved;
  return 1;
}
