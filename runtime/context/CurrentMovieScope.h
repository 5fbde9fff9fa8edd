// CurrentMovieScope: saves the script context's current movie and code movie and
// puts them back when the work done on behalf of another movie ends.
#pragma once

class MovieInstance;
class ScriptContext;

// A guard of the player's (current movie, code movie) pair. Constructed
// for a movie, it saves the pair and sets both to that movie (timeline work
// done on behalf of a movie); a cleared guard is inactive until
// ActionInterpreter::enterActionContext fills it for one action. restore
// puts the saved pair back once; the destructor restores a guard still
// active, so no exit path leaves the player naming another movie. Active
// guards are chained from the player, newest first, so that a movie that
// goes while guards are active is taken out of what they saved (a guard
// would otherwise put back a freed movie).
class CurrentMovieScope {
 public:
  CurrentMovieScope() = default;
  CurrentMovieScope(ScriptContext& player, MovieInstance* movie);
  ~CurrentMovieScope() { restore(); }
  CurrentMovieScope(const CurrentMovieScope&) = delete;
  CurrentMovieScope& operator=(const CurrentMovieScope&) = delete;

  // Saves the player's pair and sets it to (current, code); a guard that
  // is already active keeps what it saved and changes nothing.
  void enter(ScriptContext& player, MovieInstance* current, MovieInstance* code);
  // Puts the saved pair back when the guard is active, and deactivates it.
  void restore();
  // Makes the guard inactive without restoring anything.
  void clear();
  bool isActive() const { return m_active; }
  // The next older active guard of the player.
  CurrentMovieScope* next() const { return m_next; }
  // What restore puts back.
  void setSaved(MovieInstance* current, MovieInstance* code) {
    m_savedCurrent = current;
    m_savedCode = code;
  }
  // A movie goes: the saved pair stops naming it.
  void forgetMovie(const MovieInstance* movie);

 private:
  void unlink();

  ScriptContext* m_context = nullptr;
  CurrentMovieScope* m_next = nullptr;
  MovieInstance* m_savedCurrent = nullptr;
  MovieInstance* m_savedCode = nullptr;
  bool m_active = false;
};
