// Global memory blocks: a table of owned blocks by never-reused handle.
#include "winplatform/os/GlobalMemory.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct GlobalBlock {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// One mutex guards both the map and the counter, so each function below holds it while it touches
// either.
struct GlobalTable {
  std::mutex lock;
  std::map<GlobalHandle, GlobalBlock> blocks;
  GlobalHandle lastHandle = 0;
};

GlobalTable& table() {
  static GlobalTable blocks;
  return blocks;
}

}  // namespace

GlobalHandle globalAlloc(size_t bytes) {
  // An empty request still gets one byte, so a size of 0 from globalSize means the handle names no
  // block.
  if (bytes == 0) bytes = 1;
  GlobalBlock block;
  block.bytes.reset(new (std::nothrow) uint8_t[bytes]());
  if (block.bytes == nullptr) return 0;
  block.size = bytes;
  GlobalTable& all = table();
  std::lock_guard<std::mutex> hold(all.lock);
  // Counting up before use makes the first handle 1, which keeps 0 free to mean failure.
  const GlobalHandle handle = ++all.lastHandle;
  all.blocks.emplace(handle, std::move(block));
  return handle;
}

void globalFree(GlobalHandle handle) {
  if (handle == 0) return;
  GlobalTable& all = table();
  std::lock_guard<std::mutex> hold(all.lock);
  // Erasing the entry also releases its bytes, through the unique_ptr.
  all.blocks.erase(handle);
}

// The lock covers the lookup only; the caller must keep other threads from freeing the block while
// it uses the address.
void* globalData(GlobalHandle handle) {
  GlobalTable& all = table();
  std::lock_guard<std::mutex> hold(all.lock);
  auto found = all.blocks.find(handle);
  return found == all.blocks.end() ? nullptr : found->second.bytes.get();
}

size_t globalSize(GlobalHandle handle) {
  GlobalTable& all = table();
  std::lock_guard<std::mutex> hold(all.lock);
  auto found = all.blocks.find(handle);
  return found == all.blocks.end() ? 0 : found->second.size;
}

int32_t liveGlobalBlocks() {
  GlobalTable& all = table();
  std::lock_guard<std::mutex> hold(all.lock);
  return static_cast<int32_t>(all.blocks.size());
}
