// ScriptValue: the word encoding, number boxing, type codes through cells, string values,
// objects of a player's collector, and the event-kind predicates.
#include "runtime/values/ScriptValue.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "tests/support/CollectorFixture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

// Checks how a script value packs its type into the low bits of one word and how its accessors
// behave for each type. Small integers and the special values live in the word itself; doubles,
// strings and objects are reached through a pointer, and an indirect cell can stand in between to
// carry an extra tag. The tests move from bare words to strings, which need an atom table and
// rooted slots, and then to objects of a player, where security contexts and reference counts come
// in. Throughout, the set calls store without counting a reference, while the assign calls give up
// the old one and take a new one.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class TestObject : public CountedObject {};

class ScriptValueTest : public CollectorFixture {
 protected:
  // A cell holding value, made as the engine makes them: by tagging a slot.
  ScriptValue cellHolding(ScriptValue value) {
    // Works on a copy, since attachTag replaces the word of the slot it is called on with a
    // reference to the new cell. The caller's value stays bare for comparison.
    ScriptValue slot = value;
    EXPECT_TRUE(slot.attachTag(collector(), makeAtom()));
    EXPECT_EQ(slot.tag(), ValueTag::kIndirectCell);
    return slot;
  }
};

TEST_F(ScriptValueTest, NumberValueKeepsIntegralNumbersOf29BitsInTheWord) {
  // Three bits of a 32-bit word hold the tag, which leaves 29 for the integer: -2^28 to 2^28 - 1.
  // The rows sit on both sides of each limit. 4294967304 is 2^32 + 8, so a conversion that only
  // kept the low bits would wrongly store the small integer 8.
  struct Case {
    double number;
    bool small;
  } cases[] = {
      {0.0, true},
      {1.0, true},
      {-1.0, true},
      {268435455.0, true},
      {-268435456.0, true},
      {268435456.0, false},
      {-268435457.0, false},
      {2147483648.0, false},   // beyond int32: the conversion gives the indefinite value
      {-2147483648.0, false},  // the indefinite value itself cuts to 0
      {4294967296.0 + 8.0, false},
      {0.5, false},
      {-0.5, false},
      {1e300, false},
      {kInfinity, false},
      {-kInfinity, false},
  };
  for (const Case& c : cases) {
    const ScriptValue value = numberValue(collector(), c.number);
    EXPECT_EQ(value.tag(), c.small ? ValueTag::kInteger : ValueTag::kDouble) << c.number;
    EXPECT_TRUE(value.isNumber()) << c.number;
    EXPECT_EQ(value.numberValue(), c.number) << c.number;
    if (c.small) {
      // Equality compares words, so a small number must come out as exactly the word that
      // smallInteger builds.
      EXPECT_EQ(value, ScriptValue::smallInteger(static_cast<int32_t>(c.number))) << c.number;
    } else {
      EXPECT_EQ(value.typeCode(), ValueType::kDouble) << c.number;
    }
  }
}

TEST_F(ScriptValueTest, NegativeZeroBecomesTheIntegerZeroAndNaNGetsACell) {
  // -0.0 compares equal to the integer 0, so it passes the test for small integers and is stored
  // as the word 0. Its sign is gone for good, which the signbit check below confirms.
  const ScriptValue zero = numberValue(collector(), -0.0);
  EXPECT_EQ(zero.word(), 0u);
  EXPECT_FALSE(std::signbit(zero.numberValue()));

  // NaN equals no integer, not even its own converted value, so it falls through to a double cell.
  const ScriptValue notANumber = numberValue(collector(), std::nan(""));
  EXPECT_EQ(notANumber.tag(), ValueTag::kDouble);
  EXPECT_TRUE(std::isnan(notANumber.numberValue()));

  // Equal doubles outside the word get cells of their own; only small
  // integers are canonical words.
  EXPECT_NE(numberValue(collector(), 0.5), numberValue(collector(), 0.5));
  EXPECT_EQ(numberValue(collector(), 12.0), numberValue(collector(), 12.0));
}

// Integers meet the same limits as doubles. The first value past either end moves to a double
// cell, and since a double holds every int32_t exactly, INT32_MIN and INT32_MAX read back
// unchanged.
TEST_F(ScriptValueTest, SetIntegerBoxesIntegersBeyond29Bits) {
  struct Case {
    int32_t integer;
    ValueTag tag;
  } cases[] = {
      {ScriptValue::kSmallIntegerMax, ValueTag::kInteger},
      {ScriptValue::kSmallIntegerMin, ValueTag::kInteger},
      {ScriptValue::kSmallIntegerMax + 1, ValueTag::kDouble},
      {ScriptValue::kSmallIntegerMin - 1, ValueTag::kDouble},
      {INT32_MAX, ValueTag::kDouble},
      {INT32_MIN, ValueTag::kDouble},
  };
  for (const Case& c : cases) {
    ScriptValue value;
    value.setInteger(collector(), c.integer);
    EXPECT_EQ(value.tag(), c.tag) << c.integer;
    EXPECT_EQ(value.numberValue(), static_cast<double>(c.integer)) << c.integer;
  }
  ScriptValue small;
  small.setInteger(collector(), -5);
  EXPECT_EQ(small.smallIntegerValue(), -5);
  // The integer sits above three tag bits that are 0 for integers, so the word is -5 times 8.
  EXPECT_EQ(small.word(), static_cast<uintptr_t>(-40));
}

// All specials share the tag 2 in their low three bits, with the payload above it: undefined is 0
// * 8 + 2, null 1 * 8 + 2 and false 2 * 8 + 2. True is false with 32 added. The words are fixed,
// so comparing words is enough to recognise them.
TEST_F(ScriptValueTest, SpecialsHaveTheirFixedWords) {
  EXPECT_EQ(ScriptValue().word(), 2u);
  EXPECT_EQ(ScriptValue::undefined().word(), 2u);
  EXPECT_EQ(ScriptValue::null().word(), 10u);
  EXPECT_EQ(ScriptValue::boolean(false).word(), 18u);
  EXPECT_EQ(ScriptValue::boolean(true).word(), 50u);
  ScriptValue value;
  value.setBoolean(true);
  EXPECT_TRUE(value.booleanValue());
  value.setBoolean(false);
  EXPECT_FALSE(value.booleanValue());
}

TEST_F(ScriptValueTest, TypeCodesAndTestsLookThroughCells) {
  // The placement argument puts the object into the collector's memory, so it is not freed by hand
  // here.
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  ScriptValue objectValue;
  objectValue.setObject(object);
  const ScriptValue atom = makeAtom();
  const ScriptValue number = numberValue(collector(), 0.25);

  struct Case {
    const char* name;
    ScriptValue value;
    ValueType type;
  } plain[] = {
      {"integer", ScriptValue::smallInteger(7), ValueType::kInteger},
      {"double", number, ValueType::kDouble},
      {"undefined", ScriptValue::undefined(), ValueType::kUndefined},
      {"null", ScriptValue::null(), ValueType::kNull},
      {"false", ScriptValue::boolean(false), ValueType::kBoolean},
      {"true", ScriptValue::boolean(true), ValueType::kBoolean},
      {"atom", atom, ValueType::kAtom},
      {"object", objectValue, ValueType::kObject},
  };
  for (const Case& c : plain) {
    // Each value is tested bare and again inside a cell, with the same expectations for both,
    // because callers are not meant to notice the cell.
    for (const bool wrapped : {false, true}) {
      const ScriptValue value = wrapped ? cellHolding(c.value) : c.value;
      const ValueType type = c.type;
      SCOPED_TRACE(std::string(c.name) + (wrapped ? " in a cell" : ""));
      EXPECT_EQ(value.typeCode(), type);
      EXPECT_EQ(value.isNumber(), type == ValueType::kInteger || type == ValueType::kDouble);
      EXPECT_EQ(value.isObject(), type == ValueType::kObject);
      EXPECT_EQ(value.isAtom(), type == ValueType::kAtom);
      // Atoms count as strings too, so code that needs a plain string has to ask for the type code
      // or rule out isAtom.
      EXPECT_EQ(value.isString(), type == ValueType::kAtom || type == ValueType::kString);
      EXPECT_EQ(value.isNull(), type == ValueType::kNull);
      EXPECT_EQ(value.isUndefined(), type == ValueType::kUndefined);
      EXPECT_EQ(value.isNullOrUndefined(), type == ValueType::kNull || type == ValueType::kUndefined);
      EXPECT_EQ(value.isBoolean(), type == ValueType::kBoolean);
      // Unwrapping gives back the identical word, so even a double keeps its original cell and is
      // not boxed anew.
      EXPECT_EQ(value.unwrapped(), c.value);
      // Only a wrapped value has a tag. A bare one answers undefined, so the tag can be asked for
      // without testing for a cell first.
      EXPECT_EQ(value.cellTag().isAtom(), wrapped);
      EXPECT_EQ(value.cellTag().isUndefined(), !wrapped);
    }
  }
  // The typed accessors must look through the cell as well. Reading the outer word directly would
  // take the cell's address for the value.
  EXPECT_EQ(cellHolding(number).numberValue(), 0.25);
  EXPECT_EQ(cellHolding(objectValue).objectPointer(), object);
  EXPECT_EQ(cellHolding(ScriptValue::smallInteger(-3)).smallIntegerValue(), -3);
}

// An uncounted store leaves the count word alone, so the value does not by itself hold a counted
// reference. A slot that has to hold one uses assignObject.
TEST_F(ScriptValueTest, SetObjectStoresTheAddressWithoutAReference) {
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  const uint32_t countBefore = object->countWord();
  ScriptValue value = ScriptValue::smallInteger(1);
  value.setObject(object);
  EXPECT_EQ(value.tag(), ValueTag::kObject);
  EXPECT_EQ(value.objectPointer(), object);
  EXPECT_EQ(value.countedObject(), object);
  EXPECT_EQ(object->countWord(), countBefore);
  // A null pointer is stored as undefined, neither as the script's null nor as an object word with
  // an empty address.
  value.setObject(nullptr);
  EXPECT_TRUE(value.isUndefined());
}

TEST_F(ScriptValueTest, PointerWordsAreTheOnlyOnesTheBarrierSees) {
  // The word of this integer is as large as an address, so its size alone does not settle the
  // question; the tag has to be looked at. The object word 6 shows the opposite case, a pointer
  // tag with no address behind it.
  EXPECT_FALSE(ScriptValue::smallInteger(ScriptValue::kSmallIntegerMax).carriesPointer());
  EXPECT_FALSE(ScriptValue::boolean(true).carriesPointer());  // 50 is not an address
  EXPECT_FALSE(ScriptValue::null().carriesPointer());
  EXPECT_FALSE(ScriptValue::fromWord(6).carriesPointer());  // a null object word
  EXPECT_TRUE(numberValue(collector(), 0.5).carriesPointer());
  EXPECT_TRUE(makeAtom().carriesPointer());
}

// ---------------------------------------------------------------------------
// String values
// ---------------------------------------------------------------------------

class StringValueTest : public testing::Test {
 protected:
  // Size of the rooted array. Slots beyond those a test fills stay undefined and give the
  // collector nothing to follow.
  static constexpr int kRootedCount = 8;

  // The order matters: the atom table is created on the collector, so the collector comes first.
  // The table keeps no copy of the running version but is given a function and the address of the
  // fixture's field, which therefore has to live as long as the table.
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
    m_atoms = AtomTable::create(*m_collector, &StringValueTest::readVersion, &m_runningVersion);
    ASSERT_NE(m_atoms, nullptr);
    // The range is given in bytes, not in slots, and covers the whole array.
    m_root.setRange(rooted, sizeof rooted);
  }
  // Undoes SetUp in reverse. The root goes first, while the collector that scans it still exists.
  void TearDown() override {
    m_root.unregister();
    delete m_atoms;  // before the collector: it unregisters its sweeper there
    delete m_collector;
  }

  // Must get the same pointer type back that SetUp passed in, the address of an int.
  static int readVersion(const void* context) { return *static_cast<const int*>(context); }
  Collector& collector() { return *m_collector; }
  AtomTable& atoms() { return *m_atoms; }

  // Copies the units, so a comparison does not depend on the storage of the string afterwards.
  static std::u16string unitsOf(ScriptValue value) { return std::u16string(value.stringChars()); }
  // Takes a new text and frees it; "<null>" for null.
  static std::string takeText(char* text) {
    // Stands for a null pointer, so that tests can tell no text at all from an empty one. Both
    // occur below.
    if (text == nullptr) return "<null>";
    std::string copy(text);
    freeMemory(text);
    return copy;
  }

  // Slots the collector scans as roots.
  ScriptValue rooted[kRootedCount];

 private:
  int m_runningVersion = 6;
  Collector* m_collector = nullptr;
  AtomTable* m_atoms = nullptr;
  GcRoot m_root;
};

// The movie version decides how the bytes are read. Version 5 text is marked as the older form,
// while from version 6 on the bytes are UTF-8, so the three bytes E4 B8 AD become the single unit
// U+4E2D.
TEST_F(StringValueTest, SetTextMakesAPlainStringOfTheMovieVersionsForm) {
  struct Case {
    const char* text;
    int movieVersion;
    const char16_t* units;
    TextForm form;
  } cases[] = {
      {"abc", 5, u"abc", TextForm::kPreVersion6},
      {"abc", 6, u"abc", TextForm::kUtf16},
      {"caf\xC3\xA9", 6, u"caf\u00e9", TextForm::kUtf16},  // UTF-8 decoded from version 6
      {"\xE4\xB8\xAD", 8, u"\u4e2d", TextForm::kUtf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in version " + std::to_string(c.movieVersion));
    // Starts as an integer, so the tag check proves that the old content was replaced.
    ScriptValue value = ScriptValue::smallInteger(1);
    value.setText(atoms(), c.text, c.movieVersion);
    EXPECT_EQ(value.tag(), ValueTag::kString);
    EXPECT_EQ(value.typeCode(), ValueType::kString);
    EXPECT_EQ(unitsOf(value), c.units);
    EXPECT_EQ(value.stringRef()->form(), c.form);
  }
}

// A null text means different things by version: up to 5 the call does nothing and the old value
// stays, from 6 on the value becomes the empty string. An empty but non-null text gives the empty
// string in both.
TEST_F(StringValueTest, NullAndEmptyTextsByMovieVersion) {
  struct Case {
    const char* text;
    int movieVersion;
    bool keepsOldValue;
  } cases[] = {
      {nullptr, 4, true},  {nullptr, 5, true}, {nullptr, 6, false},
      {nullptr, 7, false}, {"", 5, false},     {"", 6, false},
  };
  // Default-constructed, so it holds no text at all. It differs from the null pointer above in
  // that it overwrites the old value in version 5 and below too.
  ByteString unset;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text == nullptr ? "null" : "empty") + " in version " +
                 std::to_string(c.movieVersion));
    ScriptValue value = ScriptValue::smallInteger(9);
    value.setText(atoms(), c.text, c.movieVersion);
    if (c.keepsOldValue) {
      EXPECT_EQ(value, ScriptValue::smallInteger(9));
    } else {
      // Every empty text is the shared empty string, stored as a plain string.
      EXPECT_EQ(value.tag(), ValueTag::kString);
      // Compares addresses, not contents: empty strings are shared, and no new one may be
      // allocated.
      EXPECT_EQ(value.stringRef().get(), &atoms().emptyString());
    }
    // An unset byte string reads as the empty text in every version.
    value.setStringFromByteString(atoms(), unset, c.movieVersion);
    EXPECT_EQ(value.tag(), ValueTag::kString);
    EXPECT_EQ(value.stringRef().get(), &atoms().emptyString());
  }
}

// The same split by version as for plain texts: the bytes C3 AF become one unit under version 6,
// and under version 5 the string is marked as the older form.
TEST_F(StringValueTest, SetStringFromByteStringConvertsByMovieVersion) {
  ByteString text("na\xC3\xAFve");
  ScriptValue value;
  value.setStringFromByteString(atoms(), text, 6);
  EXPECT_EQ(unitsOf(value), u"na\u00efve");
  value.setStringFromByteString(atoms(), ByteString("plain"), 5);
  EXPECT_EQ(unitsOf(value), u"plain");
  EXPECT_TRUE(value.stringRef()->isPreVersion6());
}

// Being an atom is a property of the word's tag, not of the string it points to. Both words hold
// the same address, yet only the original counts as an atom, so passing an atom through setString
// loses that status.
TEST_F(StringValueTest, SetStringTagsEvenAnAtomsStringAsAPlainString) {
  const ScriptValue atom = atoms().internBytes("name", 6);
  ScriptValue value;
  value.setString(atom.stringRef());
  EXPECT_EQ(value.tag(), ValueTag::kString);
  EXPECT_TRUE(value.isString());
  EXPECT_FALSE(value.isAtom());
  EXPECT_EQ(value.objectPointer(), atom.objectPointer());
}

TEST_F(StringValueTest, StringAccessorsLookThroughCellsAndFlatten) {
  // A pending concatenation read through a cell: the units come flattened.
  const ScriptStringRef left = ScriptStringRef::fromText(atoms(), "ab", 6);
  const ScriptStringRef joined = left.append(atoms(), ScriptStringRef::fromText(atoms(), "cd", 6));
  // Makes sure the string really is still in two parts. Without this the test could pass without
  // any flattening taking place.
  ASSERT_TRUE(joined->isPendingConcatenation());
  ScriptValue value;
  value.setString(joined);
  ASSERT_TRUE(value.attachTag(collector(), atoms().internBytes("tag", 6)));
  ASSERT_EQ(value.tag(), ValueTag::kIndirectCell);
  EXPECT_EQ(value.stringRef(), joined);
  EXPECT_EQ(unitsOf(value), u"abcd");
  // Reading the units changed the shared string itself and not a copy, so other holders of the
  // same string see the flat form as well.
  EXPECT_FALSE(joined->isPendingConcatenation());
  EXPECT_EQ(takeText(value.stringToUtf8()), "abcd");
  EXPECT_EQ(takeText(value.stringToMultibyte()), "abcd");
}

// The two conversions differ in their target encoding, but for version 6 strings both give UTF-8.
// Each call returns a new buffer that the caller must free, which takeText does.
TEST_F(StringValueTest, ByteTextsOfStringValuesAndOfWordsWithoutAPointer) {
  ScriptValue utf16;
  utf16.setText(atoms(), "\xC3\xA9t\xC3\xA9", 6);
  EXPECT_EQ(takeText(utf16.stringToUtf8()), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(takeText(utf16.stringToMultibyte()), "\xC3\xA9t\xC3\xA9") << "a version-6 string's bytes are UTF-8";
  ScriptValue legacy;
  legacy.setText(atoms(), "old", 5);
  EXPECT_EQ(takeText(legacy.stringToMultibyte()), "old");
  EXPECT_EQ(takeText(legacy.stringToUtf8()), "old");

  // Words of 7 or less carry no pointer and give a new empty text, not null.
  const ScriptValue noPointer[] = {ScriptValue::undefined(), ScriptValue::smallInteger(0),
                                   ScriptValue::fromWord(static_cast<uintptr_t>(ValueTag::kString))};
  for (const ScriptValue word : noPointer) {
    SCOPED_TRACE(word.word());
    EXPECT_EQ(takeText(word.stringToMultibyte()), "");
    EXPECT_EQ(takeText(word.stringToUtf8()), "");
  }
  // The same through a cell: the value inside is what counts.
  ScriptValue tagged = ScriptValue::undefined();
  ASSERT_TRUE(tagged.attachTag(collector(), atoms().internBytes("tag", 6)));
  EXPECT_EQ(takeText(tagged.stringToMultibyte()), "");

  // The empty string itself has no byte text.
  ScriptValue empty;
  empty.setText(atoms(), "", 6);
  // A real but empty string gives null, while the words without a pointer above gave an empty
  // buffer. Callers of both conversions have to be ready for null.
  EXPECT_EQ(takeText(empty.stringToMultibyte()), "<null>");
  EXPECT_EQ(takeText(empty.stringToUtf8()), "<null>");
}

// Three things must hold at once: the value is an atom once any cell is looked through, it is not
// merely a string, and its text is not empty. The plain string with the same letters fails only on
// the second.
TEST_F(StringValueTest, IsNonEmptyAtomWantsAnAtomWithText) {
  ScriptValue plain;
  plain.setText(atoms(), "name", 6);
  ScriptValue taggedAtom = atoms().internBytes("name", 6);
  ASSERT_TRUE(taggedAtom.attachTag(collector(), atoms().internBytes("tag", 6)));
  struct Case {
    const char* name;
    ScriptValue value;
    bool nonEmptyAtom;
  } cases[] = {
      {"atom", atoms().internBytes("name", 6), true},
      {"atom in a cell", taggedAtom, true},
      {"empty atom", atoms().emptyAtom(), false},
      {"plain string", plain, false},
      {"integer", ScriptValue::smallInteger(5), false},
      {"undefined", ScriptValue::undefined(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.isNonEmptyAtom(), c.nonEmptyAtom) << c.name;
}

// Names that differ only in case are separate atoms, so comparing words is not enough. The rule
// for version 6 ignores case, and the one for version 7 tells MyClip from myclip.
TEST_F(StringValueTest, AtomsEqualComparesNamesByTheMovieVersionsRule) {
  const ScriptValue mixed = atoms().internBytes("MyClip", 6);
  const ScriptValue lower = atoms().internBytes("myclip", 6);
  EXPECT_TRUE(ScriptValue::atomsEqual(mixed, lower, nameComparisonForVersion(6)));
  EXPECT_FALSE(ScriptValue::atomsEqual(mixed, lower, nameComparisonForVersion(7)));
  EXPECT_TRUE(ScriptValue::atomsEqual(mixed, mixed, NameComparison::kExact));
}

TEST_F(StringValueTest, StringValuesHeldInARootSurviveCollections) {
  const char* const texts[] = {"first", "second", "caf\xC3\xA9"};
  // The strings are written straight into the rooted slots. No local reference remains, so only
  // the root can keep them alive through the collections.
  for (int i = 0; i < 3; ++i) rooted[i].setText(atoms(), texts[i], 6);
  // A pending concatenation whose parts only it holds.
  rooted[3].setString(ScriptStringRef::fromText(atoms(), "left ", 6)
                          .append(atoms(), ScriptStringRef::fromText(atoms(), "right", 6)));
  // An atom inside a cell: both the cell and the atom must be kept.
  rooted[4] = atoms().internBytes("kept name", 6);
  ASSERT_TRUE(rooted[4].attachTag(collector(), atoms().internBytes("kept tag", 6)));

  // The second round shows that surviving one collection does not use up the protection.
  for (int cycle = 0; cycle < 2; ++cycle) {
    collector().collect();
    // Liveness is asked before any text is read, so a lost string shows up as a failed check with
    // its index.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(collector().isLive(rooted[i].objectPointer())) << i;
    EXPECT_EQ(unitsOf(rooted[0]), u"first");
    EXPECT_EQ(unitsOf(rooted[1]), u"second");
    EXPECT_EQ(unitsOf(rooted[2]), u"caf\u00e9");
    // The first read flattens the concatenation. The first collection therefore meets it with its
    // two parts still separate, and the second meets it flat.
    EXPECT_EQ(unitsOf(rooted[3]), u"left right");
    EXPECT_TRUE(rooted[4].isNonEmptyAtom());
    EXPECT_EQ(unitsOf(rooted[4]), u"kept name");
    EXPECT_EQ(unitsOf(rooted[4].cellTag()), u"kept tag");
  }
  // The atoms were kept in the table too: interning the names finds them.
  EXPECT_EQ(atoms().internBytes("kept name", 6), rooted[4].unwrapped());
}

// ---------------------------------------------------------------------------
// Objects of a player's collector
// ---------------------------------------------------------------------------

class PlayerObjectValueTest : public ObjectFixture {};

// Storing an object checks whether the current security context may reach it, and a refusal is
// silent: the value becomes undefined and no error is reported. Code that stores an object and
// reads it back has to allow for that.
TEST_F(PlayerObjectValueTest, ObjectsTheCurrentContextMayNotReachAreStoredAsUndefined) {
  TestSecurityContexts contexts;
  // Both contexts are made with the same arguments, so it is not these that tell them apart: the
  // object's own context is let through and the other one is refused.
  SecurityContext* mine = contexts.make(7, OtherOwners::kRefused);
  SecurityContext* theirs = contexts.make(7, OtherOwners::kRefused);
  ScriptObject* object = newObject();
  object->setSecurityContext(mine);
  ScriptObject* previous = newObject();
  // Both counts are taken before any slot holds the objects and serve as the baseline for the
  // balance checks below.
  const uint32_t objectCount = object->countWord();
  const uint32_t previousCount = previous->countWord();

  ScriptValue slot;
  // The slot now holds a counted reference to the previous object, which the refused assignment
  // further down has to release.
  slot.assignObject(previous);
  player->setCurrentSecurityContext(theirs);
  ScriptValue plain = ScriptValue::smallInteger(3);
  plain.setObject(object);
  EXPECT_TRUE(plain.isUndefined());
  // The refused object gains no reference; the slot still gives up its old one.
  slot.assignObject(object);
  EXPECT_TRUE(slot.isUndefined());
  EXPECT_EQ(object->countWord(), objectCount);
  // Back at the baseline: a refusal that returned early, before letting go of the old object,
  // would leave this count raised.
  EXPECT_EQ(previous->countWord(), previousCount);

  // The object's own context, and no context at all, reach it.
  for (SecurityContext* current : {mine, static_cast<SecurityContext*>(nullptr)}) {
    player->setCurrentSecurityContext(current);
    plain.setObject(object);
    EXPECT_EQ(plain.tag(), ValueTag::kObject);
    EXPECT_EQ(plain.objectPointer(), object);
  }
  player->setCurrentSecurityContext(mine);
  slot.assignObject(object);
  EXPECT_EQ(slot.objectPointer(), object);
  // Only a change is asserted, not an increase by one, so the test does not depend on how the
  // count is laid out in the word.
  EXPECT_NE(object->countWord(), objectCount);
  slot.clear();
  EXPECT_EQ(object->countWord(), objectCount);
  // The player belongs to the fixture and outlives the local contexts, so it must not be left with
  // one of them as current.
  player->setCurrentSecurityContext(nullptr);
}

// Pairs the set and assign forms for new objects and arrays. Both create the same kinds; they
// differ in whether the slot holds a counted reference afterwards.
TEST_F(PlayerObjectValueTest, NewObjectConstructorsStoreFreshObjectsAndArrays) {
  ScriptValue unheld;
  unheld.setNewObject(*player);
  ASSERT_TRUE(unheld.isObject());
  ScriptObject* first = static_cast<ScriptObject*>(unheld.countedObject());
  EXPECT_EQ(first->kind(), ObjectKind::kPlain);
  EXPECT_FALSE(first->holdsCountedReference());  // set stores without a reference
  ScriptValue slot;
  // Assigning the same object to a counting slot is what gives it its first counted reference.
  slot.assignObject(first);
  EXPECT_TRUE(first->holdsCountedReference());

  // assign gives up the old object and holds the new one.
  slot.assignNewArray(*player);
  ASSERT_TRUE(slot.isObject());
  ScriptObject* array = static_cast<ScriptObject*>(slot.countedObject());
  EXPECT_NE(array, first);
  EXPECT_EQ(array->kind(), ObjectKind::kArray);
  EXPECT_TRUE(array->holdsCountedReference());
  // The old object is released although the unheld value still contains its address, because that
  // word was stored without a reference.
  EXPECT_FALSE(first->holdsCountedReference());

  slot.assignNewObject(*player);
  ASSERT_TRUE(slot.isObject());
  EXPECT_EQ(static_cast<ScriptObject*>(slot.countedObject())->kind(), ObjectKind::kPlain);
  EXPECT_FALSE(array->holdsCountedReference());

  ScriptValue other;
  other.setNewArray(*player);
  ASSERT_TRUE(other.isObject());
  EXPECT_EQ(static_cast<ScriptObject*>(other.countedObject())->kind(), ObjectKind::kArray);
  // Gives up the last counted reference of this test. The other two values hold none and need no
  // such step.
  slot.clear();
}

TEST(EventKindTest, ClipEventIndexesSkip17AndArgumentKindsAre19And20) {
  // Runs past both ends, so negative numbers and values above 20 are seen to be rejected as well
  // as the gap at 17.
  for (int32_t value = -2; value <= 22; ++value) {
    EXPECT_EQ(isClipEventIndex(value), (value >= 0 && value <= 16) || value == 18) << value;
    EXPECT_EQ(isArgumentEventKind(value), value == 19 || value == 20) << value;
  }
}

// Types 10 to 15 map to one label each, whatever the second argument says. Only 16 depends on it:
// released outside shows the over state, still pressed the down state. Types outside 10 to 16 have
// no label and give null.
TEST(EventKindTest, EventTypesGroupIntoTheThreeStateLabels) {
  struct Case {
    int32_t type;
    const char* released;
    const char* pressed;
  } cases[] = {
      {10, kUpStateLabel, kUpStateLabel},     {15, kUpStateLabel, kUpStateLabel},
      {11, kOverStateLabel, kOverStateLabel}, {13, kOverStateLabel, kOverStateLabel},
      {12, kDownStateLabel, kDownStateLabel}, {14, kDownStateLabel, kDownStateLabel},
      {16, kOverStateLabel, kDownStateLabel}, {9, nullptr, nullptr},
      {17, nullptr, nullptr},                 {-1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ on character pointers compares addresses, so the function must return the shared
    // label constants themselves and not equal text.
    EXPECT_EQ(eventTypeGroupRecord(c.type, ReleaseOutside::kReleased), c.released) << c.type;
    EXPECT_EQ(eventTypeGroupRecord(c.type, ReleaseOutside::kPressed), c.pressed) << c.type;
  }
}

}  // namespace
