// MovieInstance: the exports a movie offers by name and the imports it
// waits for, with the aliases that make imported definitions its own.
#include "movie/timeline/MovieInstance.h"

#include <cstring>

#include "movie/display/StageView.h"
#include "movie/host/MovieOwner.h"
#include "movie/timeline/ExportTable.h"
#include "net/SecurityContext.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/PointerVector.h"
#include "runtime/text/CText.h"

namespace {

constexpr int32_t kTagInitActions = 59;
// Versions that change what an import does.
constexpr int32_t kFirstPermissionVersion = 6;
constexpr int32_t kLastUnguardedSourceVersion = 5;
// Export chains longer than this are taken as loops.
constexpr int32_t kMaxExportChain = 64;
// Bytes between the URL and the list of the second import form: the fetch
// byte and a reserved byte.
constexpr int32_t kSecondFormFlagBytes = 2;

int32_t indexOf(const PointerVector* list, const void* item) {
  if (list == nullptr) return -1;
  for (int32_t i = 0; i < list->count(); ++i) {
    if (list->at(i) == item) return i;
  }
  return -1;
}

void removeItem(PointerVector* list, const void* item) {
  const int32_t index = indexOf(list, item);
  if (index >= 0) (void)list->removeAt(index);
}

// A new allocMemory copy of text; null when memory fails.
char* copyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(allocMemory(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

}  // namespace

ExportTable* MovieInstance::exports() {
  if (m_exports == nullptr) m_exports = new ExportTable();
  return m_exports;
}

int32_t MovieInstance::importSourceCount() const {
  return m_importSources != nullptr ? m_importSources->count() : 0;
}

void MovieInstance::readExports(MovieReader& body) {
  MovieInstance& movie = *m_definingMovie;
  const int32_t count = body.readU16();
  for (int32_t i = 0; i < count && !body.hasError(); ++i) {
    const uint16_t id = body.readU16();
    const char* name = body.readStringChecked();
    if (body.hasError() || name == nullptr) return;
    DefinitionRecord* definition = findDefinition(id);
    if (definition == nullptr) continue;
    ExportTable* table = movie.exports();
    if (table == nullptr || !table->file(name, definition)) continue;
    // A definition exported twice keeps its first name: the mixer's
    // channels that play it hold that text.
    if (definition->exportName == nullptr) definition->exportName = copyText(name);
  }
}

DefinitionRecord* MovieInstance::findExport(const char* name) const {
  if (name == nullptr) return nullptr;
  const MovieInstance* movie = this;
  for (int32_t links = 0; movie != nullptr && links < kMaxExportChain; ++links, movie = movie->m_exportChain) {
    if (movie->m_exports != nullptr) {
      if (DefinitionRecord* found = movie->m_exports->find(name)) return found;
    }
    if (movie->version() >= kFirstPermissionVersion && movie->m_importSources != nullptr) {
      for (int32_t i = 0; i < movie->m_importSources->count(); ++i) {
        const auto* source = static_cast<const MovieInstance*>(movie->m_importSources->at(i));
        if (source->m_exports == nullptr) continue;
        if (DefinitionRecord* found = source->m_exports->find(name)) return found;
      }
    }
  }
  return nullptr;
}

DefinitionRecord* MovieInstance::findExportFromRoot(const char* name) const {
  if (DefinitionRecord* found = m_definingMovie->findExport(name)) return found;
  const MovieInstance* next = m_definingMovie->m_exportChain;
  return next != nullptr ? next->findExport(name) : nullptr;
}

void MovieInstance::importTag(MovieReader& body, ImportForm form) {
  MovieInstance& movie = *m_definingMovie;
  // A timeline of the movie can meet an import tag only while no other
  // import is pending: the tags wait until then.
  if (movie.m_importLevel != -1 || m_player == nullptr) return;
  const int32_t urlStart = body.position();
  const char* url = body.readStringChecked();
  if (url == nullptr || url[0] == 0) return;
  movie.m_importUrlOffset = urlStart;
  movie.m_importTagEnd = body.tagEnd();
  movie.m_importForm = form;
  if (MovieInstance* loaded = m_player->movieLoadedFrom(url)) {
    movie.m_importLevel = loaded->level();
    if (loaded->isLoadedCompletely() && (loaded == &movie || (!loaded->m_readingDefinitions && loaded->importsReady()))) {
      movie.requestImportResolution(loaded);
    }
  } else {
    const bool fetch = form == ImportForm::kFirst || body.readU8() != 0;
    if (fetch && !body.hasError()) {
      const char* referrer = form == ImportForm::kSecond ? movie.m_url.text() : nullptr;
      movie.m_importLevel = m_player->loadImportedMovie(movie, url, referrer);
    }
  }
  if (movie.m_importLevel != -1) {
    movie.holdQueuedActions();
  } else {
    movie.m_importUrlOffset = -1;
  }
}

// While imports are pending the movie's queued actions wait with them.
void MovieInstance::holdQueuedActions() {
  if (m_stage == nullptr || m_stage->interpreter() == nullptr) return;
  const bool running = m_stage->runState().isInsideInterpreter();
  for (int32_t which = 0; which < 4; ++which) {
    ActionQueue* queue = m_stage->actionQueue(static_cast<StageQueue>(which));
    if (queue == nullptr) continue;
    if (m_heldQueues[which] == nullptr) m_heldQueues[which] = new ActionQueue();
    if (m_heldQueues[which] == nullptr) continue;
    // The frame-action record at the head may be the one that runs.
    const KeepHead keep = which == static_cast<int32_t>(StageQueue::kNormal) && running ? KeepHead::kYes
                                                                                       : KeepHead::kNo;
    queue->moveMovieRecords(this, *m_heldQueues[which], keep);
  }
}

ActionQueue* MovieInstance::heldQueueFor(const ActionQueue& stageQueue) {
  if (m_importLevel == -1 || !m_isMovie || m_stage == nullptr) return nullptr;
  for (int32_t which = 0; which < 4; ++which) {
    if (m_stage->actionQueue(static_cast<StageQueue>(which)) != &stageQueue) continue;
    if (m_heldQueues[which] == nullptr) m_heldQueues[which] = new ActionQueue();
    return m_heldQueues[which];
  }
  return nullptr;
}

// The frame-action queue first, then the other three.
void MovieInstance::releaseHeldActions() {
  if (m_stage == nullptr) return;
  static constexpr StageQueue kOrder[4] = {StageQueue::kNormal, StageQueue::kUrgent, StageQueue::kInit,
                                           StageQueue::kLate};
  for (StageQueue which : kOrder) {
    ActionQueue* held = m_heldQueues[static_cast<int32_t>(which)];
    ActionQueue* queue = m_stage->actionQueue(which);
    if (held == nullptr || queue == nullptr) continue;
    held->moveMovieRecords(this, *queue, KeepHead::kNo);
    // Records whose movie went meanwhile stay purged; they go here.
    held->clear();
  }
}

bool MovieInstance::pendingImportsReady() {
  // Asked again while it is being asked (a cycle of imports): not ready;
  // the asking further up goes on.
  if (m_checkingImports || m_player == nullptr) return false;
  MovieInstance* source = m_player->importSourceAt(m_importLevel);
  // A source that went, or whose load failed, never comes: the movie goes
  // on without it, its held actions released and the ids left undefined.
  if (source == nullptr || source->loadState() < 0) {
    resolveImports(nullptr, false);
    return true;
  }
  if (!source->isLoadedCompletely()) return false;
  m_checkingImports = true;
  // A source that waits for imports of its own is ready once they are; a
  // source that is already being asked (a cycle of imports) is taken as it
  // is, so that every movie of the cycle resolves. A source in the middle
  // of reading its definitions (an import tag of its own led here) is not
  // ready: the definitions after that tag are still to come.
  const bool sourceReady = source == this || (!source->m_readingDefinitions &&
                                              (source->m_checkingImports || source->importsReady()));
  if (sourceReady) requestImportResolution(source);
  m_checkingImports = false;
  if (m_importLevel == -1) readImportSourceDefinitions();
  return m_importLevel == -1;
}

// An import source plays no frames: its definitions are read once its own
// imports are in, up to its frame count.
void MovieInstance::readImportSourceDefinitions() {
  if (!m_importSource || m_importLevel != -1 || m_readingDefinitions) return;
  m_readingDefinitions = true;
  (void)runToFrame(m_frameCount);
  m_readingDefinitions = false;
}

void MovieInstance::requestImportResolution(MovieInstance* source) {
  if (source == nullptr) {
    resolveImports(nullptr, false);
    return;
  }
  if (source != this) source->readImportSourceDefinitions();
  const SecurityContext* mine = m_securityContext;
  const SecurityContext* theirs = source->m_securityContext;
  bool allowed = false;
  if (mine != nullptr && theirs != nullptr && mine->movieVersion() >= kFirstPermissionVersion) {
    // No permission request can be filed: the sandbox's access rule
    // between the two contexts decides at once, without asking anyone.
    allowed = SecurityContext::canAccess(mine, theirs, AccessPrompt::kSilent);
  } else {
    allowed = theirs != nullptr && theirs->movieVersion() <= kLastUnguardedSourceVersion;
  }
  resolveImports(source, allowed);
}

void MovieInstance::resolveImports(MovieInstance* source, bool allowed) {
  releaseHeldActions();
  // Records queued from here on, the source's init actions among them, go
  // to the stage's queues.
  m_importLevel = -1;
  if (allowed && source != nullptr && m_data != nullptr && m_importUrlOffset >= 0) {
    MovieReader list(m_data, m_importTagEnd, m_importUrlOffset, version(), m_importTagEnd);
    list.setTagEnd(m_importTagEnd);
    (void)list.readStringChecked();
    if (m_importForm == ImportForm::kSecond) {
      for (int32_t i = 0; i < kSecondFormFlagBytes; ++i) (void)list.readU8();
    }
    const int32_t count = list.readU16();
    const bool fileNames = version() >= kFirstPermissionVersion;
    if (fileNames && source != this && indexOf(m_importSources, source) < 0 && noteImportSource(*source)) {
      queueInitActionsOf(*source);
    }
    for (int32_t i = 0; i < count && !list.hasError(); ++i) {
      const uint16_t id = list.readU16();
      const char* name = list.readStringChecked();
      if (list.hasError() || name == nullptr) break;
      DefinitionRecord* existing = m_definitions.findFiled(id);
      if (existing != nullptr && existing->kind != DefinitionKind::kAlias) continue;
      DefinitionRecord* found = source->findExport(name);
      if (found == nullptr || found->owner == nullptr) continue;
      DefinitionRecord* alias = existing;
      if (alias == nullptr) alias = m_definitions.create(id, this);
      if (alias == nullptr) continue;
      alias->setKind(DefinitionKind::kAlias);
      alias->tagCode = static_cast<uint8_t>(m_reader.tagCode() & 0xFF);
      alias->aliasTarget = found;
      if (fileNames && exports() != nullptr) (void)m_exports->file(name, alias);
    }
  }
  m_importLevel = -1;
  m_importUrlOffset = -1;
}

// Both lists name the link: the source's importers and this movie's sources.
bool MovieInstance::noteImportSource(MovieInstance& source) {
  if (m_importSources == nullptr) m_importSources = new PointerVector();
  if (source.m_importers == nullptr) source.m_importers = new PointerVector();
  if (m_importSources == nullptr || source.m_importers == nullptr) return false;
  if (m_importSources->append(&source) < 0) return false;
  if (source.m_importers->append(this) < 0) {
    (void)m_importSources->removeAt(m_importSources->count() - 1);
    return false;
  }
  return true;
}

// The init actions of a source's sprites run for the movie that imports
// them, on the urgent queue; each sprite's once, whoever imports it.
void MovieInstance::queueInitActionsOf(MovieInstance& source) {
  if (m_stage == nullptr || source.m_data == nullptr) return;
  MovieReader reader(source.m_data, source.m_bytesReceived, source.m_firstTag, source.version(),
                     source.m_bytesReceived);
  for (;;) {
    const int32_t code = reader.readTagHeader(source.m_bytesReceived);
    if (code <= 0) return;
    const int32_t bodyStart = reader.position();
    const int32_t tagEnd = reader.tagEnd();
    if (code == kTagInitActions) {
      MovieReader body(source.m_data, tagEnd, bodyStart, source.version(), tagEnd);
      body.setTagEnd(tagEnd);
      const uint16_t id = body.readU16();
      DefinitionRecord* sprite = body.hasError() ? nullptr : source.findDefinition(id);
      if (sprite != nullptr && (sprite->flags & DefinitionRecord::kInitActionsQueued) == 0) {
        sprite->flags |= DefinitionRecord::kInitActionsQueued;
        m_stage->queueInitActions(source.m_data + body.position(), tagEnd - body.position(), this);
      }
    }
    reader.setPosition(tagEnd);
  }
}

// The source's definitions go: the aliases that name them stand for nothing
// from now on, and the link is dropped.
void MovieInstance::forgetImportSource(MovieInstance& source) {
  removeItem(m_importSources, &source);
  for (int32_t b = 0; b < DefinitionTable::kBucketCount; ++b) {
    for (DefinitionRecord* r = m_definitions.bucketHead(b); r != nullptr; r = r->next) {
      if (r->kind == DefinitionKind::kAlias && r->aliasTarget != nullptr && r->aliasTarget->owner == &source) {
        r->aliasTarget = nullptr;
      }
    }
  }
  if (m_exports != nullptr) {
    m_exports->removeIf([](const DefinitionRecord* d, const void* gone) { return d->owner == gone; }, &source);
  }
}

void MovieInstance::clearImportsAndExports() {
  if (m_importers != nullptr && m_importers->count() > 0 && m_data != nullptr) {
    // The init actions this movie gave its importers run from its data,
    // which goes with its definitions.
    const uint8_t* end = m_data + (m_dataLength > 0 ? m_dataLength : 0);
    if (m_stage != nullptr) {
      for (int32_t which = 0; which < 4; ++which) {
        if (ActionQueue* queue = m_stage->actionQueue(static_cast<StageQueue>(which))) queue->clearCodeIn(m_data, end);
      }
    }
    for (int32_t i = 0; i < m_importers->count(); ++i) {
      for (ActionQueue* held : static_cast<MovieInstance*>(m_importers->at(i))->m_heldQueues) {
        if (held != nullptr) held->clearCodeIn(m_data, end);
      }
    }
  }
  if (m_importers != nullptr) {
    while (m_importers->count() > 0) {
      auto* importer = static_cast<MovieInstance*>(m_importers->removeAt(m_importers->count() - 1));
      importer->forgetImportSource(*this);
    }
  }
  if (m_importSources != nullptr) {
    while (m_importSources->count() > 0) {
      auto* source = static_cast<MovieInstance*>(m_importSources->removeAt(m_importSources->count() - 1));
      removeItem(source->m_importers, this);
    }
  }
  if (m_exports != nullptr) m_exports->clear();
  for (ActionQueue* held : m_heldQueues) {
    if (held != nullptr) held->clear();
  }
  m_importLevel = -1;
  m_importUrlOffset = -1;
}
