// A test fixture that gives each test a collector of its own.
#pragma once

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/values/ScriptValue.h"

// Makes a collector with no owning player before each test and deletes it
// (finalising whatever it still holds) after.
class CollectorFixture : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
  }
  void TearDown() override { delete m_collector; }

  Collector& collector() { return *m_collector; }

  // A stand-in for an atom: any collected block aligned on 8 bytes, tagged 5.
  ScriptValue makeAtom() {
    void* block = collector().allocate(16, 0, 3);
    EXPECT_NE(block, nullptr);
    return ScriptValue::fromPointer(block, ValueTag::kAtom);
  }

 private:
  Collector* m_collector = nullptr;
};
