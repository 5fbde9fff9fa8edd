// The host context's row-function table, filled by the renderer on first use.
#include <cstddef>
#include <new>
#include <type_traits>

#include "movie/HostContext.h"
#include "render/BitmapRecord.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "runtime/Memory.h"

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

void freeTable(RowFunctionTable* table) { freeMemory(table); }

}  // namespace

const RowFunctionTable* HostContext::rowFunctionTable() {
  RowFunctionTable*& table = m_rowFunctionTable.record;
  if (table == nullptr) {
    void* memory = allocMemory(sizeof(HostRowFunctionBlock));
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) HostRowFunctionBlock;
    BilinearWeights::build(block->weights);
    table = &block->table;
    m_rowFunctionTable.release = freeTable;
  }
  if (table->ready == 0 || table->simdGeneration != simdPathGeneration()) {
    initRowFunctionTable(*table);
    table->hostWeights = &reinterpret_cast<HostRowFunctionBlock*>(table)->weights;
  }
  return table;
}
