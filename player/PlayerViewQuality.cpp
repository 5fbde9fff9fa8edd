// Player: the anti-aliasing quality, set by number or by name.
#include <strings.h>

#include "player/Player.h"

namespace {

// Code bits of the named qualities.
constexpr int32_t kQualityMask = 0x3;
// These flags lie above the two mask bits, so a code splits cleanly: "best" is 2 | 0x10 = 18,
// which gives level 2 and the best flag.
constexpr int32_t kAutomatic = 0x8;
constexpr int32_t kBest = 0x10;

struct NamedQuality {
  const char* name;
  int32_t code;
};

constexpr NamedQuality kQualityNames[] = {
    {"low", 0},
    {"medium", 1},
    {"high", 2},
    {"best", 2 | kBest},
    {"auto-low", 0 | kAutomatic},
    {"auto-high", 2 | kAutomatic},
};

}  // namespace

void Player::setQuality(int32_t quality) {
  m_quality = quality;
  m_autoQuality = false;
  updateLayout(LayoutRedraw::kNow);
}

bool Player::setQualityByName(const char* name) {
  if (name == nullptr) return false;
  for (const NamedQuality& entry : kQualityNames) {
    // Case is ignored, and an unknown name changes nothing and triggers no layout.
    if (strcasecmp(entry.name, name) != 0) continue;
    m_quality = entry.code & kQualityMask;
    m_bestQuality = (entry.code & kBest) != 0;
    m_autoQuality = (entry.code & kAutomatic) != 0;
    updateLayout(LayoutRedraw::kNow);
    return true;
  }
  return false;
}

const char* Player::qualityName() const {
  // The automatic flag is not reported: after "auto-high" this returns "high". Levels outside 0 to
  // 2, which setQuality stores unchecked, give null.
  switch (m_quality) {
    case 0: return "low";
    case 1: return "medium";
    case 2: return m_bestQuality ? "best" : "high";
    default: return nullptr;
  }
}
