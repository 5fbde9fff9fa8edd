// Fill nodes of built render objects: made one at a time, freed as a list.
#pragma once

#include "render/FillNode.h"

// A fill of the rasterizer (fill_node::init), from allocMemory; null when
// memory fails.
[[nodiscard]] FillNode* newFillNode(RowContext* rasterizer);
// Disposes of and frees every fill of a list linked through `next`.
void freeFillList(FillNode* fills);
