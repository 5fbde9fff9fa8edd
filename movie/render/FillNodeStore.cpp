// Fill nodes of built render objects: made one at a time, freed as a list.
#include "movie/render/FillNodeStore.h"

#include <new>

#include "runtime/memory/Memory.h"

FillNode* newFillNode(RowContext* rasterizer) {
  void* block = allocMemory(sizeof(FillNode));
  if (block == nullptr) return nullptr;
  FillNode* fill = new (block) FillNode();
  fill_node::init(*fill, rasterizer);
  return fill;
}

void freeFillList(FillNode* fills) {
  while (fills != nullptr) {
    FillNode* next = fills->next;
    fill_node::dispose(*fills);
    fills->~FillNode();
    freeMemory(fills);
    fills = next;
  }
}
