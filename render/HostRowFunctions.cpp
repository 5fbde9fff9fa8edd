// The host context's row-function table, filled by the renderer on first use.
#include <new>

#include "movie/HostContext.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "runtime/Memory.h"

namespace {

void freeTable(RowFunctionTable* table) { freeMemory(table); }

}  // namespace

const RowFunctionTable* HostContext::rowFunctionTable() {
  RowFunctionTable*& table = m_rowFunctionTable.record;
  if (table == nullptr) {
    void* block = allocMemory(sizeof(RowFunctionTable));
    if (block == nullptr) return nullptr;
    table = new (block) RowFunctionTable;
    m_rowFunctionTable.release = freeTable;
  }
  if (table->ready == 0 || table->simdGeneration != simdPathGeneration()) initRowFunctionTable(*table);
  return table;
}
