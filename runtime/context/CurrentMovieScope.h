// CurrentMovieScope: saves the script context's current movie and code movie and
// puts them back when the work done on behalf of another movie ends.
#pragma once

#include "runtime/context/ScriptContext.h"

class MovieInstance;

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
  // is already active keeps what it saved and changes nothing. Inline, as
  // restore is: the interpreter enters and leaves one for every action it
  // starts or resumes.
  void enter(ScriptContext& player, MovieInstance* current, MovieInstance* code) {
    if (m_active) return;
    m_context = &player;
    m_savedCurrent = player.currentMovie();
    m_savedCode = player.codeMovie();
    m_active = true;
    m_next = player.topMovieScope();
    player.setTopMovieScope(this);
    player.setCurrentMovie(current);
    player.setCodeMovie(code);
  }
  // Puts the saved pair back when the guard is active, and deactivates it.
  void restore() {
    if (!m_active) return;
    m_active = false;
    unlink();
    m_context->setCurrentMovie(m_savedCurrent);
    m_context->setCodeMovie(m_savedCode);
  }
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
  // Guards end in the reverse order of their start, so this is nearly
  // always the newest one.
  void unlink() {
    if (m_context->topMovieScope() == this) {
      m_context->setTopMovieScope(m_next);
      m_next = nullptr;
      return;
    }
    unlinkOlder();
  }
  void unlinkOlder();

  ScriptContext* m_context = nullptr;
  CurrentMovieScope* m_next = nullptr;
  MovieInstance* m_savedCurrent = nullptr;
  MovieInstance* m_savedCode = nullptr;
  bool m_active = false;
};
