// Calls a blend form with the mode as a compile-time constant.
#pragma once

#include <cstdint>
#include <type_traits>

template <uint8_t kMode>
using BlendModeConstant = std::integral_constant<uint8_t, kMode>;

// f(BlendModeConstant<mode>) for modes 3..14; every other value blends as
// normal (mode 1).
template <typename F>
inline void withBlendMode(uint8_t mode, F&& f) {
  switch (mode) {
    case 3: f(BlendModeConstant<3>{}); return;
    case 4: f(BlendModeConstant<4>{}); return;
    case 5: f(BlendModeConstant<5>{}); return;
    case 6: f(BlendModeConstant<6>{}); return;
    case 7: f(BlendModeConstant<7>{}); return;
    case 8: f(BlendModeConstant<8>{}); return;
    case 9: f(BlendModeConstant<9>{}); return;
    case 10: f(BlendModeConstant<10>{}); return;
    case 11: f(BlendModeConstant<11>{}); return;
    case 12: f(BlendModeConstant<12>{}); return;
    case 13: f(BlendModeConstant<13>{}); return;
    case 14: f(BlendModeConstant<14>{}); return;
    default: f(BlendModeConstant<1>{}); return;
  }
}
