// The base of every object that the collector allocates, and its storage.
#pragma once

#include <cstddef>
#include <cstdint>

class Collector;
class ScriptContext;

// A collected object: the virtual table pointer comes first. Storage is
// zero-filled and comes from the collector named by the object's page; the
// virtual destructor runs exactly once, either from a delete-expression or
// when the collector finds the object unreachable (finalisation).
//
// A destructor may read other collected objects (even ones dying in the same
// collection, whose storage is given back only after every destructor has
// run), but must not delete another collected object that might be dying at
// the same time; such an object is the collector's to finalise.
class GcObject {
 public:
  virtual ~GcObject();

  // Zero-filled storage from collector (Collector::newObject); null on
  // failure, in which case no constructor runs.
  static void* operator new(size_t size, Collector& collector) noexcept;
  // Storage from the collector that owns near (Collector::newObjectNear).
  static void* operator new(size_t size, const GcObject& near) noexcept;
  // Gives the storage back (Collector::deleteObject).
  static void operator delete(void* storage) noexcept;
  // Matching forms for the placement forms above (used only if a constructor throws).
  static void operator delete(void* storage, Collector&) noexcept;
  static void operator delete(void* storage, const GcObject&) noexcept;

  // The collector that owns this object: the first word of its page.
  Collector& collector() const;

  GcObject(const GcObject&) = delete;
  GcObject& operator=(const GcObject&) = delete;

 protected:
  GcObject() = default;
};

// The player that owns the collector of a collected address (null for other
// addresses and for collectors made without a player).
//
// The later revision also asks for the running movie version of that player
// (ownerRunningVersion); it reads script-context state and is therefore declared
// beside the context, on top of ownerContext.
ScriptContext* ownerContext(const void* collectedAddress);
