// Property get and set on script objects of 4, 16 and 256 properties and
// through a three-deep prototype chain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "player/Player.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Owns a player and eight value slots whose memory, sized in bytes, is handed to the root as one
// range. Objects built by objectWith are held there while a benchmark works with raw pointers to
// them.
struct Bench {
  Player* player = Player::create(7);
  ScriptValue held[8];
  GcRoot root;
  Bench() { root.setRange(held, sizeof held); }
  // The slots are cleared and the range unregistered before the player is deleted, because the
  // members themselves are destroyed only after this body, when the player is already gone.
  ~Bench() {
    for (ScriptValue& value : held) value.clear();
    root.unregister();
    delete player;
  }
  // Slot must be 0 to 7, and reusing one replaces the object held there. The object is stored
  // before the loop, so it is already held while names are interned and properties added. A count
  // of 4 gives p0 to p3, each holding its own index.
  ScriptObject* objectWith(int properties, int slot) {
    ScriptObject* object = player->newScriptObject(4);
    held[slot].assignObject(object);
    char text[16];
    for (int index = 0; index < properties; ++index) {
      std::snprintf(text, sizeof text, "p%d", index);
      (void)object->put(player->intern(text), ScriptValue::smallInteger(index), 0);
    }
    return object;
  }
};

// Alternates two names so that the last-hit shortcut does not hide the lookup.
void BM_PropertyGet(benchmark::State& state) {
  Bench bench;
  const int properties = static_cast<int>(state.range(0));
  ScriptObject* object = bench.objectWith(properties, 0);
  const ScriptValue names[2] = {bench.player->intern("p0"), bench.player->intern(properties > 1 ? "p1" : "p0")};
  // Names the last property added only for counts of 4, 16 and 256; another Arg needs its own case
  // here.
  const ScriptValue last = bench.player->intern(properties == 4 ? "p3" : properties == 16 ? "p15" : "p255");
  int turn = 0;
  for (auto _ : state) {
    // One iteration times two lookups; with 4 properties the sequence is p0, p3, p1, p3.
    benchmark::DoNotOptimize(object->findSlot(names[turn & 1], NameComparison::kExact));
    benchmark::DoNotOptimize(object->findSlot(last, NameComparison::kExact));
    ++turn;
  }
}
BENCHMARK(BM_PropertyGet)->Arg(4)->Arg(16)->Arg(256);

void BM_PropertySet(benchmark::State& state) {
  Bench bench;
  const int properties = static_cast<int>(state.range(0));
  ScriptObject* object = bench.objectWith(properties, 0);
  const ScriptValue names[2] = {bench.player->intern("p0"), bench.player->intern(properties > 1 ? "p1" : "p0")};
  int turn = 0;
  for (auto _ : state) {
    // Both names already exist, so the puts overwrite. The mask keeps values within 0 to 65535.
    benchmark::DoNotOptimize(object->put(names[turn & 1], ScriptValue::smallInteger(turn & 0xFFFF), 0));
    ++turn;
  }
}
BENCHMARK(BM_PropertySet)->Arg(4)->Arg(16)->Arg(256);

// A get that misses on the object and two prototypes and hits on the third,
// walked as member lookup walks the chain.
void BM_PrototypeChainGet(benchmark::State& state) {
  Bench bench;
  ScriptObject* base = bench.objectWith(8, 0);
  ScriptObject* current = base;
  // Links slot 0 to 1, 1 to 2 and 2 to 3, leaving current at the far end, the one object given
  // "shared".
  for (int depth = 1; depth <= 3; ++depth) {
    ScriptObject* prototype = bench.objectWith(8, depth);
    ScriptValue link;
    link.setObject(prototype);
    (void)current->setPrototypeLink(link, 0);
    current = prototype;
  }
  (void)current->put(bench.player->intern("shared"), ScriptValue::smallInteger(1), 0);
  const ScriptValue name = bench.player->intern("shared");
  for (auto _ : state) {
    ScriptObject* holder = base;
    PropertySlot* slot = nullptr;
    // Ends at the first hit or a null holder; here the fourth lookup hits.
    while (holder != nullptr && (slot = holder->findSlot(name, NameComparison::kExact)) == nullptr) {
      holder = holder->prototypeOf();
    }
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_PrototypeChainGet);

// A put that goes through the inherited-setter search of a 3-deep chain.
void BM_PrototypeChainSet(benchmark::State& state) {
  Bench bench;
  ScriptObject* base = bench.objectWith(8, 0);
  ScriptObject* current = base;
  // Every object in this chain, base included, has its own p0 to p7.
  for (int depth = 1; depth <= 3; ++depth) {
    ScriptObject* prototype = bench.objectWith(8, depth);
    ScriptValue link;
    link.setObject(prototype);
    (void)current->setPrototypeLink(link, 0);
    current = prototype;
  }
  const ScriptValue name = bench.player->intern("p3");
  int turn = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(base->put(name, ScriptValue::smallInteger(turn++ & 0xFFFF), 0));
  }
}
BENCHMARK(BM_PrototypeChainSet);

}  // namespace
