// EditableTextBindings: the player's table from a variable path to the text fields bound to it.
#pragma once

#include "runtime/Memory.h"

class EditableText;

// Until text fields exist no field is ever bound, so the table is always
// empty; property puts test isEmpty before they do any binding upkeep.
class EditableTextBindings : public EngineObject {
 public:
  bool isEmpty() const { return m_count == 0; }
  // The first text field bound to the variable path, or none.
  EditableText* find(const char* variablePath) const {
    (void)variablePath;
    return nullptr;
  }

 private:
  int m_count = 0;  //!< bound fields
};
