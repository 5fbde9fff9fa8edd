// RendererRecords: the renderer's records that a host context keeps for its players.
#pragma once

#include "render/RasterEdge.h"
#include "runtime/memory/Memory.h"

class ColourTableCache;
struct RowFunctionTable;

// The shared palette cache and the row-function table, each made on first
// use and freed with the records. The host context owns one; buffers made
// without a host use the process's.
class RendererRecords : public EngineObject {
 public:
  RendererRecords() = default;
  // Frees the cache record (the tables in it are not walked) and the
  // row-function block.
  ~RendererRecords();
  RendererRecords(const RendererRecords&) = delete;
  RendererRecords& operator=(const RendererRecords&) = delete;

  // The records of the process, for buffers made without a host context.
  static RendererRecords& process();

  // The cache of shared palettes, made on first use; null when it cannot
  // be allocated (the next call tries again).
  [[nodiscard]] ColourTableCache* colourTableCache();
  // The row-function table, filled on first use (and again when a test
  // changed the processor path since); null when it cannot be allocated.
  [[nodiscard]] const RowFunctionTable* rowFunctionTable();
  // The rasterizer's crossing handlers for edge rules 0, 1 and 2: kept here
  // and put into the table's slots now and whenever the table is filled
  // again.
  void setCrossingHandlers(const CrossingHandler (&handlers)[3]);

 private:
  CrossingHandler m_crossingHandlers[3] = {};
  ColourTableCache* m_colourTableCache = nullptr;
  // The table is the first member of a block that also holds the bilinear
  // weights it points at, so the table's address frees the block.
  RowFunctionTable* m_rowFunctionTable = nullptr;
};
