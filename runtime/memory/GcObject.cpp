// Storage of collected objects and the lookups from an address to its owners.
#include "runtime/memory/GcObject.h"

#include "runtime/memory/Collector.h"

GcObject::~GcObject() = default;

void* GcObject::operator new(size_t size, Collector& collector) noexcept { return collector.newObject(size); }

void* GcObject::operator new(size_t size, const GcObject& near) noexcept {
  return Collector::newObjectNear(size, near);
}

void GcObject::operator delete(void* storage) noexcept {
  if (storage == nullptr) return;
  // The owner is looked up from the address alone; storage that no collector owns is left
  // untouched.
  Collector* collector = Collector::owning(storage);
  if (collector != nullptr) collector->deleteObject(static_cast<GcObject*>(storage));
}

void GcObject::operator delete(void* storage, Collector& collector) noexcept {
  // Reached only when a constructor throws, so there is no finished object: the block goes to
  // freeBlock, not deleteObject.
  if (storage != nullptr) collector.freeBlock(storage);
}

void GcObject::operator delete(void* storage, const GcObject&) noexcept { operator delete(storage); }

Collector& GcObject::collector() const {
  // Clearing the offset bits gives the start of the page, whose first word is the Collector
  // pointer: with 4 KB pages, an object at 0x12340 reads it at 0x12000.
  return **reinterpret_cast<Collector* const*>(reinterpret_cast<uintptr_t>(this) & ~kPageOffsetMask);
}

ScriptContext* ownerContext(const void* collectedAddress) {
  Collector* collector = Collector::owning(collectedAddress);
  return collector == nullptr ? nullptr : collector->ownerContext();
}
