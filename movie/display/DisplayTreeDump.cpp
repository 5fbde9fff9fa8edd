// DisplayTreeDump: writing the tree as text and checking its structure.
#include "movie/display/DisplayTreeDump.h"

#include <cstdio>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"

namespace {

constexpr uint32_t kChangeBits = DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged;
// Room for one line: depth, a 63-character name and six matrix numbers.
constexpr size_t kLineRoom = 256;
constexpr size_t kNameRoom = 64;

void appendName(const DisplayNode& node, char* out, size_t room) {
  const ScriptValue name = node.name.value();
  if (!name.isString()) {
    std::snprintf(out, room, "-");
    return;
  }
  char* text = name.stringToUtf8();
  std::snprintf(out, room, "%s", text != nullptr && text[0] != 0 ? text : "\"\"");
  freeMemory(text);
}

// False when the text cannot grow.
[[nodiscard]] bool dumpChildren(const DisplayNode& parent, int32_t level, DumpFlags flags, DumpText* out) {
  for (const DisplayNode* child = parent.firstChild; child != nullptr; child = child->nextSibling) {
    for (int32_t blank = 0; blank < level * 2; ++blank) {
      if (!out->appendChar(' ')) return false;
    }
    const DumpText line = DisplayTreeDump::describe(*child, flags);
    if (!line.isSet() || !out->appendString(line) || !out->appendChar('\n')) return false;
    if (!dumpChildren(*child, level + 1, flags, out)) return false;
  }
  return true;
}

}  // namespace

DumpText DisplayTreeDump::describe(const DisplayNode& node, DumpFlags flags) {
  char name[kNameRoom];
  appendName(node, name, sizeof name);
  const Matrix2D& m = node.matrix;
  char matrix[kLineRoom / 2];
  if (m.isFloat()) {
    std::snprintf(matrix, sizeof matrix, "f[%g %g %g %g %d %d]", Matrix2D::asFloat(m.a), Matrix2D::asFloat(m.b),
                  Matrix2D::asFloat(m.c), Matrix2D::asFloat(m.d), m.tx, m.ty);
  } else {
    std::snprintf(matrix, sizeof matrix, "[%d %d %d %d %d %d]", Matrix2D::asFixed(m.a), Matrix2D::asFixed(m.b),
                  Matrix2D::asFixed(m.c), Matrix2D::asFixed(m.d), m.tx, m.ty);
  }
  const uint32_t shown = flags == DumpFlags::kStable ? node.flags & ~kChangeBits : node.flags;
  const int id = node.definition != nullptr ? node.definition->id : -1;
  const int kind = node.definition != nullptr ? static_cast<int>(node.definition->kind) : -1;
  char line[kLineRoom];
  std::snprintf(line, sizeof line, "%d %s #%d k%d %s 0x%x", node.depth, name, id, kind, matrix, shown);
  return DumpText(line);
}

DumpText DisplayTreeDump::dump(const DisplayNode& root, DumpFlags flags) {
  DumpText out;
  if (!out.assign("") || !dumpChildren(root, 0, flags, &out)) out.clear();
  return out;
}

bool DisplayTreeDump::isConsistent(const DisplayNode& root, int32_t maxNodes) {
  int32_t visited = 0;
  const DisplayNode* parent = &root;
  const DisplayNode* child = root.firstChild;
  const DisplayNode* previous = nullptr;
  // Depth-first without a stack: down to the first child, along siblings,
  // and back up through the parent links that the check has just verified.
  for (;;) {
    if (child != nullptr) {
      if (++visited > maxNodes) return false;
      if (child->parent != parent) return false;
      if (child->extras.get() == nullptr) return false;
      if (previous != nullptr && previous->depth > child->depth) return false;
      if (child->firstChild != nullptr) {
        parent = child;
        previous = nullptr;
        child = child->firstChild;
        continue;
      }
      previous = child;
      child = child->nextSibling;
      continue;
    }
    if (parent == &root) return true;
    previous = parent;
    child = parent->nextSibling;
    parent = parent->parent;
  }
}
