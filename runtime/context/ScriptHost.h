// ScriptHost: what a running script asks of the layer that owns the globals,
// the host window and the movies' load state. The player answers it.
#pragma once

#include <cstdint>

class MovieInstance;
class ScriptObject;

// The runtime keeps no global object of its own: each security domain has
// one, built by the player on first need; the time-limit question and the
// frames a movie has loaded are the player's to answer too.
class ScriptHost {
 public:
  // The frames-loaded count that means all of a movie is there.
  static constexpr int32_t kAllFramesLoaded = 16000;

  // The global object of the running security context's domain, built on
  // first need; null when memory fails.
  virtual ScriptObject* globalObjectOfRunningContext() = 0;
  // Asked when a run passes the time limit: non-zero stops all script.
  virtual int askStopScript() = 0;
  // Frames loaded of the movie that defines target (the root movie's for
  // null); kAllFramesLoaded when there is no such movie.
  virtual int32_t framesLoadedOf(const MovieInstance* target) = 0;

 protected:
  ~ScriptHost() = default;
};
