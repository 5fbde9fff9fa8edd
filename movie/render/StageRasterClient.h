// StageRasterClient: what the stage's rasterizer asks of the player: the
// running version and the matrix form of the code that runs.
#pragma once

#include <cstdint>

#include "render/Rasterizer.h"

class StageView;

class StageRasterClient final : public RasterClient {
 public:
  explicit StageRasterClient(const StageView& stage) : m_stage(stage) {}
  ~StageRasterClient() = default;
  StageRasterClient(const StageRasterClient&) = delete;
  StageRasterClient& operator=(const StageRasterClient&) = delete;

  // The player's running version; 8 for a stage without a player.
  int32_t runningVersion() const override;
  // The display list's version-8 context.
  bool isVersion8Context() const override;
  // The stage keeps no error state of its own that a failed render could
  // set; the rasterizer has already stopped bucketing.
  void raiseRenderFailure() override {}
  // A stage render neither services sound nor waits for device drawing:
  // no device text draws into the stage's buffer.
  void serviceSound() override {}
  void flushPendingDrawing() override {}

 private:
  const StageView& m_stage;
};
