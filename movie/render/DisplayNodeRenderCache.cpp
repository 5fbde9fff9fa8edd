// The node's built render objects as a cache: released when the node
// changes or goes, and handed to a rasterizer again without rebuilding.
#include "movie/display/DisplayNode.h"
#include "movie/render/FillNodeStore.h"
#include "render/EdgeBuilder.h"
#include "render/Rasterizer.h"
#include "runtime/memory/SmallBlockAllocator.h"

void DisplayNode::releaseRenderCache() {
  // Each edge goes back to the pool that owns its page. Every edge of a
  // node comes from its stage's pool, but the page says so without the
  // stage, which a node being finalised may no longer have.
  while (edges != nullptr) {
    RasterEdge* run = edges;
    SizeClass* pool = pageHeaderOf(run)->owner;
    // The run of edges from the same pool, cut off and returned at once.
    RasterEdge* last = run;
    while (last->next != nullptr && pageHeaderOf(last->next)->owner == pool) last = last->next;
    edges = last->next;
    last->next = nullptr;
    edge_builder::returnEdges(*pool, nullptr, run);
  }
  if (fills != nullptr) {
    FillNode* list = fills;
    fills = nullptr;
    freeFillList(list);
  }
  // An edit-text field would reset its own render cache here; EditableText
  // has no render cache in this engine.
}

void DisplayNode::releaseRenderCacheTree() {
  // Depth first without recursion: the tree may be deep.
  DisplayNode* current = this;
  for (;;) {
    current->releaseRenderCache();
    if (DisplayNode* child = current->firstChild.get()) {
      current = child;
      continue;
    }
    for (;;) {
      if (current == this) return;
      if (DisplayNode* next = current->nextSibling.get()) {
        current = next;
        break;
      }
      current = current->parent.get();
      if (current == nullptr) return;
    }
  }
}

void DisplayNode::addSubtreeEdges(Rasterizer& rasterizer) {
  if (edges != nullptr) (void)rasterizer.addEdges(edges);
  for (DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling) {
    child->addSubtreeEdges(rasterizer);
  }
}
