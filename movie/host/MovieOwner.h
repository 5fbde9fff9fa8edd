// MovieOwner: the player as the movie model sees it, the script context of
// its movies with the run state, host records and movie scope they ask of it.
#pragma once

#include "movie/host/PlayerRunState.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/GcObject.h"
#include "runtime/values/ScriptValue.h"

class AtomMap;
class DisplayNode;
class HostContext;
class JobRegistry;
class MovieInstance;
class TextFieldInput;

// Timelines, stages, display lists, loads and clip objects name their player
// through this base; the player above the movie model derives from it. Every
// script context is the base of a movie owner (ScriptContext's constructor is
// protected and the player is its one deriving class).
class MovieOwner : public ScriptContext {
 public:
  MovieOwner(const MovieOwner&) = delete;
  MovieOwner& operator=(const MovieOwner&) = delete;
  static MovieOwner* of(ScriptContext* context) { return static_cast<MovieOwner*>(context); }
  static const MovieOwner* of(const ScriptContext* context) { return static_cast<const MovieOwner*>(context); }
  static MovieOwner& of(ScriptContext& context) { return static_cast<MovieOwner&>(context); }

  // The host context the owner holds a reference on.
  virtual HostContext& host() const = 0;
  // The host context's generator.
  RandomGenerator& randomSource() override;
  // The job registry of the host's shared records; null before they exist.
  virtual JobRegistry* jobRegistry() const = 0;
  // The run state the owner shares with its stage.
  virtual PlayerRunState& runState() = 0;
  virtual const PlayerRunState& runState() const = 0;
  // The variables changed since bound text fields were last refreshed;
  // null when there is no set.
  virtual AtomMap* pendingVariables() const = 0;
  // Outside any action the running-movie pair names the root movie: the
  // owner enters a scope of its own for it when the stage takes root.
  virtual void enterRootMovieScope(MovieInstance& root) = 0;
  // A movie goes: the owner's running-movie pair, and what its root scope
  // saved, stop naming it.
  virtual void forgetMovie(const MovieInstance& movie) = 0;
  // A display node goes: the owner's links to it (the dragged clip) are
  // dropped.
  virtual void forgetDisplayNode(DisplayNode& node) = 0;
  // What input asks of text fields (the owner's own answers for none).
  virtual TextFieldInput& textFieldInput() = 0;

  // ---- What input asks of clips' script objects ----
  // The reserved member names input reads.
  enum class InputMember : uint8_t { kEnabled, kTrackAsMenu, kHitArea, kHandCursor, kTabEnabled, kTabChildren };
  // The interned atom of one of them.
  virtual ScriptValue inputMemberName(InputMember which) = 0;
  // A member of the node's script object, read as the running code would
  // under the security scope of the node's movie and object; false when
  // the node has no script object or the member is missing.
  [[nodiscard]] virtual bool readNodeMember(DisplayNode& node, ScriptValue name, ScriptValue* out) = 0;
  // The truth of a value as script converts it.
  [[nodiscard]] virtual bool valueIsTrue(ScriptValue value) = 0;
  // The display node of a clip value, or null.
  virtual DisplayNode* nodeOfClipValue(ScriptValue value) = 0;

  // ---- Import sources ----
  // The owner's movie that was loaded, or is loading, from the URL (texts
  // compared without regard to case): a level's movie or an import target;
  // null when there is none.
  virtual MovieInstance* movieLoadedFrom(const char* url) = 0;
  // The movie at a level or the import target of that number, or null.
  virtual MovieInstance* importSourceAt(int32_t level) = 0;
  // Starts loading the URL into a new hidden import target for importer,
  // with the referrer's URL when one is given; the target's level, or -1.
  virtual int32_t loadImportedMovie(MovieInstance& importer, const char* url, const char* referrer) = 0;

 protected:
  explicit MovieOwner(ScriptRunState& runState) : ScriptContext(runState) {}
  ~MovieOwner() override = default;
};

// The movie owner whose collector owns a collected address; null outside
// collected memory.
inline MovieOwner* ownerMovieOwner(const void* collectedAddress) {
  return MovieOwner::of(ownerContext(collectedAddress));
}
