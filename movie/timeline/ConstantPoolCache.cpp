// ConstantPoolCache: the per-movie cache of the pools that constant-pool operands
// inside a movie's data make.
#include "movie/timeline/ConstantPoolCache.h"

#include "movie/timeline/MovieInstance.h"
#include "runtime/text/AtomMap.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/context/ScriptContext.h"

namespace {

// Room for the pools of a movie's first few actions; the map grows.
constexpr uint32_t kInitialCacheCapacity = 8;

// The position of the operand in the movie's data, or -1 when it lies outside.
int32_t positionInData(const MovieInstance& movie, const uint8_t* operand, int32_t length) {
  const uint8_t* data = movie.data();
  if (data == nullptr || operand < data || length < 0) return -1;
  const intptr_t offset = operand - data;
  if (offset > movie.dataLength() || length > movie.dataLength() - offset) return -1;
  return static_cast<int32_t>(offset);
}

}  // namespace

ConstantPool* constantPoolForOperand(ScriptContext& player, MovieInstance* movie, const uint8_t* operand, int32_t length,
                                     int movieVersion) {
  MovieInstance* owner = movie != nullptr && movie->definingMovie() != nullptr ? movie->definingMovie() : movie;
  const int32_t position = owner != nullptr ? positionInData(*owner, operand, length) : -1;
  if (position < 0) return ConstantPool::build(player.atoms(), operand, length, movieVersion);
  MovieInstance::ConstantPoolCache& cache = owner->constantPoolCache();
  const ScriptValue key = player.internIndex(position);
  void* found = nullptr;
  if (cache.map != nullptr && key.isAtom() && cache.map->find(key, NameComparison::kExact, &found)) {
    return static_cast<ConstantPool*>(found);
  }
  ConstantPool* pool = ConstantPool::build(player.atoms(), operand, length, movieVersion);
  if (pool == nullptr || !key.isAtom()) return pool;
  if (cache.map == nullptr) {
    cache.map = AtomMap::create(player.collector(), kInitialCacheCapacity);
    cache.root.setRange(&cache.map, sizeof cache.map);
  }
  if (cache.map != nullptr) (void)cache.map->insert(key, pool, NameComparison::kExact);
  return pool;
}
