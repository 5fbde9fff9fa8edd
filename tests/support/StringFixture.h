// Test fixtures for script strings and atoms: a collector, an atom table
// and root slots for strings that a test reads after a collection.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"

// The collector scans only registered roots, so strings that a test reads
// after a collection are kept in these slots.
struct RootedSlots {
  static constexpr int kCount = 16;
  void* slots[kCount] = {};
  GcRoot root;
  RootedSlots() { root.setRange(slots, sizeof slots); }
};

class StringFixture : public testing::Test {
 protected:
  void SetUp() override {
    collector = Collector::create(nullptr);
    ASSERT_NE(collector, nullptr);
    atoms = AtomTable::create(*collector, &StringFixture::readVersion, &runningVersion);
    ASSERT_NE(atoms, nullptr);
  }
  void TearDown() override {
    // The table goes first: it unregisters its sweeper from the collector.
    delete atoms;
    delete collector;
  }

  static int readVersion(const void* context) { return *static_cast<const int*>(context); }

  ScriptStringRef make(const char16_t* units, int version = 6) {
    return ScriptStringRef::fromWide(*atoms, units, version);
  }
  static std::u16string text(ScriptStringRef string) {
    ScriptString::Units units = string->units();
    return std::u16string(units.units, static_cast<size_t>(units.length));
  }

  int runningVersion = 6;
  Collector* collector = nullptr;
  AtomTable* atoms = nullptr;
};
