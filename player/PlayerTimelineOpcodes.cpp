// Player: what the timeline opcodes ask of clips: frames, play and stop,
// labels, quality and sounds, set-target lookups past root locks, and the
// action tags of a frame that a frame call runs.
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/format/MovieReader.h"
#include "movie/timeline/Timeline.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/TargetPath.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionQueue.h"
#include "sound/AudioMixer.h"

namespace {

constexpr int32_t kTagEnd = 0;
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDoAction = 12;

}  // namespace

int32_t Player::clipCurrentFrame(const MovieInstance& clip) const { return clip.currentFrame(); }

void Player::gotoClipFrame(MovieInstance& clip, int32_t frame) { clip.gotoFrame(frame < 0 ? 0 : frame); }

void Player::playClip(MovieInstance& clip) { clip.startPlaying(Rewind::kAtEnd); }

void Player::stopClip(MovieInstance& clip) { clip.haltPlayback(); }

int32_t Player::findClipFrameLabel(MovieInstance& clip, const char* label) { return clip.findFrameLabel(label, 0); }

void Player::toggleQuality() {
  // The toggle goes between low and high: best counts as high and its
  // area averaging ends with it.
  const int32_t quality = m_quality == 2 ? 0 : 2;
  m_bestQuality = false;
  setQuality(quality);
}

void Player::stopAllSounds() {
  // The mixer is the host context's: every movie it plays falls silent.
  AudioMixer* audio = m_holdsHost ? m_host->mixer() : nullptr;
  if (audio != nullptr) audio->stopAll();
}

bool Player::rootLockHoldsForClip(const MovieInstance& clip) const {
  const StageView* view = stage();
  const DisplayNode* stageRoot = view != nullptr ? view->rootNode() : nullptr;
  const DisplayNode* node = clip.displayNode();
  for (int32_t steps = 0; node != nullptr && node != stageRoot && steps < TargetPath::kMaxAncestors; ++steps) {
    const MovieInstance* own = node->ownTimeline();
    if (own != nullptr && own->isMovie()) {
      if (own->version() >= 8) return true;
      const DisplayNode* parent = node->parent.get();
      return parent != nullptr && parent != stageRoot && parent->movieVersion() >= 8;
    }
    node = node->parent.get();
  }
  // A clip that is not on the stage has its defining movie for its root.
  const MovieInstance* movie = clip.definingMovie();
  return movie != nullptr && movie->version() >= 8;
}

MovieInstance* Player::resolveTargetPastRootLock(MovieInstance* clip, const char* path) {
  if (clip == nullptr || rootLockHoldsForClip(*clip)) return resolveTargetChecked(clip, path, 1);
  RootLockScope lock(*this, RootLock::kIgnored);
  return resolveTargetChecked(clip, path, 1);
}

TimelineOpcodeHost::FrameActions Player::queueFrameActions(MovieInstance& clip, int32_t frame, ActionQueue& queue) {
  const MovieReader& own = clip.reader();
  if (frame < 0 || own.data() == nullptr) return FrameActions::kNotLoaded;
  const MovieInstance* defining = clip.definingMovie() != nullptr ? clip.definingMovie() : &clip;
  MovieReader reader(own.data(), own.dataSize(), clip.firstTag(), defining->version(), own.endLimit());
  // Only the bytes that have arrived are read; tags that run past them, or
  // an end tag before the frame, leave the frame unread.
  const int32_t loaded = clip.bytesReceived();
  for (int32_t passed = 0; passed < frame;) {
    const int32_t code = reader.readTagHeader(loaded);
    if (code == MovieReader::kTagMalformed) {
      setAbort();
      return FrameActions::kMalformed;
    }
    if (code == MovieReader::kTagIncomplete || code == kTagEnd) return FrameActions::kNotLoaded;
    if (code == kTagShowFrame) ++passed;
    reader.setPosition(reader.tagEnd());
  }
  ScriptObject* face = clip.scriptObject();
  for (;;) {
    const int32_t code = reader.readTagHeader(loaded);
    if (code == MovieReader::kTagMalformed) {
      // Nothing of a frame whose tags are broken runs.
      queue.clear();
      setAbort();
      return FrameActions::kMalformed;
    }
    if (code == MovieReader::kTagIncomplete || code == kTagEnd || code == kTagShowFrame) break;
    if (code == kTagDoAction) {
      ActionRequest request;
      request.code = reader.data() + reader.position();
      request.available = reader.tagEnd() - reader.position();
      request.target = &clip;
      request.targetObject = face;
      // A block the queue refuses is left out; the others run.
      (void)enqueueAction(queue, this, request);
    }
    reader.setPosition(reader.tagEnd());
  }
  return FrameActions::kRead;
}
