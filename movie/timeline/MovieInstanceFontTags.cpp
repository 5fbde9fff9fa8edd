// MovieInstance: the font tags: outlines, font info, fonts with layout
// (names, glyph bounds, kerning) and alignment zones.
#include "movie/timeline/MovieInstance.h"

#include <cstring>

#include "runtime/text/HashTable.h"
#include "runtime/text/TextKeyHashTable.h"

namespace {

// Reads font tags into font definition records. The info and zone tags name a font by id and do
// nothing unless that font is already defined. A font with layout is read in a fixed order: flags,
// language, name, glyph count, then the offset table, which leads to the code table, bounds and
// kerning. The flags byte kept in styleFlags sets the width of offsets and codes, and the zone tag
// depends on it later. Names are filed, together with style, in a table on the defining movie.
constexpr int32_t kTagFontInfo2 = 62;
constexpr int32_t kTagFont2 = 48;
constexpr int32_t kTagFont3 = 75;
// Flags of tags 48 and 75.
constexpr uint8_t kFontHasLayout = 0x80;
constexpr uint8_t kFontSmallTextBit = 0x40;
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;
constexpr uint8_t kFontStyleMask = 0x43;
constexpr int32_t kMaxFontName = 255;
// Ascent, descent and leading before the advance table.
constexpr int32_t kLayoutMetricsBytes = 6;

// Offset of the font's code table from its glyph offset table, read from
// the entry after the last glyph offset.
int64_t codeTableOffset(MovieReader table, int32_t tableStart, int32_t count, uint8_t flags) {
  if ((flags & kFontWideOffsets) != 0) {
    table.setPosition(tableStart + 4 * count);
    return table.readU32Unchecked();
  }
  table.setPosition(tableStart + 2 * count);
  return table.readU16Unchecked();
}

// A position inside the data, clamped to the tag end.
int32_t clampedPosition(int64_t position, int32_t tagEnd) {
  return position < 0 || position > tagEnd ? tagEnd : static_cast<int32_t>(position);
}

}  // namespace

void MovieInstance::defineFont(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kFont);
  if (record == nullptr) return;
  keepData(*record, body);
  // Here fontData equals the kept data, while a font with layout points it at the flags byte,
  // ahead of its kept data.
  record->font.fontData = record->data;
  record->font.zoneHint = 1;
}

void MovieInstance::setFontInfo(MovieReader& body) {
  const uint16_t id = body.readU16Unchecked();
  DefinitionRecord* font = findDefinition(id);
  if (body.hasError() || font == nullptr || font->kind != DefinitionKind::kFont) return;
  if (font->font.fontInfo == nullptr) font->font.fontInfo = body.data() + body.position();
  font->font.fontInfoTagCode = static_cast<int16_t>(m_reader.tagCode());
  readFontNameAndStyle(*font, body);
}

void MovieInstance::defineFontWithLayout(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kFont);
  if (record == nullptr) return;
  FontContents& font = record->font;
  font.fontData = body.data() + body.position();
  const uint8_t flags = body.readU8();
  // Must be set before the name is read, because readFontNameAndStyle takes the style bits of
  // these fonts from here.
  font.styleFlags = flags;
  font.languageCode = body.readU8();
  // The language byte is read in every version to keep the position right, but before version 6
  // its value gives way to the flag bit.
  if (m_definingMovie->version() < 6) font.languageCode = (flags & kFontSmallTextBit) != 0 ? 2 : 1;
  if (font.languageCode == 0) font.languageCode = 1;
  const int32_t nameStart = body.position();
  readFontNameAndStyle(*record, body);
  font.glyphCount = body.readU16Unchecked();
  // Counts the length byte, the name and the glyph count: a 5-letter name gives 1 + 5 + 2 = 8.
  font.headerLength = body.position() - nameStart;
  // Called only after the glyph count is read: setFontAlignmentZones takes record->data as the
  // start of the offset table.
  keepData(*record, body);
  if ((flags & kFontHasLayout) == 0) return;
  readFontLayout(*record, record->data, body.position(), body);
}

// Glyph bounds and kerning of a font with layout.
void MovieInstance::readFontLayout(DefinitionRecord& record, const uint8_t*, int32_t tableStart, MovieReader& body) {
  FontContents& font = record.font;
  const int32_t count = font.glyphCount;
  const int32_t tagEnd = body.tagEnd();
  const int64_t codes = codeTableOffset(body, tableStart, count, font.styleFlags);
  const int32_t codeBytes = (font.styleFlags & kFontWideCodes) != 0 ? 2 * count : count;
  MovieReader table(body.data(), tagEnd, 0, body.version(), tagEnd);
  table.setTagEnd(tagEnd);
  // Skips the codes, the metrics and a 2-byte advance per glyph: 10 glyphs with wide codes put the
  // bounds 20 + 6 + 20 = 46 bytes past the code table's start.
  table.setPosition(clampedPosition(tableStart + codes + codeBytes + kLayoutMetricsBytes + 2 * count, tagEnd));
  if (count > 0) {
    font.glyphBounds = static_cast<IntRect*>(allocMemory(static_cast<size_t>(count) * sizeof(IntRect)));
    if (font.glyphBounds == nullptr) return;
    // Cleared first because the next loop stops at the tag end, which leaves the remaining glyphs
    // with empty bounds.
    for (int32_t i = 0; i < count; ++i) font.glyphBounds[i] = IntRect{};
    for (int32_t i = 0; i < count && table.position() < tagEnd; ++i) font.glyphBounds[i] = table.readRect();
  }
  if (tagEnd - table.position() < 2) return;
  const int32_t kerningCount = table.readU16Unchecked();
  if (kerningCount == 0) return;
  font.kerning = new HashTable(kerningCount);
  if (font.kerning == nullptr) return;
  const bool wide = (font.styleFlags & kFontWideCodes) != 0;
  const int32_t entryBytes = wide ? 6 : 4;
  // Checks for a whole entry each time, so a kerning list cut short keeps the pairs before the
  // cut.
  for (int32_t i = 0; i < kerningCount && tagEnd - table.position() >= entryBytes; ++i) {
    const uint32_t first = wide ? table.readU16Unchecked() : table.readU8();
    const uint32_t second = wide ? table.readU16Unchecked() : table.readU8();
    const int16_t adjustment = static_cast<int16_t>(table.readU16Unchecked());
    // The left code fills the high half: codes 65 and 86 give 0x00410056. The adjustment is
    // widened as a signed value, so a negative one keeps its sign.
    const HashTable::Word key = first << 16 | second;
    if (!font.kerning->insert(key, static_cast<HashTable::Word>(static_cast<intptr_t>(adjustment)))) break;
  }
}

void MovieInstance::readFontNameAndStyle(DefinitionRecord& record, MovieReader& body) {
  FontContents& font = record.font;
  // The key: the style byte + 32, the name, a terminator.
  char key[kMaxFontName + 2];
  const int32_t nameLength = body.readU8();
  const int32_t copied = body.readBytes(key + 1, nameLength);
  key[1 + copied] = '\0';
  uint8_t style = 0;
  // Tests the font's own tag, not the one being read, so an info tag naming such a font leaves its
  // width flags intact.
  if (record.tagCode == kTagFont2 || record.tagCode == kTagFont3) {
    style = font.styleFlags & kFontStyleMask;
  } else {
    const uint8_t f = body.readU8();
    // Moves the info tag's bits to the layout fonts' positions, so both kinds build equal keys:
    // 0x26 becomes 0x43.
    style = static_cast<uint8_t>(((f & 0x20) != 0 ? 0x40 : 0) | ((f & 0x04) != 0 ? 0x02 : 0) |
                                 ((f & 0x02) != 0 ? 0x01 : 0));
    font.styleFlags = style;
    if (m_reader.tagCode() == kTagFontInfo2) {
      font.languageCode = body.readU8();
    } else {
      font.languageCode = (f & 0x40) != 0 ? 2 : 1;
    }
  }
  // Adding 32 keeps the first byte nonzero even for a plain style, so strlen below sees the whole
  // key.
  key[0] = static_cast<char>(style + 32);
  if (!ensureFontNameTable()) return;
  HashTable::Word existing = 0;
  // The first font filed under a style and name stays; later ones are not entered.
  if (m_definingMovie->m_fontNames->find(key, &existing)) return;
  const size_t keyLength = std::strlen(key) + 1;
  char* owned = static_cast<char*>(allocMemory(keyLength));
  if (owned == nullptr) return;
  std::memcpy(owned, key, keyLength);
  if (!m_definingMovie->m_fontNames->insert(owned, reinterpret_cast<HashTable::Word>(&record))) freeMemory(owned);
}

void MovieInstance::setFontAlignmentZones(MovieReader& body) {
  const uint16_t id = body.readU16Unchecked();
  DefinitionRecord* record = findDefinition(id);
  if (body.hasError() || record == nullptr || record->kind != DefinitionKind::kFont) return;
  FontContents& font = record->font;
  // The hint is the top two bits, so 0x40 gives 1. It is updated even when the zones below are
  // already filled.
  font.zoneHint = static_cast<uint8_t>(body.readU8() >> 6);
  if (font.alignmentZones != nullptr || font.glyphCount == 0 || record->data == nullptr) return;
  const int32_t count = font.glyphCount;
  // The codes come from the font's own tag, read within that tag.
  const int32_t fontEnd = static_cast<int32_t>(record->data - m_definingMovie->m_data) + record->dataLength;
  const int32_t tableStart = static_cast<int32_t>(record->data - m_definingMovie->m_data);
  MovieReader codes(m_definingMovie->m_data, fontEnd, tableStart, body.version(), fontEnd);
  // Positioned after codeTableOffset has worked on its own copy of the reader.
  codes.setPosition(clampedPosition(tableStart + codeTableOffset(codes, tableStart, count, font.styleFlags), fontEnd));
  font.alignmentZones = new HashTable(count);
  if (font.alignmentZones == nullptr) return;
  const bool wide = (font.styleFlags & kFontWideCodes) != 0;
  // Zone i belongs to code i, so both readers must advance once per glyph.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t code = wide ? codes.readU16Unchecked() : codes.readU8();
    FontAlignmentZone* zone = new FontAlignmentZone();
    if (zone == nullptr) return;
    zone->zoneCount = body.readU8();
    if (zone->zoneCount > 1) {
      zone->zones[0] = body.readU32();
      zone->zones[1] = body.readU32();
      // Only two values are kept; a count of 3 skips 4 more bytes so that the mask is read from
      // its place.
      body.skipBytes((zone->zoneCount - 2) * 4);
    }
    zone->mask = body.readU8();
    HashTable::Word previous = 0;
    if (font.alignmentZones->find(code, &previous)) delete reinterpret_cast<FontAlignmentZone*>(previous);
    if (!font.alignmentZones->insert(code, reinterpret_cast<HashTable::Word>(zone))) {
      delete zone;
      return;
    }
  }
}
