// PathText: the text of target paths: path flags, level target texts, the
// last separator before a variable name, slash paths and the reading of
// segments. Nothing here knows clips; the walk over clips is TargetPath's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text/ScriptStringRef.h"

// Flags of a path walk.
enum TargetPathFlag : uint32_t {
  kPathColonsAreText = 0x1,    //!< ':' is an ordinary character (legacy frames)
  kPathNoVariableLookups = 0x2,  //!< a segment that names no clip ends the walk with none
};

class PathText {
 public:
  // Segments longer than this are cut.
  static constexpr size_t kMaxSegment = 127;

  // The level number of a level target text: the level prefix, compared
  // by the current movie's case rule, then the number's integer part. With
  // kCheck the rest must be a number (an optional '-', digits, at most one
  // '.') with at most one '/' after it; -1 otherwise, and for a number past
  // the largest level.
  enum class LevelCheck : uint8_t { kCheck, kSkip };
  static int32_t parseLevelTarget(const char* text, size_t length,
                                  NameComparison match = NameComparison::kIgnoreCase,
                                  LevelCheck check = LevelCheck::kCheck);
  // The position of the last path separator of text: in a legacy frame the
  // last '.' when the text from it is one of the legacy separator tails
  // (compared by the case rule), else the last ':'; in other frames the
  // last ':' or '.'; -1 when there is none.
  static int32_t findLastPathSeparator(const char* text, bool legacy,
                                       NameComparison match = NameComparison::kIgnoreCase);
  // The text holds a '/' and neither '.' nor ':'.
  static bool isSlashPath(const char* text);
  // A segment equals one of the fixed names by the current movie's case rule.
  static bool segmentIs(const char* segment, const char* name, NameComparison match);

  // Reads the next segment of text at *cursor into out (at most
  // kMaxSegment bytes, terminated) and moves the cursor past it and its
  // separator; dotsSeparate is cleared after a '/' and by "..". False at
  // the end of the text.
  static bool nextSegment(const char** cursor, bool* dotsSeparate, uint32_t flags, char (&out)[kMaxSegment + 1]);
};
