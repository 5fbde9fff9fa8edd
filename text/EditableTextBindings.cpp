// EditableTextBindings: binding and unbinding text fields by variable path,
// and blanking the fields of a deleted variable.
#include "text/EditableTextBindings.h"

#include "runtime/text/CText.h"

// Each variable path maps to a heap-allocated chain head, and the fields bound to it are linked
// through themselves, so a changed or deleted variable reaches them by one lookup and a walk.
// insert makes the head with a path's first field and remove frees it with the last, so between
// calls no chain in the table is empty.
EditableTextBindings::EditableTextBindings()
    : m_chains(kInitialBuckets, TextKeyHashTable::kKeysExact | TextKeyHashTable::kOwnsKeys) {}

// The fields' own links are left as they are; only clear() resets them.
EditableTextBindings::~EditableTextBindings() {
  // The table frees its keys; the chain heads are this table's.
  m_chains.visitAll([](HashTable::Word chain, void*) { freeMemory(reinterpret_cast<Chain*>(chain)); }, nullptr);
}

void EditableTextBindings::clear() {
  // A field keeps no link into a chain that is gone, so that binding it
  // again starts a chain of its own.
  m_chains.visitAll(
      [](HashTable::Word word, void*) {
        Chain* chain = reinterpret_cast<Chain*>(word);
        while (BoundTextField* field = chain->first) {
          // The head moves on before the link is wiped, as that link is the only way to the rest.
          chain->first = field->m_nextBound;
          field->m_nextBound = nullptr;
        }
        freeMemory(chain);
      },
      nullptr);
  (void)m_chains.clear();
  m_count = 0;
}

EditableTextBindings::Chain* EditableTextBindings::chainOf(const char* variablePath) const {
  HashTable::Word chain = 0;
  if (variablePath == nullptr || !m_chains.find(variablePath, &chain)) return nullptr;
  return reinterpret_cast<Chain*>(chain);
}

BoundTextField* EditableTextBindings::find(const char* variablePath) const {
  const Chain* chain = chainOf(variablePath);
  return chain != nullptr ? chain->first : nullptr;
}

bool EditableTextBindings::insert(const char* variablePath, BoundTextField& field) {
  if (variablePath == nullptr) return false;
  Chain* chain = chainOf(variablePath);
  if (chain == nullptr) {
    chain = static_cast<Chain*>(allocMemory(sizeof(Chain)));
    char* key = duplicateText(variablePath);
    // On failure the key and the head still belong to this call, and neither the field nor the
    // count has changed.
    if (chain == nullptr || key == nullptr || !m_chains.insert(key, reinterpret_cast<HashTable::Word>(chain))) {
      freeMemory(chain);
      freeMemory(key);
      return false;
    }
    chain->first = nullptr;
  }
  // Binding A, then B gives B, A. The old link is overwritten, so the field must not be in a chain
  // already.
  field.m_nextBound = chain->first;
  chain->first = &field;
  m_count += 1;
  return true;
}

void EditableTextBindings::remove(const char* variablePath, BoundTextField& field) {
  Chain* chain = chainOf(variablePath);
  if (chain == nullptr) return;
  // link addresses the pointer that leads to a field, so unlinking the first needs no separate
  // case.
  BoundTextField** link = &chain->first;
  while (*link != nullptr && *link != &field) link = &(*link)->m_nextBound;
  if (*link == nullptr) return;
  *link = field.m_nextBound;
  field.m_nextBound = nullptr;
  m_count -= 1;
  if (chain->first == nullptr) {
    (void)m_chains.remove(variablePath);
    freeMemory(chain);
  }
}

void EditableTextBindings::blank(const char* variablePath) {
  // The next link is read after both calls, so neither may unbind or destroy the field.
  for (BoundTextField* field = find(variablePath); field != nullptr; field = field->nextBound()) {
    field->showEmptyText();
    field->redrawNode();
  }
}

void EditableTextBindings::deliver(const char* variablePath, ScriptValue value) {
  // A null or unbound path yields no first field, so nothing happens.
  for (BoundTextField* field = find(variablePath); field != nullptr; field = field->nextBound()) {
    field->showVariableValue(value);
    field->redrawNode();
  }
}
