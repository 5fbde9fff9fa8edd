// Reading a button definition's character and condition records.
#include "movie/display/ButtonRecords.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/FilterListBytes.h"
#include "movie/timeline/MovieInstance.h"

namespace {

// Filter lists and blend bytes in records come with version 8.
constexpr int32_t kFirstVersionWithEffects = 8;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Nothing is checked here, so the caller must
// know that position + 1 is inside the data.
uint16_t readU16At(const uint8_t* data, int32_t position) {
  return static_cast<uint16_t>(data[position] | (data[position + 1] << 8));
}

}  // namespace

ButtonRecordReader::ButtonRecordReader(const DefinitionRecord& button) {
  const MovieInstance* owner = button.owner;
  if (owner == nullptr || owner->data() == nullptr || button.data == nullptr || button.kind != DefinitionKind::kButton) {
    m_broken = true;
    return;
  }
  const uint8_t* data = owner->data();
  const int32_t size = owner->dataLength();
  // The definition's data must point into its owner's movie data. The 64-bit offset keeps the end
  // check below from overflowing.
  const int64_t start = button.data - data;
  if (start < 0 || start + button.dataLength > size) {
    m_broken = true;
    return;
  }
  const int32_t begin = static_cast<int32_t>(start);
  const int32_t end = begin + button.dataLength;
  m_reader.attach(data, size, begin, owner->version(), end);
  m_reader.setTagEnd(end);
  m_form = button.tagCode;
  if (m_form == kButtonTagSecondForm) {
    // This read also moves the reader past the offset field to the first character record, so it
    // is needed even when the offset is 0. With begin 100 and offset 20 the conditions start at
    // 120.
    const int32_t offset = m_reader.readU16();
    // The offset counts from its own first byte; 0 means no conditions.
    if (!m_reader.hasError() && offset != 0 && begin + offset < end) m_conditions = begin + offset;
  } else if (button.button.colourTransformRecord != nullptr) {
    const int64_t colours = button.button.colourTransformRecord - data;
    if (colours >= 0 && colours < size) {
      m_colours.attach(data, size, static_cast<int32_t>(colours), owner->version(), size);
      m_colours.setTagEnd(size);
      m_hasColours = true;
    }
  }
}

// Stop at the first false: the zero end byte is consumed but not remembered, so another call could
// read the bytes after it as a record.
bool ButtonRecordReader::next(ButtonRecord* out) {
  if (hasError() || m_reader.position() >= m_reader.tagEnd()) return false;
  const uint8_t flags = m_reader.readU8();
  if (flags == 0 || m_reader.hasError()) return false;
  ButtonRecord record;
  record.flags = flags;
  record.definitionId = m_reader.readU16();
  record.depth = m_reader.readU16();
  record.matrix = m_reader.readMatrix();
  if (m_form == kButtonTagSecondForm) {
    record.colourTransform = m_reader.readColourTransform(AlphaForm::kWithAlpha);
    if (m_reader.version() >= kFirstVersionWithEffects) {
      // The filters are not kept, but must be passed over to reach the blend byte and the next
      // record.
      if ((flags & ButtonRecordBit::kHasFilters) != 0) skipFilterList(m_reader);
      if ((flags & ButtonRecordBit::kHasBlendMode) != 0) record.blendMode = m_reader.readU8();
    }
  } else if (m_hasColours) {
    // One transform is read per record, which keeps both readers in step. When the colours run
    // out, this record and the later ones get identity, and the list goes on without an error.
    record.colourTransform = m_colours.readColourTransform(AlphaForm::kWithoutAlpha);
    if (m_colours.hasError()) {
      m_hasColours = false;
      record.colourTransform.setIdentity();
    }
  } else {
    record.colourTransform.setIdentity();
  }
  if (m_reader.hasError()) return false;
  *out = record;
  return true;
}

ButtonConditionReader::ButtonConditionReader(const ButtonRecordReader& records)
    : m_data(records.movieData()), m_position(records.conditionsPosition()), m_tagEnd(records.tagEnd()) {}

bool ButtonConditionReader::next(ButtonCondition* out) {
  if (m_position < 0 || m_data == nullptr || m_position + 4 > m_tagEnd) return false;
  const int32_t toNext = readU16At(m_data, m_position);
  out->conditions = readU16At(m_data, m_position + 2);
  out->actionsPosition = m_position + 4;
  const int32_t recordEnd = toNext == 0 ? m_tagEnd : m_position + toNext;
  // A distance below 4 would end the record inside its own header and make the length negative. By
  // now *out is partly written, so it counts only when true is returned.
  if (toNext != 0 && (toNext < 4 || recordEnd > m_tagEnd)) {
    m_position = -1;
    return false;
  }
  // At position 200 with toNext 12, the actions start at 204, take 8 bytes, and the next record is
  // at 212.
  out->actionsLength = recordEnd - out->actionsPosition;
  m_position = toNext == 0 ? -1 : recordEnd;
  return true;
}

DisplayNode* newButtonRecordNode(const DisplayNode& button, const ButtonRecord& record, DefinitionRecord& definition) {
  DisplayNode* shown = new (static_cast<const GcObject&>(button)) DisplayNode();
  if (shown == nullptr) return nullptr;
  shown->stage = button.stage;
  shown->surface = button.surface;
  shown->timeline = button.timeline;
  shown->definition = &definition;
  // A record at depth 3 in a button at depth 10 gives 13. The record's colour transform and blend
  // mode are not carried over.
  shown->depth = record.depth + button.depth;
  shown->matrix = record.matrix;
  shown->flags = DisplayNodeFlag::kVisible;
  return shown;
}
