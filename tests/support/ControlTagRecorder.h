// ControlTagRecorder: a test double of the control-tag seam that keeps every event it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/timeline/ControlTagSeam.h"
#include "movie/display/StageView.h"

class ControlTagRecorder final : public ControlTagSeam {
 public:
  using Records = std::vector<SeamRecord>;

  void receive(const SeamRecord& record) override { m_records.push_back(record); }

  // Makes the stage hand its events here and returns it, so that a fixture
  // can attach the recorder where it makes the stage:
  //   ControlTagRecorder seam;  // declared first: it outlives the stage
  //   std::unique_ptr<StageView> stage{seam.attachTo(new StageView())};
  StageView* attachTo(StageView* stage) {
    stage->setControlTagSeam(this);
    return stage;
  }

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
