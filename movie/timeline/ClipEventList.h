// ClipEventList: a clip's handler blocks and the dispatch of clip events to them and to its handler methods.
#pragma once

#include <cstdint>

class ActionQueue;
class ActionRecord;
class MovieInstance;
class SecurityContext;
struct PlacementRecord;

// The clip-event bits; a bit's position among them is its handler index
// (clipEventIndex), which also indexes the reserved handler-method names.
namespace ClipEvent {
inline constexpr uint32_t kLoad = 0x1;
inline constexpr uint32_t kEnterFrame = 0x2;
inline constexpr uint32_t kUnload = 0x4;
inline constexpr uint32_t kPointerMove = 0x8;
inline constexpr uint32_t kPointerDown = 0x10;
inline constexpr uint32_t kPointerUp = 0x20;
inline constexpr uint32_t kKeyDown = 0x40;
inline constexpr uint32_t kKeyUp = 0x80;
inline constexpr uint32_t kData = 0x100;
inline constexpr uint32_t kInitialise = 0x200;
inline constexpr uint32_t kPress = 0x400;
inline constexpr uint32_t kRelease = 0x800;
inline constexpr uint32_t kReleaseOutside = 0x1000;
inline constexpr uint32_t kPointerOver = 0x2000;
inline constexpr uint32_t kPointerOut = 0x4000;
inline constexpr uint32_t kDragOver = 0x8000;
inline constexpr uint32_t kDragOut = 0x10000;
inline constexpr uint32_t kKeyPress = 0x20000;
inline constexpr uint32_t kConstruct = 0x40000;
// Sent at most once per frame and clip; sent every time.
inline constexpr uint32_t kOncePerFrame = 0x40307;
inline constexpr uint32_t kEveryTime = 0x3FCF8;
}  // namespace ClipEvent

// The handler index of an event bit (0..18); -1 for any other value.
int32_t clipEventIndex(uint32_t event);

// The frame labels a clip goes to for the button-like events (handler
// indexes 10 to 16), one per pointer state.
inline constexpr const char* kClipPointerUpLabel = "_pointerUp";
inline constexpr const char* kClipPointerOverLabel = "_pointerOver";
inline constexpr const char* kClipPointerDownLabel = "_pointerDown";

// Whether the pointer's button is held while a button-like event happens.
enum class PointerButtonHold : uint8_t { kReleased, kHeld };
// Whether the records of a block go to the late queue (the events a
// finished load raises) when no queue is given.
enum class EventLateness : uint8_t { kOnTime, kLate };

// How one event is dispatched: the key a press event carries, the pointer
// button, the lateness and an explicit queue (null: the queue the event
// picks on the clip's stage).
struct ClipEventDispatch {
  int32_t keyCode = 0;
  PointerButtonHold button = PointerButtonHold::kReleased;
  EventLateness lateness = EventLateness::kOnTime;
  ActionQueue* queue = nullptr;
};

// A part of every timeline. The blocks point into the movie data that the
// placement record carried, which lives as long as the defining movie and
// so as long as the clip.
class ClipEventList {
 public:
  ClipEventList() = default;
  ~ClipEventList() { clear(); }
  ClipEventList(const ClipEventList&) = delete;
  ClipEventList& operator=(const ClipEventList&) = delete;

  // Reads an event mask at *cursor of data (which ends at end): 16 bits
  // below version 6, 32 from 6, advancing the cursor. False, with nothing
  // read, when the mask does not fit.
  [[nodiscard]] static bool readEventMask(const uint8_t* data, int32_t end, int32_t* cursor, int32_t version,
                                          uint32_t* mask);
  // Records a handler block (a placement's clip actions, length bytes at
  // data) read with the movie version and run under context (null: the
  // clip's script object's). The event records start after the block's
  // leading tag run and its all-events mask; the new block becomes the
  // head. False, with nothing recorded, when that much does not fit in
  // the block or memory fails.
  [[nodiscard]] bool setBlock(const uint8_t* data, int32_t length, int32_t version, SecurityContext* context);
  // The OR of the blocks' all-events masks.
  uint32_t allEventsMask() const;
  bool hasBlocks() const { return m_head != nullptr; }
  // The newest block as it was given to setBlock (what a duplicate of the
  // clip is placed with); false without blocks.
  bool newestBlock(const uint8_t** data, int32_t* length) const {
    if (m_head == nullptr) return false;
    *data = m_head->data;
    *length = m_head->blockLength;
    return true;
  }
  int32_t version() const { return m_version; }
  SecurityContext* context() const { return m_context; }

  // Queues clip's handlers of one event: the matching records of its
  // blocks, then (from version 6) its handler method. True when anything
  // was queued.
  bool dispatch(MovieInstance& clip, uint32_t event, const ClipEventDispatch& how = {});
  // Whether a record is one of clip's own load or unload handlers: a
  // handler-method record of either, or plain code that is the action
  // part of one of the list's records for those events.
  bool isLoadOrUnloadRecord(const ActionRecord& record) const;
  // The queue purge's form of that test (HandlerRecordTest).
  static bool isClipLoadOrUnloadRecord(const ActionRecord& record, const MovieInstance& clip);

  // The once-per-frame events sent in the current frame.
  uint32_t sentThisFrame() const { return m_sentThisFrame; }
  // Forgets the blocks and the events sent.
  void clear();

 private:
  struct Block {
    const uint8_t* data = nullptr;     //!< the block's start
    int32_t blockLength = 0;           //!< its length as given
    const uint8_t* records = nullptr;  //!< its first event record
    int32_t length = 0;                //!< bytes of event records
    uint32_t allEvents = 0;
    Block* next = nullptr;
  };
  // One event record of a block, as the walk reads it.
  struct EventRecord {
    uint32_t mask = 0;
    int32_t keyCode = -1;  //!< -1 without a key code
    const uint8_t* code = nullptr;
    int32_t codeLength = 0;
  };
  // Reads the record at *cursor of block; false at the end of the list (a
  // zero mask, a length with bit 31 set, or a record that would run past
  // the block).
  bool readRecord(const Block& block, int32_t* cursor, EventRecord* record) const;
  bool queueRecords(MovieInstance& clip, uint32_t event, const ClipEventDispatch& how);

  Block* m_head = nullptr;  //!< owned chain
  SecurityContext* m_context = nullptr;  //!< the security registry's
  int32_t m_version = 0;
  uint32_t m_sentThisFrame = 0;
};

// Gives a placement the newest handler block of clip's events, with its
// position in the defining movie and the version it was read with, so that
// a clip placed in the old one's stead (a duplicate, a movie loaded into
// it) keeps its handlers. Nothing when the clip has no block.
void takeClipActions(const ClipEventList& events, const MovieInstance& clip, PlacementRecord& record);
