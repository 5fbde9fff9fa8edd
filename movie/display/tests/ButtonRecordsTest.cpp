// Reading button definitions: the character records of both forms with
// their colour transforms, filters and blend bytes, the second form's
// condition records, and damaged definitions that end the lists early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/display/ButtonRecords.h"
#include "movie/timeline/tests/LoadedMovieFixture.h"
#include "tests/support/MovieBuilder.h"

namespace {

// Checks that a button definition's bytes come back as the records, colours and conditions they
// were built from. Each test builds a movie in memory, whole through the builder's button calls or
// byte by byte as a raw tag, loads it and puts a ButtonRecordReader over the loaded definition.
// Records are compared as one text, so a wrong id, depth, flag or count shows in a single
// mismatch. A ButtonConditionReader is made from a record reader and walks the conditions
// separately from the records.
constexpr uint16_t kButton = 5;

// Differs from the identity in two channels, so a transform that was never read can't pass for
// this one. The red add tells one record's colours from another's.
ColourTransform tinted(int32_t redAdd) {
  ColourTransform t;
  t.setIdentity();
  t.red.add = redAdd;
  t.green.multiplier = 128;
  return t;
}

Matrix2D moved(int32_t x, int32_t y) {
  Matrix2D m;
  m.tx = x;
  m.ty = y;
  return m;
}

bool sameColours(const ColourTransform& a, const ColourTransform& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Reads until next returns false, which happens at a proper end and at damage alike; only
// hasError, asked after the loop, tells them apart. One record object serves every call, so a
// value left over from an earlier record would show in the later copies.
std::vector<ButtonRecord> readAll(const DefinitionRecord& button, bool* error) {
  ButtonRecordReader reader(button);
  std::vector<ButtonRecord> out;
  ButtonRecord record;
  while (reader.next(&record)) out.push_back(record);
  *error = reader.hasError();
  return out;
}

// A list of the records' ids, depths and flags: "id@depth:flags".
std::string describe(const std::vector<ButtonRecord>& records) {
  std::string out;
  for (const ButtonRecord& r : records) {
    if (!out.empty()) out += " ";
    out += std::to_string(r.definitionId) + "@" + std::to_string(r.depth) + ":" + std::to_string(r.flags);
  }
  return out;
}

TEST(ButtonRecords, BothFormsReadTheirRecordsWithTheirColourTransforms) {
  ByteVector filters = {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1};  // one blur filter: type 1 and 9 bytes
  struct Case {
    const char* what;
    int version;
    bool secondForm;
    bool colourData;  // the first form's tag 23
    bool effects;     // a filter list and a blend byte on the first record
    // 1 is what a record without a blend byte must report.
    uint8_t expectedBlend;
    bool expectTinted;
  };
  const Case cases[] = {
      {"first form without colour data", 8, false, false, false, 1, false},
      {"first form with colour data", 8, false, true, false, 1, true},
      {"second form", 8, true, false, false, 1, true},
      {"second form with a filter list and a blend byte", 8, true, false, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(c.version);
    std::vector<ButtonCharacter> records(2);
    // States 0x01 and 0x08 make flags 0x09. With effects the filter and blend bits add 0x30,
    // giving 0x39, so the first record reads as "7@3:57" instead of "7@3:9".
    records[0].states = 0x01 | 0x08, records[0].id = 7, records[0].depth = 3, records[0].matrix = moved(40, 60);
    records[1].states = 0x06, records[1].id = 8, records[1].depth = 9;
    if (c.secondForm) {
      records[0].colourTransform = tinted(30);
      records[1].colourTransform = tinted(31);
      if (c.effects) {
        records[0].filters = filters;
        records[0].blendMode = 5;
      }
      builder.defineButton2(kButton, 0, records, {});
    } else {
      builder.defineButton(kButton, records, {0});
      // The first form's colours come in a tag of their own, matched to the records by order and
      // to the button by id.
      if (c.colourData) builder.buttonColours(kButton, {tinted(30), tinted(31)});
    }
    LoadedMovie load(builder);
    // Starts as true so that the check below passes only if readAll has stored a result.
    bool error = true;
    const std::vector<ButtonRecord> read = readAll(load.definition(kButton), &error);
    EXPECT_FALSE(error);
    const uint8_t firstFlags = c.effects ? 0x39 : 0x09;
    EXPECT_EQ(describe(read), "7@3:" + std::to_string(firstFlags) + " 8@9:6");
    // Stops the test here when a record is missing, since the lines below index both.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].matrix.tx, 40);
    EXPECT_EQ(read[0].matrix.ty, 60);
    EXPECT_EQ(read[0].blendMode, c.expectedBlend);
    // Stays 1 even where the first record had 5: the blend mode must not carry over to the next
    // record.
    EXPECT_EQ(read[1].blendMode, 1);
    ColourTransform identity;
    identity.setIdentity();
    EXPECT_EQ(sameColours(read[0].colourTransform, tinted(30)), c.expectTinted);
    EXPECT_EQ(sameColours(read[1].colourTransform, tinted(31)), c.expectTinted);
    // Not being tinted could still mean damaged colours, so the untinted case must also equal the
    // identity.
    if (!c.expectTinted) {
      EXPECT_TRUE(sameColours(read[0].colourTransform, identity));
      EXPECT_TRUE(sameColours(read[1].colourTransform, identity));
    }
  }
}

// The first form's actions start right after the records' end byte.
TEST(ButtonRecords, TheFirstFormsActionsFollowTheEndOfTheRecords) {
  MovieBuilder builder(5);
  std::vector<ButtonCharacter> records(1);
  records[0].states = 0x01, records[0].id = 7;
  builder.defineButton(kButton, records, {0x07, 0x06, 0x00});
  LoadedMovie load(builder);
  const DefinitionRecord& button = load.definition(kButton);
  ButtonRecordReader reader(button);
  ButtonRecord record;
  // The actions' position is known only once next has returned false, so the records are walked to
  // their end first.
  ASSERT_TRUE(reader.next(&record));
  EXPECT_FALSE(reader.next(&record));
  EXPECT_FALSE(reader.hasError());
  // The first form has no condition records, which -1 reports.
  EXPECT_EQ(reader.conditionsPosition(), -1);
  // Exactly the three action bytes remain, so the zero that ends the records has already been
  // passed.
  ASSERT_EQ(reader.tagEnd() - reader.position(), 3);
  EXPECT_EQ(reader.movieData()[reader.position()], 0x07);
}

TEST(ButtonRecords, TheSecondFormsConditionsGiveTheirBitsAndActions) {
  MovieBuilder builder(8);
  std::vector<ButtonCharacter> records(1);
  records[0].states = 0x01, records[0].id = 7;
  const std::vector<ButtonActionCondition> conditions = {
      {0x0001, {0x07, 0x00}},
      {0x0108, {0x06, 0x06, 0x00}},
      {0x0004, {}},
      {0x0080, {0x04, 0x00}},
  };
  builder.defineButton2(kButton, 1, records, conditions);
  LoadedMovie load(builder);
  const DefinitionRecord& button = load.definition(kButton);
  EXPECT_EQ(button.button.flags, 1);
  ButtonRecordReader reader(button);
  ASSERT_GE(reader.conditionsPosition(), 0);
  // The records have not been walked at this point; the conditions are reached through their own
  // position.
  ButtonConditionReader walk(reader);
  ButtonCondition condition;
  for (const ButtonActionCondition& expected : conditions) {
    ASSERT_TRUE(walk.next(&condition));
    EXPECT_EQ(condition.conditions, expected.conditions);
    // Must hold before the copy below, which uses the length to form its end pointer.
    ASSERT_EQ(condition.actionsLength, static_cast<int32_t>(expected.actions.size()));
    const ByteVector actions(reader.movieData() + condition.actionsPosition,
                             reader.movieData() + condition.actionsPosition + condition.actionsLength);
    EXPECT_EQ(actions, expected.actions);
  }
  EXPECT_FALSE(walk.next(&condition));
}

// Damaged definitions: the lists end where the damage starts, and nothing
// is read outside the definition's tag.
TEST(ButtonRecords, DamagedDefinitionsEndTheirListsEarly) {
  // The second form's body after the id: flags, offset, records, conditions.
  auto secondForm = [](std::initializer_list<uint8_t> afterFlags) {
    RecordWriter body;
    body.u16(kButton);
    body.u8(0);
    for (uint8_t b : afterFlags) body.u8(b);
    return body.bytes();
  };
  // One record: up, id 7, depth 1, an empty matrix and colour transform.
  const std::initializer_list<uint8_t> oneRecord = {0x01, 7, 0, 1, 0, 0, 0};
  struct Case {
    const char* what;
    int32_t code;
    ByteVector body;
    const char* records;
    bool error;
    int32_t conditions;  // condition records read
  };
  // Puts the offset first, then the record, then the tail. The offset counts from its own first
  // byte: 2 offset bytes, 7 record bytes and the end byte make 10, so {10, 0} points at the first
  // condition when the tail starts with the end byte.
  auto withRecord = [&](std::initializer_list<uint8_t> offset, std::initializer_list<uint8_t> tail) {
    std::vector<uint8_t> bytes(offset);
    bytes.insert(bytes.end(), oneRecord);
    bytes.insert(bytes.end(), tail);
    RecordWriter body;
    body.u16(kButton);
    body.u8(0);
    body.bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    return body.bytes();
  };
  // A cut inside the offset or a record is an error, while a list that merely lacks its end byte
  // is not. Bad conditions leave the error unset and yield no condition. A condition starts with 4
  // bytes, next offset and bits, so a next offset of 2 is too small and 0x40 runs past the tag; 0
  // marks the last one. With offset 11 only one of the 12 bytes is left, too few for a condition.
  const Case cases[] = {
      {"second form cut inside its offset", 34, secondForm({4}), "", true, 0},
      {"second form cut inside a record's ids", 34, secondForm({0, 0, 0x01, 7, 0}), "", true, 0},
      {"second form cut inside a record's matrix", 34, secondForm({0, 0, 0x01, 7, 0, 1, 0, 0xFF}), "", true, 0},
      {"second form without the end byte", 34, withRecord({0, 0}, {}), "7@1:1", false, 0},
      {"conditions offset past the tag", 34, withRecord({0xFF, 0x00}, {0, 0, 0, 1, 0, 0}), "7@1:1", false, 0},
      {"conditions offset at the last bytes", 34, withRecord({11, 0}, {0, 1, 0}), "7@1:1", false, 0},
      {"condition running past the tag", 34, withRecord({10, 0}, {0, 0x40, 0, 1, 0, 0}), "7@1:1", false, 0},
      {"condition whose next offset is too small", 34, withRecord({10, 0}, {0, 2, 0, 1, 0, 0, 0, 1, 0}), "7@1:1",
       false, 0},
      {"last condition with empty actions", 34, withRecord({10, 0}, {0, 0, 0, 1, 0}), "7@1:1", false, 1},
      {"first form cut inside a record", 7, {kButton, 0, 0x01, 7}, "", true, 0},
      {"first form with an empty list", 7, {kButton, 0, 0}, "", false, 0},
      {"first form with an empty tag", 7, {kButton, 0}, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(8);
    builder.tag(c.code, c.body);
    LoadedMovie load(builder);
    const DefinitionRecord* button = load.find(kButton);
    // A damaged body must still leave a definition to be found under its id.
    ASSERT_NE(button, nullptr);
    bool error = false;
    EXPECT_EQ(describe(readAll(*button, &error)), c.records);
    EXPECT_EQ(error, c.error);
    // A fresh reader, because readAll used up its own.
    ButtonRecordReader reader(*button);
    ButtonConditionReader walk(reader);
    ButtonCondition condition;
    int32_t count = 0;
    while (walk.next(&condition)) {
      // Whatever the damage, the actions reported must lie inside the tag.
      EXPECT_GE(condition.actionsPosition, 0);
      EXPECT_LE(condition.actionsPosition + condition.actionsLength, reader.tagEnd());
      ++count;
    }
    EXPECT_EQ(count, c.conditions);
  }
}

// Before version 8 the filter and blend bits of a record carry no data.
TEST(ButtonRecords, EffectBitsCarryNoDataBeforeVersion8) {
  MovieBuilder builder(7);
  RecordWriter body;
  body.u16(kButton);
  body.u8(0);
  // A zero offset: no conditions follow.
  body.u16(0);
  for (uint16_t id : {7, 8}) {
    body.u8(0x31);  // up, with the filter and blend bits
    body.u16(id);
    body.u16(1);
    body.u8(0);  // empty matrix
    body.u8(0);  // empty colour transform
  }
  body.u8(0);
  builder.tag(34, body);
  LoadedMovie load(builder);
  bool error = true;
  // The flags keep their bits (0x31 is 49) although no data follows them. Had the reader taken
  // filter or blend bytes, it would have eaten into the following bytes and the second record
  // would not come out as 8@1.
  EXPECT_EQ(describe(readAll(load.definition(kButton), &error)), "7@1:49 8@1:49");
  EXPECT_FALSE(error);
}

}  // namespace
