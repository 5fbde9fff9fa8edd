// DisplayTreeDump: a text picture of a display tree, one line per node, and
// a structural check of the tree; used by tests and the movie tools.
#pragma once

#include <cstdint>

#include "runtime/text/ByteString.h"

class DisplayNode;

// The dump's text: unset (reading as the empty text) when memory runs out.
using DumpText = ByteString;

// Which flag bits a dump shows. The change-marking bits (Changed,
// DescendantChanged) flip with every invalidation and update pass, so the
// stable form leaves them out.
enum class DumpFlags : uint8_t {
  kStable,
  kAll,
};

class DisplayTreeDump {
 public:
  // Each node below root (root itself not shown) as
  //   <indent>depth name #id kind matrix flags
  // with two blanks of indent per level, the name "-" when unnamed, the
  // matrix as "[a b c d tx ty]" (16.16 integers, or "f[...]" with floats),
  // the flags in hexadecimal. Lines end with '\n'.
  static DumpText dump(const DisplayNode& root, DumpFlags flags = DumpFlags::kStable);
  // One node's line without indent or newline.
  static DumpText describe(const DisplayNode& node, DumpFlags flags = DumpFlags::kStable);
  // Every child names its parent, depths never decrease along a list, and
  // no list loops (at most maxNodes nodes are visited).
  static bool isConsistent(const DisplayNode& root, int32_t maxNodes = 1 << 24);
};
