// DefinitionTable: lookup, creation and removal of a movie's definitions.
#include "movie/definitions/DefinitionTable.h"

#include "movie/timeline/MovieInstance.h"
#include "runtime/text/HashTable.h"
#include "sound/AudioMixer.h"

namespace {

constexpr int32_t bucketOf(uint16_t id) { return id & (DefinitionTable::kBucketCount - 1); }

}  // namespace

DefinitionRecord* DefinitionTable::findFiled(uint16_t id) const {
  for (DefinitionRecord* record = m_buckets[bucketOf(id)]; record != nullptr; record = record->next) {
    if (record->id == id) return record;
  }
  return nullptr;
}

DefinitionRecord* DefinitionTable::find(uint16_t id) const {
  DefinitionRecord* record = findFiled(id);
  for (int32_t links = 0; record != nullptr && record->kind == DefinitionKind::kAlias; ++links) {
    if (links == kMaxAliasLinks) return nullptr;
    record = record->aliasTarget;
  }
  return record;
}

DefinitionRecord* DefinitionTable::create(uint16_t id, MovieInstance* owner) {
  if (findFiled(id) != nullptr) return nullptr;
  DefinitionRecord* record = new DefinitionRecord();
  if (record == nullptr) return nullptr;
  record->id = id;
  record->owner = owner;
  record->next = m_buckets[bucketOf(id)];
  m_buckets[bucketOf(id)] = record;
  return record;
}

void DefinitionTable::remove(uint16_t id) {
  DefinitionRecord** link = &m_buckets[bucketOf(id)];
  while (*link != nullptr) {
    DefinitionRecord* record = *link;
    if (record->id == id) {
      *link = record->next;
      release(record);
    } else {
      link = &record->next;
    }
  }
}

void DefinitionTable::clear() {
  for (DefinitionRecord*& head : m_buckets) {
    while (head != nullptr) {
      DefinitionRecord* record = head;
      head = record->next;
      release(record);
    }
  }
}

int32_t DefinitionTable::count() const {
  int32_t total = 0;
  for (DefinitionRecord* head : m_buckets) {
    for (DefinitionRecord* record = head; record != nullptr; record = record->next) ++total;
  }
  return total;
}

namespace {

void freeZone(HashTable::Word value, void*) { delete reinterpret_cast<FontAlignmentZone*>(value); }

}  // namespace

// Frees what the definition handlers allocated for the record's kind; the
// rest of its contents point into the movie data.
void DefinitionTable::release(DefinitionRecord* record) {
  switch (record->kind) {
    case DefinitionKind::kFont:
      freeMemory(record->font.glyphBounds);
      delete record->font.kerning;
      if (record->font.alignmentZones != nullptr) {
        record->font.alignmentZones->visitAll(&freeZone, nullptr);
        delete record->font.alignmentZones;
      }
      break;
    case DefinitionKind::kVideoStream:
      freeMemory(record->video.frameData);
      freeMemory(record->video.frameLength);
      break;
    case DefinitionKind::kSound: {
      // The channels that play the sound point at its head and name.
      AudioMixer* mixer = record->owner != nullptr ? record->owner->mixer() : nullptr;
      if (mixer != nullptr) mixer->stopSound(&record->sound);
      break;
    }
    default:
      break;
  }
  freeMemory(record->exportName);
  delete record;
}
