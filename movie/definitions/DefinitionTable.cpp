// DefinitionTable: lookup, creation and removal of a movie's definitions.
#include "movie/definitions/DefinitionTable.h"

#include <cstring>
#include <new>

#include "movie/timeline/MovieInstance.h"
#include "runtime/text/HashTable.h"
#include "sound/AudioMixer.h"

namespace {

constexpr int32_t bucketOf(uint16_t id) { return id & (DefinitionTable::kBucketCount - 1); }

}  // namespace

void DefinitionRecord::startContentsOf(DefinitionKind newKind) {
  kind = newKind;
  for (uint64_t& word : contentWords) word = 0;
  switch (newKind) {
    case DefinitionKind::kShape: ::new (&shape) ShapeContents(); break;
    case DefinitionKind::kMorphShape: ::new (&morph) MorphShapeContents(); break;
    case DefinitionKind::kButton: ::new (&button) ButtonContents(); break;
    case DefinitionKind::kFont: ::new (&font) FontContents(); break;
    case DefinitionKind::kStaticText:
    case DefinitionKind::kEditText: ::new (&text) TextContents(); break;
    case DefinitionKind::kSound: ::new (&sound) SoundSource(); break;
    case DefinitionKind::kSprite: ::new (&sprite) SpriteContents(); break;
    case DefinitionKind::kVideoStream: ::new (&video) VideoStreamContents(); break;
    case DefinitionKind::kBitmap: ::new (&bitmap) BitmapRecord(); break;
    // Aliases, copies and movie roots keep nothing here.
    default: break;
  }
}

DefinitionTable::~DefinitionTable() {
  clear();
  freeMemory(m_filedIds);
}

void DefinitionTable::makeIdIndexAndMark(uint16_t id) {
  // Made with the first record only, so that it covers every record.
  if (m_idIndexRefused || m_recordCount != 0) {
    m_idIndexRefused = true;
    return;
  }
  m_filedIds = static_cast<uint64_t*>(allocMemory(kIdIndexWords * sizeof(uint64_t)));
  if (m_filedIds == nullptr) {
    m_idIndexRefused = true;
    return;
  }
  std::memset(m_filedIds, 0, kIdIndexWords * sizeof(uint64_t));
  m_filedIds[id >> 6] |= uint64_t{1} << (id & 63);
}

void DefinitionTable::markUnfiled(uint16_t id) {
  if (m_filedIds != nullptr) m_filedIds[id >> 6] &= ~(uint64_t{1} << (id & 63));
}

void DefinitionTable::dropIdIndexForTesting() {
  freeMemory(m_filedIds);
  m_filedIds = nullptr;
  m_idIndexRefused = true;
}

DefinitionRecord* DefinitionTable::findFiled(uint16_t id) const {
  if (!mayBeFiled(id)) return nullptr;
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
  // The index answers for most new ids without a call or a chain walk.
  if (mayBeFiled(id) && findFiled(id) != nullptr) return nullptr;
  DefinitionRecord* record = m_store.take();
  if (record == nullptr) return nullptr;
  record->id = id;
  record->owner = owner;
  markFiled(id);
  ++m_recordCount;
  record->next = m_buckets[bucketOf(id)];
  m_buckets[bucketOf(id)] = record;
  return record;
}

void DefinitionTable::remove(uint16_t id) {
  markUnfiled(id);
  DefinitionRecord** link = &m_buckets[bucketOf(id)];
  while (*link != nullptr) {
    DefinitionRecord* record = *link;
    if (record->id == id) {
      *link = record->next;
      --m_recordCount;
      releaseContents(record);
      m_store.give(record);
    } else {
      link = &record->next;
    }
  }
}

void DefinitionTable::clear() {
  if (m_filedIds != nullptr) std::memset(m_filedIds, 0, kIdIndexWords * sizeof(uint64_t));
  m_recordCount = 0;
  // Each record leaves its chain before its contents go, as in remove; the
  // storage of all of them goes at the end.
  for (DefinitionRecord*& head : m_buckets) {
    while (head != nullptr) {
      DefinitionRecord* record = head;
      head = record->next;
      releaseContents(record);
    }
  }
  m_store.releaseAll();
}

int32_t DefinitionTable::count() const { return m_recordCount; }

namespace {

void freeZone(HashTable::Word value, void*) { delete reinterpret_cast<FontAlignmentZone*>(value); }

}  // namespace

// Frees what the definition handlers allocated for the record's kind; the
// rest of its contents point into the movie data.
void DefinitionTable::releaseContents(DefinitionRecord* record) {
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
    case DefinitionKind::kBitmap:
      record->bitmap.release();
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
  if (record->exportName != nullptr) freeMemory(record->exportName);
}
