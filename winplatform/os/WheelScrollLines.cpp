// WheelScrollLines: the wheel setting read from the environment.
#include "winplatform/os/WheelScrollLines.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kVariable[] = "DESKPLAYER_WHEEL_SCROLL_LINES";
constexpr char kPageText[] = "page";
// A notch that scrolls more than this many lines is no setting anyone means.
constexpr long kMostLines = 100;

}  // namespace

bool wheelScrollLines(int32_t* lines) {
  const char* text = std::getenv(kVariable);
  if (text == nullptr || *text == '\0') {
    *lines = kDefaultWheelScrollLines;
    return true;
  }
  if (std::strcmp(text, kPageText) == 0) {
    *lines = kWheelScrollsPage;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > kMostLines) return false;
  *lines = static_cast<int32_t>(value);
  return true;
}
