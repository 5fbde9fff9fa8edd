// The definition tag handlers: the head of every definition tag read into
// its record, and the extras that later tags attach.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/text/HashTable.h"
#include "runtime/memory/Revision.h"
#include "tests/support/MediaDefinitionTags.h"
#include "movie/timeline/tests/LoadedMovieFixture.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/ImpossibleCounts.h"

namespace {


// Each rectangle holds different numbers, so a field read out of order or skipped shows up as a
// wrong value in the record.
TEST(DefinitionHandlers, ShapesAndMorphsKeepTheirBounds) {
  MovieBuilder builder;
  RecordWriter shape83;
  shape83.u16(1);
  shape83.rect({0, 100, 0, 100});
  shape83.rect({10, 90, 10, 90});
  // This byte goes to shape.flags and leaves 0xAB as the only byte of data, so a dataLength of 1
  // also shows that the flags are not counted as shape data.
  shape83.u8(0x02);
  shape83.u8(0xAB);
  builder.tag(83, shape83);
  RecordWriter shape67;
  shape67.u16(2);
  shape67.rect({0, 40, 0, 40});
  shape67.rect({5, 35, 5, 35});
  shape67.u8(0xCD);
  builder.tag(67, shape67);
  RecordWriter morph84;
  morph84.u16(3);
  morph84.rect({0, 10, 0, 10});
  morph84.rect({0, 20, 0, 20});
  // The rectangles run start bounds, end bounds, start edges, end edges, with the flags after
  // them. The start edges land in the record's own edgeBounds, the two end rectangles in morph.
  morph84.rect({1, 9, 1, 9});
  morph84.rect({2, 18, 2, 18});
  morph84.u8(0x01);
  builder.tag(84, morph84);
  LoadedMovie load(builder);

  const DefinitionRecord* s83 = load.find(1);
  // A failed ASSERT leaves the test at once, so the reads below never go through a null pointer;
  // an EXPECT would carry on into them.
  ASSERT_NE(s83, nullptr);
  EXPECT_EQ(s83->bounds, (IntRect{0, 100, 0, 100}));
  EXPECT_EQ(s83->edgeBounds, (IntRect{10, 90, 10, 90}));
  EXPECT_EQ(s83->shape.flags, 0x02);
  EXPECT_EQ(s83->dataLength, 1);
  EXPECT_EQ(s83->data[0], 0xAB);
  EXPECT_EQ(s83->tagCode, 83);
  // Tag 67 is written with two different rectangles, yet both bounds fields must come out equal,
  // while the data still begins at 0xCD, past the second rectangle. This is checked only when
  // isLaterRevision() is false.
  if (!isLaterRevision()) {
    const DefinitionRecord* s67 = load.find(2);
    ASSERT_NE(s67, nullptr);
    EXPECT_EQ(s67->edgeBounds, s67->bounds);
    EXPECT_EQ(s67->data[0], 0xCD);
  }
  const DefinitionRecord* m = load.find(3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, DefinitionKind::kMorphShape);
  EXPECT_EQ(m->morph.endBounds, (IntRect{0, 20, 0, 20}));
  EXPECT_EQ(m->edgeBounds, (IntRect{1, 9, 1, 9}));
  EXPECT_EQ(m->morph.endEdgeBounds, (IntRect{2, 18, 2, 18}));
  EXPECT_EQ(m->morph.flags, 0x01);
}

TEST(DefinitionHandlers, ButtonExtrasFirstTagWins) {
  MovieBuilder builder;
  RecordWriter button;
  button.u16(4);
  button.u8(0x01);  // track as menu
  button.u16(0);
  builder.tag(34, button);
  // Both records name button 4 and differ only in the marker, so reading back 0x11 shows that the
  // second did not take the place of the first.
  for (uint8_t marker : {0x11, 0x22}) {
    RecordWriter sounds;
    sounds.u16(4);
    sounds.u8(marker);
    builder.tag(17, sounds);
  }
  RecordWriter colour;
  colour.u16(99);  // no such button: ignored
  colour.u8(0x33);
  builder.tag(23, colour);
  LoadedMovie load(builder);
  const DefinitionRecord* b = load.find(4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->button.flags, 0x01);
  ASSERT_NE(b->button.soundRecord, nullptr);
  EXPECT_EQ(b->button.soundRecord[0], 0x11);
  EXPECT_EQ(b->button.colourTransformRecord, nullptr);
}

TEST(DefinitionHandlers, SoundsVideoSpritesLimitsAndGrids) {
  MovieBuilder builder;
  addSoundTags(builder, {0x3E, 0x2F, 0x70});
  addVideoTag(builder);
  TimelineBuilder sprite;
  sprite.showFrame();
  sprite.showFrame();
  builder.defineSprite(21, sprite);
  RecordWriter limits;
  limits.u16(1000);
  limits.u16(100);
  builder.tag(65, limits);
  RecordWriter grid;
  grid.u16(21);
  grid.rect({20, 40, 20, 40});
  builder.tag(78, grid);
  LoadedMovie load(builder);

  const DefinitionRecord* pcm = load.find(13);
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(pcm->sound.format, 0x3E);
  EXPECT_EQ(pcm->sound.sampleCount, 44100u);
  EXPECT_EQ(pcm->sound.dataLength, 2);
  EXPECT_EQ(pcm->sound.data[0], 0x5A);
  const DefinitionRecord* compressed = load.find(12);
  ASSERT_NE(compressed, nullptr);
  EXPECT_EQ(compressed->sound.seekSamples, 576);
  EXPECT_EQ(load.find(17), nullptr);  // codec 7 is not a sound
  const DefinitionRecord* v = load.find(20);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->bounds, (IntRect{0, 640, 0, 480}));
  EXPECT_EQ(v->video.frameCount, 3);
  EXPECT_EQ(v->video.codec, 4);
  // Frame indexes start at 0, so -1 cannot be mistaken for a decoded first frame.
  EXPECT_EQ(v->video.lastDecodedFrame, -1);
  ASSERT_NE(v->video.frameData, nullptr);
  // Index 2 is the last valid one for three frames; the array exists while this slot is still
  // null.
  EXPECT_EQ(v->video.frameData[2], nullptr);
  const DefinitionRecord* s = load.find(21);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sprite.frameCount, 2);
  EXPECT_EQ(s->sprite.tagDataLength, 6);  // two show frames and the end tag
  ASSERT_NE(s->scalingGrid, nullptr);
  EXPECT_EQ(load.stage->runState().recursionLimit(), 1000);
  // The recursion limit comes back as written, but the time limit does not: 100 in the tag reads
  // back as 60000. Scaling by 1000 would give 100000, so the result is also held to a ceiling.
  EXPECT_EQ(load.stage->runState().timeLimit(), 60000);
}

// Builds the body of a tag 13: font id, name length, name, flags. The name has no terminating
// zero, so the length byte alone marks its end, and that byte limits a name to 255 characters.
RecordWriter fontInfo(uint16_t fontId, const char* name, uint8_t flags) {
  RecordWriter info;
  info.u16(fontId);
  info.u8(static_cast<uint32_t>(std::strlen(name)));
  info.bytes(name, static_cast<int32_t>(std::strlen(name)));
  info.u8(flags);
  return info;
}

TEST(DefinitionHandlers, FontInfoNamesAndStyles) {
  MovieBuilder builder;
  for (uint16_t id : {30, 31, 32}) {
    RecordWriter font;
    font.u16(id);
    font.u16(0);
    builder.tag(10, font);
  }
  builder.tag(13, fontInfo(30, "Serif", 0x26));
  builder.tag(13, fontInfo(31, "serif", 0x00));
  builder.tag(13, fontInfo(32, "SERIF", 0x26));  // same name and style as 30: not filed
  LoadedMovie load(builder);
  const DefinitionRecord* f = load.find(30);
  ASSERT_NE(f, nullptr);
  // The flags byte is translated, not stored as it stands: 0x26 in the tag becomes 0x43 here, and
  // name lookups must pass the translated value.
  EXPECT_EQ(f->font.styleFlags, 0x43);
  EXPECT_EQ(f->font.languageCode, 1);
  EXPECT_EQ(f->font.zoneHint, 1);
  EXPECT_EQ(f->font.fontInfoTagCode, 13);
  // Case is ignored, but the style separates fonts 30 and 31, whose names differ only in case.
  // Font 30 is still the answer after 32 claimed the same name and style.
  EXPECT_EQ(load.movie->findFontByName("serif", 0x43), f);
  EXPECT_EQ(load.movie->findFontByName("Serif", 0), load.find(31));
  // No font has style 1. Font 30's 0x43 contains that bit, so sharing a bit is not enough for a
  // match.
  EXPECT_EQ(load.movie->findFontByName("Serif", 1), nullptr);
}

TEST(DefinitionHandlers, FontWithLayoutKeepsCompleteKerningEntries) {
  // Two glyphs, 8-bit codes, 16-bit offsets, with layout.
  RecordWriter font;
  font.u16(40);
  font.u8(0x80);
  font.u8(0);
  font.u8(4);
  font.bytes("Mono", 4);
  font.u16(2);
  const int32_t tableAt = font.length();
  // Offsets count from the start of this table. Its three 16-bit entries take 6 bytes, so glyph 0
  // starts at 6; each glyph is one byte, which puts glyph 1 at 7 and the codes at 8.
  font.u16(6);   // glyph 0 at offset 6 from the table
  font.u16(7);   // glyph 1
  font.u16(8);   // code table offset
  font.u8(0);    // glyph 0 shape: counts byte
  font.u8(0);    // glyph 1
  font.u8('A');
  font.u8('B');
  font.u16(100);  // ascent
  font.u16(20);   // descent
  font.u16(0);    // leading
  // One advance for each glyph, then one rectangle for each; the kerning count is found only by
  // stepping over exactly glyphCount of both.
  font.u16(500);
  font.u16(600);
  font.rect({0, 10, 0, 10});
  font.rect({0, 20, 0, 20});
  font.u16(3);  // three kerning entries, the last cut short
  font.u8('A');
  font.u8('B');
  font.u16(static_cast<uint16_t>(-40));
  font.u8('B');
  font.u8('A');
  font.u16(25);
  // A whole entry here is 4 bytes, two codes and a 16-bit adjustment. Only the first code is
  // present, so the count of 3 must yield 2 stored pairs.
  font.u8('A');
  (void)tableAt;
  MovieBuilder builder;
  builder.tag(48, font);
  LoadedMovie load(builder);
  const DefinitionRecord* f = load.find(40);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->font.glyphCount, 2);
  // The bytes between the id and the glyph count: two single bytes, the name length and four
  // letters, 1 + 1 + 1 + 4 = 7.
  EXPECT_EQ(f->font.headerLength, 7);
  ASSERT_NE(f->font.glyphBounds, nullptr);
  EXPECT_EQ(f->font.glyphBounds[1], (IntRect{0, 20, 0, 20}));
  ASSERT_NE(f->font.kerning, nullptr);
  EXPECT_EQ(f->font.kerning->count(), 2);
  HashTable::Word adjustment = 0;
  // The key packs the left code above the right one, so the pair A, B is 0x00410042 and B, A is a
  // separate entry. The adjustment must be sign-extended when stored: read as unsigned, -40 would
  // come back as 65496.
  ASSERT_TRUE(f->font.kerning->find('A' << 16 | 'B', &adjustment));
  EXPECT_EQ(static_cast<intptr_t>(adjustment), -40);
  // Tag 48 carries its own name, so the font is filed without a tag 13. The 0x80 in its flags does
  // not count towards the style, which is 0.
  EXPECT_EQ(load.movie->findFontByName("mono", 0), f);
}

TEST(DefinitionHandlers, EditTextNotesDeviceFonts) {
  for (uint8_t secondByte : {0x00, 0x01}) {
    RecordWriter edit;
    edit.u16(50);
    edit.rect({0, 100, 0, 20});
    edit.u8(0);
    edit.u8(secondByte);
    // A new movie for each pass gives a new stage, so the device text noted in the first pass
    // cannot leak into the second.
    MovieBuilder builder;
    builder.tag(37, edit);
    LoadedMovie load(builder);
    ASSERT_NE(load.find(50), nullptr);
    EXPECT_EQ(load.stage->usesDeviceText(), secondByte == 0);
  }
}

// Render settings belong to texts. A record keeps only its own kind's
// contents, so settings aimed at a morph shape or a button would overwrite
// its end bounds or its sound record; they are ignored there.
TEST(DefinitionHandlers, RenderSettingsReachTextsAndLeaveOtherKindsAlone) {
  MovieBuilder builder;
  RecordWriter text;
  text.u16(1);
  text.rect({0, 100, 0, 20});
  builder.tag(11, text);
  RecordWriter edit;
  edit.u16(2);
  edit.rect({0, 100, 0, 20});
  edit.u8(0);
  edit.u8(0x01);
  builder.tag(37, edit);
  RecordWriter morph;
  morph.u16(3);
  morph.rect({0, 10, 0, 10});
  morph.rect({0, 20, 0, 20});
  builder.tag(46, morph);
  RecordWriter button;
  button.u16(4);
  button.u8(0);
  button.u16(0);
  builder.tag(34, button);
  RecordWriter sounds;
  sounds.u16(4);
  sounds.u8(0x11);
  builder.tag(17, sounds);
  // The settings come after every definition and after the button's sound record, so a write to
  // the wrong kind would damage values already in place and the checks below would see it.
  for (uint16_t id : {1, 2, 3, 4}) {
    RecordWriter settings;
    settings.u16(id);
    settings.u8(0x5A);
    builder.tag(74, settings);
  }
  LoadedMovie load(builder);
  for (uint16_t id : {1, 2}) {
    ASSERT_NE(load.find(id), nullptr);
    ASSERT_NE(load.find(id)->text.renderSettings, nullptr) << id;
    EXPECT_EQ(load.find(id)->text.renderSettings[0], 0x5A) << id;
  }
  ASSERT_NE(load.find(3), nullptr);
  EXPECT_EQ(load.find(3)->morph.endBounds, (IntRect{0, 20, 0, 20}));
  ASSERT_NE(load.find(4), nullptr);
  ASSERT_NE(load.find(4)->button.soundRecord, nullptr);
  EXPECT_EQ(load.find(4)->button.soundRecord[0], 0x11);
}

TEST(DefinitionHandlers, ImpossibleCountsStayInsideTheTag) {
  MovieBuilder builder;
  addImpossibleCountTags(builder);
  LoadedMovie load(builder);
  const DefinitionRecord* f = load.find(60);
  ASSERT_NE(f, nullptr);
  // The count is kept as the tag claims it, even though the tag cannot hold that many glyphs. Code
  // that walks glyphs must not take glyphCount as proof that the data is there.
  EXPECT_EQ(f->font.glyphCount, 0xFFFF);
  EXPECT_EQ(f->font.zoneHint, 1);
  EXPECT_EQ(f->font.kerning, nullptr);
  ASSERT_NE(load.find(61), nullptr);
  EXPECT_EQ(load.find(61)->video.frameCount, 0xFFFF);
  ASSERT_NE(load.find(62), nullptr);
  EXPECT_EQ(load.movie->findFontByName("cd", 0), load.find(62));
  EXPECT_FALSE(load.stage->runState().aborted());
}

TEST(DefinitionHandlers, AFreedFontIsNoLongerFoundByName) {
  MovieBuilder builder;
  RecordWriter font;
  font.u16(30);
  font.u16(0);
  builder.tag(10, font);
  builder.tag(13, fontInfo(30, "Sans", 0));
  RecordWriter free;
  free.u16(30);
  builder.tag(3, free);
  LoadedMovie load(builder);
  EXPECT_EQ(load.find(30), nullptr);
  // The name index has to drop the font along with its record; an entry left behind would hand out
  // a pointer to a freed definition.
  EXPECT_EQ(load.movie->findFontByName("Sans", 0), nullptr);
}

}  // namespace
