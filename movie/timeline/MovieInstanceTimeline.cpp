// MovieInstance: frame navigation: running to a frame, seeking with the
// silent replay, advancing on the tick, labels and frame actions.
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoaderDisplayHooks.h"

#include <strings.h>

#include <cstring>

#include "movie/display/DisplayList.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// Moves a timeline through its tags one frame at a time. Navigation goes through seekFrame, which
// either runs on from the current frame or replays: frames before the target run silently and only
// the target runs normally. advanceFrame calls it on each tick and turns its result into waiting,
// stopping or looping, while gotoFrame and startPlaying change the playing flags around it. The
// label search and the frame-action scan walk the same tag data with a reader of their own, so
// neither moves the play position.
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDoAction = 12;
constexpr int32_t kTagFrameLabel = 43;

}  // namespace

// Stops early on the first result other than kDone and passes it up, so callers can tell waiting,
// ending and failure apart. A target at or before m_currentFrame runs no tag and gives kDone.
int32_t MovieInstance::runToFrame(int32_t target) {
  int32_t result = TagResult::kDone;
  while (m_currentFrame < target && result == TagResult::kDone) result = processOneTag();
  return result;
}

// Places the movie's root node at its level the first time it is shown.
// On a stage without a display list (no player) the movie plays without one.
bool MovieInstance::ensureRootNode() {
  if (m_displayNode != nullptr || !m_isMovie) return true;
  // The header has been read by now, so the movie's context is known; its
  // script face runs its frame actions under it.
  giveScriptObjectContext();
  // The filed definition is looked up first because this point can be reached again: without a
  // display list no node is placed here, so a later seek comes back.
  DefinitionRecord* root = m_definitions.findFiled(kMovieRootId);
  if (root == nullptr) {
    root = m_definitions.create(kMovieRootId, this);
    if (root == nullptr) return false;
    root->setKind(DefinitionKind::kMovieRoot);
    root->flags = DefinitionRecord::kMadeAtRunTime;
  }
  if (m_stage == nullptr || !m_stage->hasDisplayList()) return true;
  PlacementRecord record;
  record.definition = root;
  record.depth = m_level;
  record.sourceMovie = this;
  DisplayNode* node = m_stage->placeObject(m_stage->rootNode(), record);
  if (node == nullptr) return false;
  node->timeline = this;
  m_stage->displayList().bindTimeline(this, node);
  return true;
}

// Checks run before any tag does: a load state other than 0 is returned as it is, and a movie
// whose frame header is unread gives kWait. kRunOn then plays forward normally; kRebuild replays
// silently up to the frame before the target.
int32_t MovieInstance::seekFrame(int32_t target, SeekMode mode) {
  if (m_loadState != 0) return m_loadState;
  if (m_definingMovie->m_isMovie && !m_definingMovie->m_frameHeaderRead) return TagResult::kWait;
  // The root of an import source shows nothing; a streaming-audio one
  // still plays its frames, without a node.
  const bool importRoot = m_definingMovie == this && m_isMovie && m_importSource;
  if (importRoot && !isStreamingAudioMovie()) return TagResult::kDone;
  // A removed timeline reports kDone without running tags, so callers don't take it for an error.
  if (hasFlag(TimelineFlag::kRemoved)) return TagResult::kDone;
  if (!importRoot && !ensureRootNode()) return TagResult::kNoMemory;
  if (mode == SeekMode::kRunOn) return runToFrame(target);
  int32_t result = TagResult::kDone;
  // Tags only run forward, so going back means starting over. From frame 10 to frame 4, the
  // timeline rewinds, runs silently as far as 3 and then runs 4 normally.
  if (target < m_currentFrame) {
    rewindToFirstTag();
    // The node's children are parked; the replay places new ones and the
    // merge keeps the old nodes that were placed again.
    DisplayNode* node = m_displayNode;
    if (node != nullptr) m_stage->beginChildRebuild(node);
    setFlags(TimelineFlag::kSilentReplay | TimelineFlag::kResyncSound);
    result = runToFrame(target - 1);
    // Must be cleared before the target frame runs, or that frame would be replayed silently too.
    // kResyncSound stays set.
    clearFlags(TimelineFlag::kSilentReplay);
    if (result == TagResult::kDone) result = runToFrame(target);
    // The merge runs whatever the replay returned, so the rebuild begun above is closed even after
    // a wait or an error.
    if (node != nullptr) m_stage->mergeRebuiltChildren();
    return result;
  }
  // Forward seek: from frame 3 to 8, the tags up to frame 7 run silently and frame 8 runs
  // normally. No children are parked, since what is already placed still stands. When the target
  // is the current frame, neither run processes a tag.
  setFlags(TimelineFlag::kSilentReplay | TimelineFlag::kResyncSound);
  result = runToFrame(target - 1);
  clearFlags(TimelineFlag::kSilentReplay);
  if (result == TagResult::kDone) result = runToFrame(target);
  return result;
}

void MovieInstance::advanceFrame(int32_t step, AdvanceMode mode) {
  // The flag uses up exactly one call: that tick sends no event and moves nothing.
  if (hasFlag(TimelineFlag::kSkipAdvance)) {
    clearFlags(TimelineFlag::kSkipAdvance);
    return;
  }
  if (hasFlag(TimelineFlag::kRemoved)) return;
  // Sent before the playing check, so a stopped timeline still gets its enter-frame event on each
  // tick.
  sendClipEvent(kEventEnterFrame);
  const bool forced = mode == AdvanceMode::kForced;
  if (!hasFlag(TimelineFlag::kPlaying) && !forced) return;
  int32_t target = m_currentFrame + step;
  // A movie still loading may not run past the frames that have arrived.
  if (m_isMovie && target > m_framesLoaded) target = m_framesLoaded;
  // A forced advance rebuilds the current frame and ignores step. Raising m_currentFrame makes the
  // target lie behind it, so seekFrame takes its rewinding branch: at frame 5 the target is 5 and
  // the current frame 6.
  if (forced) {
    target = m_currentFrame;
    ++m_currentFrame;
  }
  const int32_t result = seekFrame(target, forced ? SeekMode::kRebuild : SeekMode::kRunOn);
  // The playing flags are left alone, so the next tick tries again.
  if (result == TagResult::kWait) return;
  if (result < 0) {
    stopSoundStream();
    clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
    return;
  }
  if (result == TagResult::kEnded) {
    stopSoundStream();
    // A timeline that ended while still on frame 0 has nothing to loop over; it stops instead of
    // rebuilding itself on every tick.
    if (hasFlag(TimelineFlag::kLoop) && m_currentFrame != 0) {
      (void)seekFrame(0, SeekMode::kRebuild);
    } else {
      clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
    }
  }
}

void MovieInstance::gotoFrame(int32_t frame) {
  clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
  stopSoundStream();
  (void)seekFrame(frame < 0 ? 0 : frame, SeekMode::kRebuild);
}

void MovieInstance::startPlaying(Rewind rewind) {
  setFlags(TimelineFlag::kResyncSound);
  // Pressing play on the last frame starts over: with 10 frames that is m_currentFrame 9 or more.
  // A looping timeline is left out because advanceFrame wraps it.
  if (rewind == Rewind::kAtEnd && !hasFlag(TimelineFlag::kLoop) && m_currentFrame >= m_frameCount - 1) {
    clearFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
    stopSoundStream();
    (void)seekFrame(0, SeekMode::kRebuild);
  }
  // Set last, because the rewind above clears the same flags.
  setFlags(TimelineFlag::kPlaying | TimelineFlag::kPlayingMirror);
}

// Returns the zero-based frame of the first matching label at or after fromFrame, ignoring letter
// case, or -1. Only received data is searched, so a label still to arrive is not found.
int32_t MovieInstance::findFrameLabel(const char* name, int32_t fromFrame) {
  if (name == nullptr || m_reader.data() == nullptr) return -1;
  MovieReader reader(m_reader.data(), m_reader.dataSize(), m_firstTag, m_reader.version(), m_reader.endLimit());
  int32_t frame = 0;
  for (;;) {
    const int32_t code = reader.readTagHeader(m_bytesReceived);
    if (code == MovieReader::kTagIncomplete) return -1;
    if (code == MovieReader::kTagMalformed) {
      setAborted();
      return -1;
    }
    const int32_t bodyStart = reader.position();
    const int32_t tagEnd = reader.tagEnd();
    if (code == kTagShowFrame) {
      // A label belongs to the frame whose show tag follows it: after two show tags, a label is in
      // frame 2.
      ++frame;
    } else if (code == kTagFrameLabel && frame >= fromFrame) {
      const char* text = reinterpret_cast<const char*>(reader.data() + bodyStart);
      const size_t room = static_cast<size_t>(tagEnd - bodyStart);
      // The terminator must lie inside the tag body before the text is compared as a string;
      // otherwise the comparison would read past the tag.
      if (std::memchr(text, 0, room) != nullptr && strcasecmp(text, name) == 0) return frame;
    }
    reader.setPosition(tagEnd);
  }
}

// Works on clip, not on this object. It queues only the action tags of the given frame and skips
// the others, so nothing is placed and the clip stays on its frame. Returns 0 when the frame can't
// be reached in the received data.
int32_t MovieInstance::runFrameActions(MovieInstance* clip, int32_t frame) {
  if (frame < 0 || clip == nullptr || clip->m_reader.data() == nullptr) return 0;
  const MovieReader& own = clip->m_reader;
  MovieReader reader(own.data(), own.dataSize(), clip->m_firstTag, clip->m_definingMovie->version(),
                     own.endLimit());
  // Frame n starts after the nth show tag: for frame 3 three of them are passed, for frame 0 none.
  for (int32_t passed = 0; passed < frame;) {
    const int32_t code = reader.readTagHeader(clip->m_bytesReceived);
    if (code == MovieReader::kTagIncomplete) return 0;
    if (code == MovieReader::kTagMalformed) {
      clip->setAborted();
      return 0;
    }
    if (code == kTagShowFrame) ++passed;
    reader.setPosition(reader.tagEnd());
  }
  for (;;) {
    const int32_t code = reader.readTagHeader(clip->m_bytesReceived);
    if (code == MovieReader::kTagIncomplete || code == kTagShowFrame) break;
    if (code == MovieReader::kTagMalformed) {
      // Unlike in the first loop, this does not return: actions queued before the bad tag still
      // run.
      clip->setAborted();
      break;
    }
    if (code == kTagDoAction) {
      if (clip->m_stage != nullptr) {
        clip->m_stage->queueFrameActions(reader.data() + reader.position(), reader.tagEnd() - reader.position(), clip);
      }
    }
    reader.setPosition(reader.tagEnd());
  }
  // Inside a running action the loop that runs it drains the queue; from
  // outside, the actions run now.
  InterpreterState* interpreter = clip->m_stage != nullptr ? clip->m_stage->interpreter() : nullptr;
  if (interpreter != nullptr) ActionInterpreter::run(*interpreter, NestedRun::kRefused);
  LoadDisplayHooks* hooks = clip->m_stage != nullptr ? clip->m_stage->runState().loadDisplayHooks() : nullptr;
  if (hooks != nullptr) hooks->askForRedraw();
  return 1;
}
