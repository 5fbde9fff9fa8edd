// EditableTextBindings: the player's table from a variable path to the text fields bound to it.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/text/TextKeyHashTable.h"

// What the bindings ask of a bound text field: to show its variable's new
// value, to show the empty text when its variable is deleted, and after
// either to have the node that shows it drawn again. The fields bound to
// one path are chained through their own next-bound link, first bound last
// in the chain. The text field class derives from this (through
// movie/display/DisplayedTextField.h, which knows the display node).
class BoundTextField {
 public:
  virtual ~BoundTextField() = default;
  // Invalidates the node that shows the field so that it is drawn again;
  // nothing when no node shows it.
  virtual void redrawNode() = 0;
  // Shows value, the variable's value after a change; runs no script.
  virtual void showVariableValue(ScriptValue value) = 0;
  // Replaces the field's text by the empty text.
  virtual void showEmptyText() = 0;
  BoundTextField* nextBound() const { return m_nextBound; }

 private:
  friend class EditableTextBindings;
  BoundTextField* m_nextBound = nullptr;  //!< not owned
};

// Keys are the canonical variable paths, compared exactly; the table owns
// a copy of each. Fields are not owned: a field removes itself before it
// goes. While the table is empty, property puts do no binding upkeep.
class EditableTextBindings : public EngineObject {
 public:
  // Buckets to start with; the table doubles as it fills.
  static constexpr int32_t kInitialBuckets = 15;

  EditableTextBindings();
  ~EditableTextBindings();
  EditableTextBindings(const EditableTextBindings&) = delete;
  EditableTextBindings& operator=(const EditableTextBindings&) = delete;

  bool isEmpty() const { return m_count == 0; }
  // The first text field bound to the variable path, or null.
  BoundTextField* find(const char* variablePath) const;
  // Binds field to the path in front of the fields already bound to it.
  // False when memory fails (nothing changed).
  [[nodiscard]] bool insert(const char* variablePath, BoundTextField& field);
  // Unbinds field from the path; nothing when it is not bound there.
  void remove(const char* variablePath, BoundTextField& field);
  // Every field bound to the path shows the empty text, and its node is
  // invalidated so that it is drawn again.
  void blank(const char* variablePath);
  // Every field bound to the path shows value, and its node is invalidated.
  void deliver(const char* variablePath, ScriptValue value);
  // Unbinds every field from every path; the fields are left as they are
  // and may be bound again.
  void clear();

 private:
  // The fields bound to one path. The head stays put while its path has
  // fields, so binding and unbinding never re-key the table.
  struct Chain {
    BoundTextField* first;
  };
  Chain* chainOf(const char* variablePath) const;

  TextKeyHashTable m_chains;  //!< path -> Chain (allocMemory, owned)
  int32_t m_count = 0;             //!< bound fields
};
