// ClipEventList: reading handler blocks and queueing the handlers of one clip event.
#include "movie/timeline/ClipEventList.h"

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/format/MovieReader.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/ActionRecord.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Handler methods and 32-bit masks came with this version.
constexpr int32_t kFirstMethodVersion = 6;
// Tested before the length is cast to a signed number, so the cast in readRecord cannot turn
// negative.
constexpr uint32_t kLengthEndsList = 0x80000000u;
// The handler indexes of the button-like events.
constexpr int32_t kFirstButtonIndex = 10;
constexpr int32_t kLastButtonIndex = 16;
constexpr int32_t kPressIndex = 10;
constexpr int32_t kReleaseIndex = 11;
constexpr int32_t kReleaseOutsideIndex = 12;
constexpr int32_t kPointerOverIndex = 13;
constexpr int32_t kPointerOutIndex = 14;
constexpr int32_t kDragOverIndex = 15;
constexpr int32_t kDragOutIndex = 16;

// Goes from the highest byte down: 34 12 with a count of 2 gives 0x1234. It checks no bounds, so
// the caller makes sure that count bytes are there, and at most 4.
uint32_t readLittleEndian(const uint8_t* bytes, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The frame label of a button-like event, or null.
const char* buttonLabel(int32_t index, PointerButtonHold button) {
  switch (index) {
    case kPressIndex:
    case kDragOverIndex:
      return kClipPointerDownLabel;
    case kReleaseIndex:
    case kPointerOverIndex:
      return kClipPointerOverLabel;
    case kReleaseOutsideIndex:
    case kPointerOutIndex:
      return kClipPointerUpLabel;
    case kDragOutIndex:
      return button == PointerButtonHold::kHeld ? kClipPointerUpLabel : kClipPointerOverLabel;
    default:
      return nullptr;
  }
}

}  // namespace

int32_t clipEventIndex(uint32_t event) {
  // Clearing the lowest set bit leaves zero only for a single bit: 0x400 passes and gives index
  // 10, 0x600 leaves 0x400 and gives -1. The loop below relies on this, as it ends only when one
  // bit remains.
  if (event == 0 || (event & (event - 1)) != 0 || event > ClipEvent::kConstruct) return -1;
  int32_t index = 0;
  while ((event >> index) != 1) ++index;
  return index;
}

bool ClipEventList::readEventMask(const uint8_t* data, int32_t end, int32_t* cursor, int32_t version,
                                  uint32_t* mask) {
  const int32_t size = version < kFirstMethodVersion ? 2 : 4;
  // Comparing the bytes left, not cursor plus size, cannot overflow and also refuses a cursor
  // already past the end.
  if (*cursor < 0 || end - *cursor < size) return false;
  *mask = readLittleEndian(data + *cursor, size);
  *cursor += size;
  return true;
}

bool ClipEventList::setBlock(const uint8_t* data, int32_t length, int32_t version, SecurityContext* context) {
  if (data == nullptr || length <= 0) return false;
  // After this the cursor stands behind the leading tag run; readEventMask then moves it to the
  // first event record, which is where the block's records start.
  int32_t cursor = MovieReader::tagRunLength(data, length, 0, version);
  uint32_t allEvents = 0;
  if (cursor <= 0 || !readEventMask(data, length, &cursor, version, &allEvents)) return false;
  // Nothing in the list has changed up to here, so a failed allocation leaves the earlier blocks,
  // version and context in force.
  auto* block = static_cast<Block*>(allocMemory(sizeof(Block)));
  if (block == nullptr) return false;
  *block = Block{data, length, data + cursor, length - cursor, allEvents, m_head};
  m_head = block;
  // Version and context are kept once for the whole list, so they also govern how older blocks are
  // walked from now on.
  m_version = version;
  m_context = context;
  return true;
}

uint32_t ClipEventList::allEventsMask() const {
  uint32_t mask = 0;
  for (const Block* block = m_head; block != nullptr; block = block->next) mask |= block->allEvents;
  return mask;
}

void ClipEventList::clear() {
  while (m_head != nullptr) {
    Block* next = m_head->next;
    // Frees only the chain link; the handler bytes belong to the movie data.
    freeMemory(m_head);
    m_head = next;
  }
  m_context = nullptr;
  m_version = 0;
  m_sentThisFrame = 0;
}

// The cursor counts from the block's first event record, not from its start. After a false return
// it may stand in the middle of a record, so a walk has to stop there.
bool ClipEventList::readRecord(const Block& block, int32_t* cursor, EventRecord* record) const {
  const uint8_t* data = block.records;
  const int32_t end = block.length;
  if (!readEventMask(data, end, cursor, m_version, &record->mask) || record->mask == 0) return false;
  if (end - *cursor < 4) return false;
  const uint32_t length = readLittleEndian(data + *cursor, 4);
  *cursor += 4;
  if ((length & kLengthEndsList) != 0 || static_cast<int32_t>(length) > end - *cursor) return false;
  int32_t start = *cursor;
  int32_t codeLength = static_cast<int32_t>(length);
  record->keyCode = -1;
  if ((record->mask & ClipEvent::kKeyPress) != 0) {
    // The key code is counted in the length; a record too short to hold
    // it is cut off like one that runs past the block.
    if (codeLength < 1) return false;
    // The key code takes the first byte of the counted length: a length of 5 leaves 4 bytes of
    // code, while the cursor still moves on by 5.
    record->keyCode = data[start];
    ++start;
    --codeLength;
  }
  record->code = data + start;
  record->codeLength = codeLength;
  *cursor += static_cast<int32_t>(length);
  return true;
}

bool ClipEventList::queueRecords(MovieInstance& clip, uint32_t event, const ClipEventDispatch& how) {
  StageView* stage = clip.stage();
  ActionQueue* queue = how.queue;
  if (queue == nullptr && stage != nullptr) {
    StageQueue which = StageQueue::kNormal;
    // Initialise goes to the urgent queue even when the caller asks for late dispatch.
    if (event == ClipEvent::kInitialise) {
      which = StageQueue::kUrgent;
    } else if (how.lateness == EventLateness::kLate) {
      which = StageQueue::kLate;
    }
    queue = stage->actionQueue(which);
  }
  if (queue == nullptr) return false;
  bool queued = false;
  for (const Block* block = m_head; block != nullptr; block = block->next) {
    // The block's own mask decides first: a record for an event missing from it is never reached.
    if ((block->allEvents & event) == 0) continue;
    int32_t cursor = 0;
    EventRecord record;
    while (readRecord(*block, &cursor, &record)) {
      if ((record.mask & event) == 0) continue;
      if (event == ClipEvent::kKeyPress && record.keyCode != how.keyCode) continue;
      ActionRequest request;
      request.code = record.code;
      request.available = record.codeLength;
      request.target = &clip;
      request.targetObject = StageView::clipScriptObject(clip);
      request.context = m_context;
      // The call stands left of the || so that later records are still queued after one has
      // succeeded. A null m_context lets enqueueAction take the target object's context.
      queued = enqueueAction(*queue, stage != nullptr ? stage->player() : clip.player(), request) || queued;
    }
  }
  return queued;
}

bool ClipEventList::dispatch(MovieInstance& clip, uint32_t event, const ClipEventDispatch& how) {
  // Enter frame starts a new frame for the clip. The reset comes before the test below, so enter
  // frame itself is not held back by the previous one.
  if (event == ClipEvent::kEnterFrame) m_sentThisFrame = 0;
  if ((event & ClipEvent::kOncePerFrame) != 0) {
    if ((m_sentThisFrame & event) != 0) return false;
  } else if ((event & ClipEvent::kEveryTime) == 0) {
    return false;
  }
  // Marked before anything is queued, so a once-per-frame event that finds no handler or queue
  // still counts as sent until the next enter frame.
  m_sentThisFrame |= event & ClipEvent::kOncePerFrame;
  bool queued = queueRecords(clip, event, how);
  if (clip.definingMovie() == nullptr || clip.definingMovie()->version() < kFirstMethodVersion) return queued;
  const int32_t index = clipEventIndex(event);
  if (index < 0) return queued;
  // The clip moves to its labelled frame whether or not it has a handler method; without such a
  // label it stays where it is.
  if (index >= kFirstButtonIndex && index <= kLastButtonIndex) {
    const int32_t frame = clip.findFrameLabel(buttonLabel(index, how.button), 0);
    if (frame >= 0) clip.gotoFrame(frame);
  }
  ScriptObject* face = StageView::clipScriptObject(clip);
  if (face == nullptr) return queued;
  const bool hasMethod = (face->eventHandlerMask() & (1u << index)) != 0;
  // Load goes on even when the handler mask lacks its bit.
  if (!hasMethod && event != ClipEvent::kLoad) return queued;
  StageView* stage = clip.stage();
  // Key events reach the handler method only while the clip has the focus. The block records were
  // queued above regardless of it.
  if (event == ClipEvent::kKeyDown || event == ClipEvent::kKeyUp) {
    const DisplayNode* focus =
        stage != nullptr && stage->hasDisplayList() ? stage->displayList().focusNode() : nullptr;
    if (focus == nullptr || focus != clip.displayNode()) return queued;
  }
  ActionQueue* queue = how.queue;
  if (queue == nullptr && stage != nullptr) {
    // Lateness plays no part here: a late load's block records go to the late queue, its handler
    // method to the normal one.
    queue = stage->actionQueue(event == ClipEvent::kInitialise ? StageQueue::kUrgent : StageQueue::kNormal);
  }
  if (queue == nullptr) return queued;
  ActionRequest request;
  request.target = &clip;
  request.targetObject = face;
  // The request carries no code, only the index, and no context, so enqueueAction uses that of the
  // clip's script object.
  request.specialId = index;
  (void)enqueueAction(*queue, stage != nullptr ? stage->player() : clip.player(), request);
  return true;
}

bool ClipEventList::isLoadOrUnloadRecord(const ActionRecord& record) const {
  const int32_t id = record.specialId();
  if (id == ActionQueue::kLoadHandlerId || id == ActionQueue::kUnloadHandlerId) return true;
  if (!record.hasCode()) return false;
  for (const Block* block = m_head; block != nullptr; block = block->next) {
    int32_t cursor = 0;
    EventRecord event;
    while (readRecord(*block, &cursor, &event)) {
      // Compares addresses, not bytes, so handlers with equal code stay distinct. A record with
      // mask 0x3, load and enter frame, matches whichever of the two queued it.
      if ((event.mask & (ClipEvent::kLoad | ClipEvent::kUnload)) != 0 && event.code == record.code()) return true;
    }
  }
  return false;
}

bool ClipEventList::isClipLoadOrUnloadRecord(const ActionRecord& record, const MovieInstance& clip) {
  // Looks at the blocks the clip has now; once they are cleared, only handler-method records can
  // match.
  return clip.clipEvents().isLoadOrUnloadRecord(record);
}
