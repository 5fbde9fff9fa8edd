// The pixel format of the stage's display buffers on this screen, chosen by the blit benchmark.
#include "winplatform/host/ScreenPixelFormat.h"

#include "winplatform/host/BlitBenchmark.h"

namespace {

int32_t g_preferredScreenFormat = kScreenFormatNotMeasured;
// The screen depth the preferred format was measured on.
int32_t g_measuredScreenBits = 0;

}  // namespace

int32_t preferredScreenFormat() { return g_preferredScreenFormat; }

int32_t screenBufferFormat(int32_t screenBits, BlitTiming& timing) {
  if (g_preferredScreenFormat == kScreenFormatNotMeasured || g_measuredScreenBits != screenBits) {
    g_preferredScreenFormat = chooseBlitFormat(screenBits, timing);
    g_measuredScreenBits = screenBits;
  }
  return g_preferredScreenFormat;
}

void forgetPreferredScreenFormat() {
  g_preferredScreenFormat = kScreenFormatNotMeasured;
  g_measuredScreenBits = 0;
}
