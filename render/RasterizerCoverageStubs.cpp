// Placeholders of the coverage-run members until the coverage code is merged.
#include "render/Rasterizer.h"

CoverageRun* Rasterizer::allocateRun() { return nullptr; }
void Rasterizer::paintCoverageTo(int32_t x) { paintX = x; }
void Rasterizer::accumulateCoverage() {}
void Rasterizer::flushCoveragePixel() {}
void Rasterizer::resetRunPool() {}
void Rasterizer::freeRunPool() {}
