// The renderer's records of a host context: the palette cache and the row-function table.
#include "render/RendererRecords.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>

#include "render/BitmapRecord.h"
#include "render/ColourTable.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"

namespace {

// The table with the bilinear weights the host keeps after it, in one
// block that starts with the table, so the table's pointer frees the block.
struct HostRowFunctionBlock {
  RowFunctionTable table;
  BilinearWeights weights;
};
static_assert(std::is_standard_layout_v<HostRowFunctionBlock> && offsetof(HostRowFunctionBlock, table) == 0,
              "the block is freed through the table's address");
static_assert(std::is_trivially_destructible_v<HostRowFunctionBlock>, "the block is freed as plain memory");

}  // namespace

RendererRecords::~RendererRecords() {
  delete m_colourTableCache;
  freeMemory(m_rowFunctionTable);
}

RendererRecords& RendererRecords::process() {
  static RendererRecords records;
  return records;
}

ColourTableCache* RendererRecords::colourTableCache() {
  if (m_colourTableCache == nullptr) m_colourTableCache = new ColourTableCache;
  return m_colourTableCache;
}

const RowFunctionTable* RendererRecords::rowFunctionTable() {
  RowFunctionTable*& table = m_rowFunctionTable;
  if (table == nullptr) {
    void* memory = allocMemory(sizeof(HostRowFunctionBlock));
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) HostRowFunctionBlock;
    BilinearWeights::build(block->weights);
    table = &block->table;
  }
  if (table->ready == 0 || table->simdGeneration != simdPathGeneration()) {
    initRowFunctionTable(*table);
    table->hostWeights = &reinterpret_cast<HostRowFunctionBlock*>(table)->weights;
    std::copy(std::begin(m_crossingHandlers), std::end(m_crossingHandlers), table->crossingHandlers);
  }
  return table;
}

void RendererRecords::setCrossingHandlers(const CrossingHandler (&handlers)[3]) {
  std::copy(std::begin(handlers), std::end(handlers), m_crossingHandlers);
  if (m_rowFunctionTable != nullptr)
    std::copy(std::begin(handlers), std::end(handlers), m_rowFunctionTable->crossingHandlers);
}
