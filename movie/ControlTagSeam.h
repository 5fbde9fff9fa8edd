// ControlTagSeam: where the timelines hand the control tags, frame actions,
// clip events and stage requests that no subsystem takes yet (the display
// list takes place, move and remove); for now it records what it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Memory.h"

class MovieInstance;

// What reached the seam.
enum class SeamEvent : uint8_t {
  kControlTag,      //!< a control tag other than show frame and frame label; `code` is its tag code
  kFrameActions,    //!< an action block queued for the timeline (tag 12, or runFrameActions)
  kClipEvent,       //!< a clip event sent to the timeline; `code` is its event bit
  kLayout,          //!< the stage laid out
  kStartClock,      //!< the frame timer started
  kRunActions,      //!< the queued actions asked to run
  kRedraw,          //!< the host asked to redraw
};

struct SeamRecord {
  SeamEvent event = SeamEvent::kControlTag;
  MovieInstance* timeline = nullptr;
  int32_t code = 0;        //!< tag code or event bit
  int32_t bodyStart = 0;   //!< offset of the tag body in the timeline's data
  int32_t bodyEnd = 0;     //!< offset of the tag end
  int32_t frame = 0;       //!< the timeline's current frame when it came
};

class ControlTagSeam {
 public:
  using Records = std::vector<SeamRecord, EngineAllocator<SeamRecord>>;

  void record(const SeamRecord& record) { m_records.push_back(record); }
  const Records& records() const { return m_records; }
  void clear() { m_records.clear(); }
  // Records of the event (and code, when code is 0 or more).
  int32_t countOf(SeamEvent event, int32_t code = -1) const {
    int32_t count = 0;
    for (const SeamRecord& r : m_records) count += r.event == event && (code < 0 || r.code == code);
    return count;
  }

 private:
  Records m_records;
};
