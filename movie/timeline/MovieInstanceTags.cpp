// MovieInstance: reading one tag of a timeline and handing it to its handler.
#include "movie/timeline/MovieInstance.h"

#include <cstring>

#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/TextKeyHashTable.h"

namespace {

// ORDER: control tag codes
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagPlaceObject = 4;
constexpr int32_t kTagRemoveObject = 5;
constexpr int32_t kTagBackground = 9;
constexpr int32_t kTagDoAction = 12;
constexpr int32_t kTagStartSound = 15;
constexpr int32_t kTagStreamHead = 18;
constexpr int32_t kTagStreamBlock = 19;
constexpr int32_t kTagPlaceObject2 = 26;
constexpr int32_t kTagRemoveObject2 = 28;
constexpr int32_t kTagFrameLabel = 43;
constexpr int32_t kTagStreamHead2 = 45;
constexpr int32_t kTagInitActions = 59;
constexpr int32_t kTagVideoFrame = 61;
constexpr int32_t kTagTabIndex = 66;
constexpr int32_t kTagPlaceObject3 = 70;

}  // namespace

void MovieInstance::setAborted() {
  if (m_stage != nullptr) m_stage->runState().setAbort();
}

int32_t MovieInstance::processOneTag() {
  if (hasFlag(TimelineFlag::kEnded)) return TagResult::kEnded;
  if (m_loadState != 0) return m_loadState;
  if (m_reader.data() == nullptr) return TagResult::kWait;
  // A movie waits for the movies it imports from before reading on, so
  // that no tag runs against a definition that has not arrived.
  if (m_definingMovie != nullptr && !m_definingMovie->isStreamingAudioMovie() &&
      !m_definingMovie->importsReady()) {
    return TagResult::kWait;
  }
  const int32_t code = m_reader.readTagHeader(m_bytesReceived);
  if (code == MovieReader::kTagMalformed) {
    setAborted();
    return TagResult::kMalformed;
  }
  // A tag not wholly present waits, even once every byte is in: a tag that
  // runs past the end of its movie or sprite holds that timeline alone,
  // and every other timeline plays on.
  if (code == MovieReader::kTagIncomplete) return TagResult::kWait;
  const int32_t bodyStart = m_reader.position();
  const int32_t tagEnd = m_reader.tagEnd();
  MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
  body.setTagEnd(tagEnd);
  if (dispatchDefinitionTag(code, body) < 0 && handlesControlTags()) dispatchControlTag(code, bodyStart, tagEnd);
  m_reader.setPosition(tagEnd);
  return m_loadState;
}

// An import source's own root timeline only defines: its frames are
// never shown. Its sprites, and a streaming-audio movie, still run theirs.
bool MovieInstance::handlesControlTags() const {
  const MovieInstance* movie = m_definingMovie;
  return movie == nullptr || movie->isStreamingAudioMovie() || !movie->isImportSource() || movie != this;
}

// The control tags of a timeline: frames, labels and the background here;
// place, move and remove tags to the display list under the timeline's
// node (nothing without one); actions to the stage's queues; the rest to
// their handlers (MovieInstanceControlTags.cpp).
void MovieInstance::dispatchControlTag(int32_t code, int32_t bodyStart, int32_t tagEnd) {
  const bool silent = hasFlag(TimelineFlag::kSilentReplay);
  switch (code) {
    case kTagShowFrame:
      ++m_currentFrame;
      return;
    case kTagFrameLabel: {
      // The label is used in place; one without its terminator inside the
      // tag would be read past the tag, so it names nothing.
      const uint8_t* text = m_reader.data() + bodyStart;
      const bool terminated = std::memchr(text, 0, static_cast<size_t>(tagEnd - bodyStart)) != nullptr;
      m_currentLabel = terminated ? reinterpret_cast<const char*>(text) : nullptr;
      return;
    }
    case kTagBackground: {
      MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
      const uint32_t colour = body.readColour(AlphaForm::kWithoutAlpha);
      if (!body.hasError() && m_stage != nullptr) m_stage->setBackground(colour, StageView::kBackgroundTagPriority);
      return;
    }
    case kTagPlaceObject:
    case kTagPlaceObject2:
    case kTagPlaceObject3:
      if (m_displayNode != nullptr) {
        m_stage->displayList().applyPlaceTag(*this, *m_displayNode, code, bodyStart, tagEnd);
      }
      return;
    case kTagRemoveObject:
    case kTagRemoveObject2:
      if (m_displayNode != nullptr) {
        m_stage->displayList().applyRemoveTag(*m_displayNode, code, bodyStart, tagEnd, *this);
      }
      return;
    case kTagDoAction:
      if (silent) return;
      if (m_stage != nullptr) m_stage->queueFrameActions(m_reader.data() + bodyStart, tagEnd - bodyStart, this);
      return;
    case kTagInitActions:
      queueInitActions(bodyStart, tagEnd);
      return;
    case kTagStartSound:
      // While a channel plays the timeline's stream, it plays the sound.
      if (!silent && !hasStreamChannel()) {
        MovieReader body(m_reader.data(), tagEnd, bodyStart, m_reader.version(), tagEnd);
        body.setTagEnd(tagEnd);
        startEventSound(&body, -1, 0, 0);
      }
      return;
    case kTagVideoFrame:
      storeVideoFrame(bodyStart, tagEnd);
      return;
    case kTagTabIndex:
      setTabIndexTag(bodyStart, tagEnd);
      return;
    case kTagStreamHead:
    case kTagStreamHead2:
      readSoundStreamHead(bodyStart, tagEnd);
      return;
    case kTagStreamBlock:
      // The first block of a playing timeline starts its stream channel,
      // which then feeds itself from the blocks that follow.
      if (!silent && !hasStreamChannel()) startSoundStream();
      return;
    default:
      return;
  }
}

void MovieInstance::removeDefinition(uint16_t id) {
  DefinitionTable& table = m_definingMovie->m_definitions;
  for (DefinitionRecord* r = table.findFiled(id); r != nullptr; r = table.findFiled(id)) {
    if (r->kind == DefinitionKind::kFont) forgetFont(r);
    // The fills built from a bitmap hold its record, and any shown shape
    // may have built some: they are all rebuilt, and the stage redrawn.
    if (r->kind == DefinitionKind::kBitmap && m_stage != nullptr) {
      m_stage->releaseRenderCaches();
      m_stage->invalidateAll();
    }
    table.remove(id);
  }
}

bool MovieInstance::isDefinitionShown(uint16_t id) const {
  if (m_stage == nullptr || !m_stage->hasDisplayList()) return false;
  const DisplayList& list = m_stage->displayList();
  // Records of one id share a bucket chain; every one is asked about.
  for (DefinitionRecord* r = m_definingMovie->m_definitions.findFiled(id); r != nullptr; r = r->next) {
    if (r->id == id && list.showsDefinition(r)) return true;
  }
  return false;
}

// Drops the font-name entries of a font that goes, so no lookup finds it.
void MovieInstance::forgetFont(const DefinitionRecord* font) {
  TextKeyHashTable* names = m_definingMovie->m_fontNames;
  if (names == nullptr) return;
  for (;;) {
    const char* key = nullptr;
    for (int32_t b = 0; b < names->size() && key == nullptr; ++b) {
      for (HashTable::Node* n = names->bucketHead(b); n != nullptr; n = n->next) {
        if (n->value == reinterpret_cast<HashTable::Word>(font)) {
          key = reinterpret_cast<const char*>(n->key);
          break;
        }
      }
    }
    if (key == nullptr) return;
    // The probe must outlive the entry's own key, which the table frees.
    const size_t length = std::strlen(key) + 1;
    char* probe = static_cast<char*>(allocMemory(length));
    if (probe == nullptr) return;
    std::memcpy(probe, key, length);
    const bool removed = names->remove(probe);
    freeMemory(probe);
    if (!removed) return;
  }
}
