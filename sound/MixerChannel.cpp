// MixerChannel: making and releasing counted channels.
#include "sound/MixerChannel.h"

#include <cassert>

MixerChannel* MixerChannel::create(MovieInstance* owner) { return new MixerChannel(owner); }

void MixerChannel::release() {
  assert(m_references > 0);
  if (--m_references == 0) delete this;
}
