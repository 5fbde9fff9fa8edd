// CurrentMovieScope: saves the player's current movie and code movie and
// puts them back when the work done on behalf of another movie ends.
#pragma once

class MovieInstance;
class Player;

// A guard of the player's (current movie, code movie) pair. Constructed
// for a movie, it saves the pair and sets both to that movie (timeline work
// done on behalf of a movie); a cleared guard is inactive until
// ActionInterpreter::enterActionContext fills it for one action. restore
// puts the saved pair back once; the destructor restores a guard still
// active, so no exit path leaves the player naming another movie.
class CurrentMovieScope {
 public:
  CurrentMovieScope() = default;
  CurrentMovieScope(Player& player, MovieInstance* movie);
  ~CurrentMovieScope() { restore(); }
  CurrentMovieScope(const CurrentMovieScope&) = delete;
  CurrentMovieScope& operator=(const CurrentMovieScope&) = delete;

  // Saves the player's pair and sets it to (current, code); a guard that
  // is already active keeps what it saved and changes nothing.
  void enter(Player& player, MovieInstance* current, MovieInstance* code);
  // Puts the saved pair back when the guard is active, and deactivates it.
  void restore();
  // Makes the guard inactive without restoring anything.
  void clear();
  bool isActive() const { return m_active; }

 private:
  Player* m_player = nullptr;
  MovieInstance* m_savedCurrent = nullptr;
  MovieInstance* m_savedCode = nullptr;
  bool m_active = false;
};
