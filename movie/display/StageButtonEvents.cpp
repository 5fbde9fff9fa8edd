// A button's transitions run: a sprite acting as a button gets the clip
// event; a button queues its actions and handler call and starts its sound.
#include "movie/display/StageView.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayNode.h"
#include "movie/format/MovieReader.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"

namespace {

// Entries of a button's sound data, one per transition that sounds.
constexpr int32_t kSoundEntries = 4;
constexpr int32_t kNoSound = -1;

struct Transition {
  uint32_t clipEvent;
  bool menu;           //!< the menu-tracking form (the sprite's state frame depends on it)
  int32_t soundEntry;  //!< kNoSound when silent
};

// ORDER: transition index 0..8.
constexpr Transition kTransitions[] = {
    {ClipEvent::kPointerOver, false, 1},     // idle to over
    {ClipEvent::kPointerOut, false, 0},      // over to idle
    {ClipEvent::kPress, false, 2},           // over to down
    {ClipEvent::kRelease, false, 3},         // down to over
    {ClipEvent::kDragOut, false, kNoSound},  // down to pressed outside
    {ClipEvent::kDragOver, false, kNoSound}, // pressed outside to down
    {ClipEvent::kReleaseOutside, false, 0},  // pressed outside to idle
    {ClipEvent::kDragOver, true, 1},         // idle to down, menu
    {ClipEvent::kDragOut, true, 0},          // down to idle, menu
};
constexpr int32_t kTransitionCount = static_cast<int32_t>(sizeof kTransitions / sizeof kTransitions[0]);
// The first form's actions belong to the release over the button.
constexpr int32_t kReleaseTransition = 3;
// Buttons get their own timeline and handler methods with this version.
constexpr int32_t kFirstHandlerVersion = 6;

// The button's sound for a transition, when its sound data names one: a
// channel owned by the button's defining movie, which stops the channels
// it started before its sound data goes.
void startButtonSound(const DefinitionRecord& button, int32_t entry) {
  MovieInstance* owner = button.owner;
  const uint8_t* sounds = button.button.soundRecord;
  if (owner == nullptr || sounds == nullptr || owner->data() == nullptr || entry < 0 || entry >= kSoundEntries) return;
  const int64_t start = sounds - owner->data();
  if (start < 0 || start >= owner->dataLength()) return;
  // The tag's length was not kept; the reader stays inside the movie data.
  MovieReader reader(owner->data(), owner->dataLength(), static_cast<int32_t>(start), owner->version(),
                     owner->dataLength());
  for (int32_t earlier = 0; earlier < entry; ++earlier) {
    if (reader.readU16() != 0) reader.readSoundInfo(nullptr);
  }
  const uint16_t id = reader.readU16();
  if (reader.hasError() || id == 0) return;
  const DefinitionRecord* sound = owner->findDefinition(id);
  if (sound == nullptr || sound->kind != DefinitionKind::kSound) return;
  MovieInstance* movie = owner->definingMovie();
  if (movie == nullptr || movie->soundsOff()) return;
  AudioMixer* audio = owner->mixer();
  if (audio == nullptr) return;
  MixerChannel* channel = MixerChannel::create(movie);
  if (channel == nullptr) return;
  channel->setSound(&sound->sound, sound->exportName);
  reader.readSoundInfo(&channel->playback());
  // A sound-info record cut short starts nothing; a refused channel is
  // only the caller's. The release deletes the channel in both cases.
  if (!reader.hasError()) (void)audio->startChannel(channel, movie->version());
  channel->release();
}

}  // namespace

void StageView::sendButtonEvent(DisplayNode& node, int32_t transition) {
  if (transition < 0 || transition >= kTransitionCount || node.definition == nullptr) return;
  const Transition& step = kTransitions[transition];
  if (node.isSpriteLike()) {
    MovieInstance* own = node.ownTimeline();
    if (own == nullptr) return;
    ClipEventDispatch how;
    // The menu form leaves a sprite on its up frame where the plain one
    // leaves it on its over frame.
    how.button = step.menu ? PointerButtonHold::kHeld : PointerButtonHold::kReleased;
    (void)own->clipEvents().dispatch(*own, step.clipEvent, how);
    return;
  }
  const DefinitionRecord& button = *node.definition;
  if (button.kind != DefinitionKind::kButton) return;
  MovieInstance* enclosing = node.parent != nullptr ? node.parent->timeline : nullptr;
  if (enclosing != nullptr) {
    ButtonRecordReader records(button);
    if (button.tagCode == kButtonTagSecondForm) {
      ButtonConditionReader conditions(records);
      ButtonCondition condition;
      while (conditions.next(&condition)) {
        if ((condition.conditions & (1u << transition)) == 0 || condition.actionsLength <= 0) continue;
        queueFrameActions(records.movieData() + condition.actionsPosition, condition.actionsLength, enclosing);
      }
    } else if (transition == kReleaseTransition) {
      ButtonRecord record;
      while (records.next(&record)) {
      }
      const int32_t length = records.tagEnd() - records.position();
      if (!records.hasError() && length > 0) queueFrameActions(records.movieData() + records.position(), length, enclosing);
    }
  }
  MovieInstance* own = node.ownTimeline();
  ActionQueue* queue = actionQueue(StageQueue::kNormal);
  if (own != nullptr && queue != nullptr && own->definingMovie() != nullptr &&
      own->definingMovie()->version() >= kFirstHandlerVersion) {
    ScriptObject* face = clipScriptObject(*own);
    const int32_t index = clipEventIndex(step.clipEvent);
    if (face != nullptr && index >= 0 && (face->eventHandlerMask() & (1u << index)) != 0) {
      ActionRequest request;
      request.target = own;
      request.targetObject = face;
      request.specialId = index;
      (void)enqueueAction(*queue, m_player, request);
    }
  }
  if (step.soundEntry != kNoSound) startButtonSound(button, step.soundEntry);
}
