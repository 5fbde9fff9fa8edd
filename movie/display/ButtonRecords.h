// ButtonRecords: the character records and condition records of a button
// definition, read from the movie data.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "movie/format/MovieReader.h"

class DisplayNode;
struct DefinitionRecord;

// Bits of a character record's flags byte.
namespace ButtonRecordBit {
inline constexpr uint8_t kUp = 0x01;
inline constexpr uint8_t kOver = 0x02;
inline constexpr uint8_t kDown = 0x04;
inline constexpr uint8_t kHitArea = 0x08;
inline constexpr uint8_t kStateBits = 0x0F;
inline constexpr uint8_t kHasFilters = 0x10;
inline constexpr uint8_t kHasBlendMode = 0x20;
}  // namespace ButtonRecordBit

// The two button definition forms, by the tag that made them.
inline constexpr uint8_t kButtonTagFirstForm = 7;
inline constexpr uint8_t kButtonTagSecondForm = 34;

// One character record.
struct ButtonRecord {
  uint8_t flags = 0;          //!< ButtonRecordBit
  uint16_t definitionId = 0;
  int32_t depth = 0;          //!< the record's own depth (the button's depth is added when placed)
  Matrix2D matrix;
  ColourTransform colourTransform;  //!< with alpha for the second form; from the colour data tag for the first, else identity
  uint8_t blendMode = 1;      //!< 1 (normal) without a blend byte
};

// Reads the records of one button definition in order. The reader stays
// inside the definition's tag; a record cut short ends the list with the
// error flag set.
class ButtonRecordReader {
 public:
  explicit ButtonRecordReader(const DefinitionRecord& button);
  // The next record into *out; false at the end of the list (a zero flags
  // byte) or when the data runs out.
  [[nodiscard]] bool next(ButtonRecord* out);
  bool hasError() const { return m_reader.hasError() || m_broken; }
  // The second form: where the first condition record starts (an offset
  // into the movie data), or -1 when there is none.
  int32_t conditionsPosition() const { return m_conditions; }
  // After next() returned false without error: where the list's end byte
  // was passed (the first form's action block starts there).
  int32_t position() const { return m_reader.position(); }
  // The movie data the definition's offsets are into, and its tag's end.
  const uint8_t* movieData() const { return m_reader.data(); }
  int32_t tagEnd() const { return m_reader.tagEnd(); }

 private:
  MovieReader m_reader;
  MovieReader m_colours;  //!< the first form's colour data; empty when none
  int32_t m_conditions = -1;
  uint8_t m_form = 0;
  bool m_hasColours = false;
  bool m_broken = false;
};

// One condition record of the second form.
struct ButtonCondition {
  uint16_t conditions = 0;    //!< bits 0-8 transitions, bits 9-15 a key code
  int32_t actionsPosition = 0;  //!< offset of its actions in the movie data
  int32_t actionsLength = 0;    //!< bytes up to the next record or the tag's end
};

// Walks the condition records from ButtonRecordReader::conditionsPosition.
class ButtonConditionReader {
 public:
  ButtonConditionReader(const ButtonRecordReader& records);
  [[nodiscard]] bool next(ButtonCondition* out);

 private:
  const uint8_t* m_data = nullptr;
  int32_t m_position = -1;
  int32_t m_tagEnd = 0;
};

// A node that shows one character record of button for a measurement or a
// hit test: visible, at the record's depth under the button, with its
// matrix, in the button's stage, surface and timeline, and never in the
// tree. The caller deletes it; null when memory fails.
[[nodiscard]] DisplayNode* newButtonRecordNode(const DisplayNode& button, const ButtonRecord& record,
                                               DefinitionRecord& definition);
