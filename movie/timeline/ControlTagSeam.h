// ControlTagSeam: the interface to which the timelines hand the control
// tags, frame actions and clip events that no subsystem takes (the display
// list takes place, move and remove; the player the root start and the
// redraw requests), and its default.
#pragma once

#include <cstdint>

class MovieInstance;

// What reached the seam.
enum class SeamEvent : uint8_t {
  kControlTag,      //!< a control tag other than show frame and frame label; `code` is its tag code
  kFrameActions,    //!< an action block queued for the timeline (tag 12, or runFrameActions)
  kClipEvent,       //!< a clip event sent to the timeline; `code` is its event bit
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
  virtual ~ControlTagSeam() = default;
  // Takes one event; called in the order the events happen.
  virtual void receive(const SeamRecord& record) = 0;
};

// The seam a stage starts with: the events are dropped, as no subsystem
// takes them.
class UnhandledControlTags final : public ControlTagSeam {
 public:
  void receive(const SeamRecord&) override {}
};
