// Player: delivering the notices of finished sounds to the clips that
// started them.
#include "movie/host/HostContext.h"
#include "movie/script/ClipReference.h"
#include "player/ClipSoundCompletion.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "sound/AudioMixer.h"

namespace {

// Calls the clip's completion method with no arguments, running what the
// call pushed (nested when a run is under way); the result is dropped.
void tellClipSoundDone(Player& player, ScriptObject& face) {
  InterpreterState* state = player.interpreterState();
  if (state == nullptr || player.scriptAborted()) return;
  const int32_t base = state->valueStack().top();
  CallRequest request;
  request.object = &face;
  request.name = player.intern(PlayerNames::kSoundDoneMethodName);
  request.argumentCount = 0;
  request.clip = face.attachedClip();
  request.clipObject = request.clip != nullptr ? &face : nullptr;
  ActionInterpreter::callAndRun(*state, request);
  state->cutValueStack(base);
}

}  // namespace

void Player::deliverSoundCompletions() {
  if (AudioMixer* audio = host().mixer()) audio->reapStoppedChannels();
  // Only the notices queued so far: those that the completion methods
  // cause (a sound stopped by one) wait for the next delivery.
  for (int32_t waiting = m_soundCompletions.count(); waiting > 0; --waiting) {
    SoundCompletion* notice = m_soundCompletions.takeFirst();
    if (notice == nullptr) break;
    // Other kinds of notice tell nobody in script.
    auto* clipNotice = dynamic_cast<ClipSoundCompletion*>(notice);
    ClipReference* reference = clipNotice != nullptr ? clipNotice->reference() : nullptr;
    ScriptObject* face = reference != nullptr ? reference->resolve(ReferenceAccess::kCheck) : nullptr;
    if (face != nullptr) tellClipSoundDone(*this, *face);
    delete notice;
  }
}
