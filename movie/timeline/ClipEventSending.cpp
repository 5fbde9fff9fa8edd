// MovieInstance: the clip events a timeline sends itself as it plays and loads.
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"

// The load and data events of a load go to the late queue, which the tick
// puts in front of the frame actions; enter frame runs on time.
void MovieInstance::sendClipEvent(int32_t event) {
  ClipEventDispatch how;
  const uint32_t bit = static_cast<uint32_t>(event);
  if (bit == ClipEvent::kLoad || bit == ClipEvent::kData) how.lateness = EventLateness::kLate;
  (void)m_clipEvents.dispatch(*this, bit, how);
}
