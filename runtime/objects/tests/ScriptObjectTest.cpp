// ScriptObject: slot order and compaction, the index threshold, name modes,
// version-hidden attributes, watches, accessors, prototype limits and access checks.
#include "runtime/objects/ScriptObject.h"

#include <iterator>

#include "runtime/objects/PropertyIndexTable.h"
#include "runtime/objects/WatchRecord.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/WeakLink.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

// Checks ScriptObject through the fixture's player: tests build small objects, put, delete and
// look up names, and compare slots, flags, reference counts or hook calls with worked
// expectations. setVersion picks the rules for name matching and hidden attributes, so several
// tests repeat one body over a table of versions. The native hooks report through the globals
// g_calls and g_setterArgument, which must be reset before a test relies on them. The teardown
// test makes a player of its own because it deletes it, and the collector tests drive marking by
// hand.
class ScriptObjectTest : public ObjectFixture {};

TEST_F(ScriptObjectTest, EnumerationFollowsInsertionAndCompactionKeepsTheOrder) {
  // Capacity 8 is filled exactly, so the next put after the deletes has no free position at the
  // end and must either compact or grow.
  ScriptObject* object = newObject(8);
  for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h"}) ASSERT_NE(object->put(name(text), number(1), 0), nullptr);
  EXPECT_TRUE(object->deleteProperty(name("b")));
  EXPECT_TRUE(object->deleteProperty(name("e")));
  EXPECT_TRUE(object->deleteProperty(name("g")));
  EXPECT_EQ(nameList(object), "a,c,d,f,h");
  // Reverse iteration walks every position of the capacity backwards.
  EXPECT_EQ(nameList(object, PropertyIterator::Direction::kReverse), "h,f,d,c,a");
  // Position 1 held b. The delete empties the slot without moving its neighbours, which is why the
  // order of the others is unchanged.
  EXPECT_FALSE(object->slots()[1].keyValue().isAtom());  // a deleted mark is an empty slot
  // Full array of 8 with 5 live: 5*4 < 24 compacts in place.
  ASSERT_NE(object->put(name("i"), number(2), 0), nullptr);
  EXPECT_EQ(object->slotCapacity(), 8u);
  // The five live slots moved to positions 0 to 4 and i took position 5, so the count falls from 8
  // to 6.
  EXPECT_EQ(object->slotCount(), 6u);
  EXPECT_EQ(nameList(object), "a,c,d,f,h,i");
  // f was at position 5 and is now the fourth live slot. The lookup must return the new address,
  // so this also checks that the index was brought up to date by the move.
  EXPECT_EQ(object->findPropertyByCString("f"), &object->slots()[3]);
  // Full again with 6 live of 8 (24 is not below 24): the array doubles.
  ASSERT_NE(object->put(name("j"), number(3), 0), nullptr);
  // j and k fill positions 6 and 7. With a deleted next, 7 of the 8 slots are live, and 7*4 = 28
  // is not below 24, so the put of l grows the array.
  ASSERT_NE(object->put(name("k"), number(4), 0), nullptr);
  EXPECT_TRUE(object->deleteProperty(name("a")));
  ASSERT_NE(object->put(name("l"), number(5), 0), nullptr);
  EXPECT_EQ(object->slotCapacity(), 16u);
  EXPECT_EQ(nameList(object), "c,d,f,h,i,j,k,l");
  // k was stored before the growth, so finding it shows that lookups follow the slots into the
  // larger array.
  EXPECT_EQ(player->toInteger(valueOf(object, "k")), 4);
}

TEST_F(ScriptObjectTest, TheNinthSlotCreatesTheIndex) {
  // A capacity of 4 is below the size that gets an index from the start, so the index can only
  // come from the number of slots used.
  ScriptObject* object = newObject(4);
  char text[8];
  for (int position = 0; position < 8; ++position) {
    std::snprintf(text, sizeof text, "p%d", position);
    ASSERT_NE(object->put(name(text), number(position), 0), nullptr);
  }
  // Eight slots are still searched without an index, even though the array has grown past its
  // first capacity of 4.
  EXPECT_EQ(object->index(), nullptr);
  ASSERT_NE(object->put(name("p8"), number(8), 0), nullptr);
  ASSERT_NE(object->index(), nullptr);
  EXPECT_EQ(object->index()->size(), 16u);
  // The first eight names were put before the index existed; finding them at their old positions
  // shows that building it took in the earlier slots as well as p8.
  for (int position = 0; position <= 8; ++position) {
    std::snprintf(text, sizeof text, "p%d", position);
    PropertySlot* slot = object->findSlotExact(name(text));
    ASSERT_NE(slot, nullptr) << text;
    EXPECT_EQ(object->positionOf(slot), position);
  }
  EXPECT_NE(newObject(8)->index(), nullptr);  // capacity 8 or more: indexed from the start
}

TEST_F(ScriptObjectTest, NamesIgnoreCaseBelowVersion7AndMatchExactlyFrom7) {
  struct Case {
    int version;
    bool foundInOtherCase;
  };
  for (const Case& row : {Case{6, true}, Case{7, false}, Case{5, true}, Case{8, false}}) {
    setVersion(row.version);
    // Both ways of searching must give the same answer for the same version, so the body runs once
    // with each.
    for (uint32_t capacity : {4u, 16u}) {  // linear scan and index
      ScriptObject* object = newObject(capacity);
      ASSERT_NE(object->put(name("Score"), number(10), 0), nullptr);
      EXPECT_EQ(object->findPropertyByCString("SCORE") != nullptr, row.foundInOtherCase) << row.version;
      // A put in another case updates the one property below 7 and makes a second from 7.
      ASSERT_NE(object->put(name("score"), number(20), 0), nullptr);
      // Below version 7 the key keeps its first spelling, Score, though the value came from the
      // put of score. From 7 both spellings are listed in the order they were put.
      EXPECT_EQ(nameList(object), row.foundInOtherCase ? "Score" : "Score,score") << row.version;
      // SCORE was not put in this spelling, and the exact lookup ignores the version, so it misses
      // even where the lookup by C string found the property.
      EXPECT_EQ(object->findSlotExact(name("SCORE")), nullptr);
    }
  }
}

TEST_F(ScriptObjectTest, ReadOnlyPropertiesRefusePutsWithoutTheOverrideFlag) {
  ScriptObject* object = newObject();
  // The attribute comes with the put that creates the property, and that put still stores its
  // value; the refusal starts with the next one.
  ASSERT_NE(object->put(name("fixed"), number(1), kAttributeReadOnly), nullptr);
  // A refused put shows up as a null slot, and the old value 1 must still be there afterwards.
  EXPECT_EQ(object->put(name("fixed"), number(2), 0), nullptr);
  EXPECT_EQ(player->toInteger(valueOf(object, "fixed")), 1);
  EXPECT_NE(object->put(name("fixed"), number(3), kPutOverrideReadOnly), nullptr);
  EXPECT_EQ(player->toInteger(valueOf(object, "fixed")), 3);
  ASSERT_NE(object->put(name("kept"), number(1), kAttributeDontDelete), nullptr);
  EXPECT_FALSE(object->deleteProperty(name("kept")));
  // Deleting reports false both for a protected property and for one that does not exist, so the
  // result alone does not tell the two apart.
  EXPECT_FALSE(object->deleteProperty(name("absent")));
}

// The scan of a small object compares each slot's key word with the
// atom: an inline key carries attribute bits 0-1 beside the address, a
// boxed key (any higher attribute) keeps the atom in its block, and a
// deleted slot holds none.
TEST_F(ScriptObjectTest, EveryKeyFormMatchesItsOwnAtomAndNoOther) {
  ScriptObject* object = newObject();
  const struct {
    const char* text;
    uint32_t attributes;
    bool boxed;
  } keys[] = {
      {"plain", 0, false},
      {"hidden", kAttributeDontEnum, false},
      {"kept", kAttributeDontDelete, false},
      {"both", kAttributeDontEnum | kAttributeDontDelete, false},
      {"fixed", kAttributeReadOnly, true},
      {"late", kAttributeHiddenBelow8 | kAttributeDontEnum, true},
  };
  // The table's order becomes the slot order, so keys[n] can be compared with slots[n] below.
  for (const auto& key : keys) ASSERT_NE(object->put(name(key.text), number(1), key.attributes), nullptr) << key.text;
  // Put last and then deleted, this name leaves its empty slot at position 6, directly after the
  // six keys, without shifting them.
  ASSERT_NE(object->put(name("gone"), number(1), 0), nullptr);
  ASSERT_TRUE(object->deleteProperty(name("gone")));
  // Seven used slots stay under the index threshold. With an index the lookups below would no
  // longer go through the scan that this test is about.
  ASSERT_EQ(object->index(), nullptr);
  const PropertySlot* slots = object->slots();
  const auto* absent = static_cast<const ScriptString*>(name("absent").objectPointer());
  const auto* gone = static_cast<const ScriptString*>(name("gone").objectPointer());
  for (size_t position = 0; position < std::size(keys); ++position) {
    const PropertySlot& slot = slots[position];
    EXPECT_EQ(slot.isBoxed(), keys[position].boxed) << keys[position].text;
    // Compares each slot with each atom, 36 pairs in all, so a key form that let attribute bits
    // leak into the comparison would show up as a miss on its own atom or a match on another.
    for (size_t other = 0; other < std::size(keys); ++other) {
      const auto* atom = static_cast<const ScriptString*>(name(keys[other].text).objectPointer());
      EXPECT_EQ(slot.hasKey(atom), other == position) << keys[position].text << " / " << keys[other].text;
    }
    EXPECT_FALSE(slot.hasKey(absent)) << keys[position].text;
    EXPECT_FALSE(slot.hasKey(gone)) << keys[position].text;
    EXPECT_EQ(object->findSlotExact(name(keys[position].text)), &slot) << keys[position].text;
  }
  // The slot past the table's keys is the one that held gone. It must not match even the atom it
  // used to hold.
  const PropertySlot& deleted = slots[std::size(keys)];
  EXPECT_TRUE(deleted.isEmpty());
  EXPECT_FALSE(deleted.hasKey(gone));
  EXPECT_FALSE(deleted.hasKey(absent));
}

TEST_F(ScriptObjectTest, VersionHiddenPrototypeLinksShowByVersion) {
  struct Case {
    uint32_t bits;
    int version;
    bool visible;
  };
  // HiddenBelow8 hides the link at version 7 but not at 6, so the name must not be read as a plain
  // range; the HiddenBelow7 and HiddenBelow6 rows do hide it in the version just below.
  const Case cases[] = {
      {kAttributeHiddenBelow8, 6, true},  {kAttributeHiddenBelow8, 7, false}, {kAttributeHiddenBelow8, 8, true},
      {kAttributeHiddenBelow7, 6, false}, {kAttributeHiddenBelow7, 7, true},  {kAttributeHiddenBelow6, 5, false},
      {kAttributeHiddenBelow6, 6, true},  {0, 5, true},
  };
  for (const Case& row : cases) {
    // The link is made at version 8 in each row and the bits are added to the slot directly, as a
    // put from a lower version could clear them again. Just the version at the time of reading
    // differs.
    setVersion(8);
    ScriptObject* prototype = newObject();
    ScriptObject* object = newObject();
    ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
    object->findSlotExact(player->prototypeName())->addAttributes(player->collector(), row.bits);
    setVersion(row.version);
    // The link itself stays stored; while it is hidden, prototypeOf must not return the prototype.
    EXPECT_EQ(object->prototypeOf() == prototype, row.visible) << row.bits << " at " << row.version;
  }
}

// The prototype lookup skips objects that never took a key able to match
// the link's name; a case form of it counts where names ignore case.
TEST_F(ScriptObjectTest, PrototypeLinksStoredUnderAnyMatchingKeyAreFound) {
  struct Case {
    const char* key;
    int version;
    bool linked;
  };
  const Case cases[] = {
      {"__proto__", 8, true}, {"__PROTO__", 6, true}, {"__Proto__", 5, true},
      {"__PROTO__", 8, false}, {"proto", 6, false}, {"_other", 8, false},
  };
  for (const Case& row : cases) {
    setVersion(row.version);
    ScriptObject* prototype = newObject();
    ScriptObject* object = newObject();
    ASSERT_NE(object->put(name("first"), number(1), 0), nullptr);
    // Asking before the link exists makes the object answer once without one. The put that follows
    // must undo whatever allowed that quick answer.
    EXPECT_EQ(object->prototypeOf(), nullptr);
    ASSERT_NE(object->put(name(row.key), objectValue(prototype), 0), nullptr);
    // The key __PROTO__ links at version 6, where case is ignored, and is an ordinary property at
    // version 8.
    EXPECT_EQ(object->prototypeOf() == prototype, row.linked) << row.key << " at " << row.version;
  }
}

TEST_F(ScriptObjectTest, PutsFromLowerVersionsClearTheHiddenBits) {
  setVersion(5);
  ScriptObject* object = newObject();
  // Version 5 is below both 7 and 8, so this one version is enough to test the clearing of both
  // bits.
  ASSERT_NE(object->put(name("p"), number(1), kAttributeHiddenBelow7 | kAttributeHiddenBelow8), nullptr);
  EXPECT_TRUE(object->findPropertyByCString("p")->isHiddenBelow7());  // the creating flags keep them
  // The same name is put again without attributes. This store, unlike the creating one, drops both
  // hidden bits.
  ASSERT_NE(object->put(name("p"), number(2), 0), nullptr);
  EXPECT_FALSE(object->findPropertyByCString("p")->isHiddenBelow7());
  EXPECT_FALSE(object->findPropertyByCString("p")->isHiddenBelow8());
}

// Native hooks used as watch callbacks and accessors.
int g_calls = 0;
void doubleTheIncoming(NativeCall& call) {
  ++g_calls;
  // Argument 2 is the incoming value in the order that callWatch passes: name, old value, incoming
  // value, user data. An incoming 21 gives 42.
  call.result = call.player->numberValue(2 * call.player->toNumber(call.arguments[2]));
}
// Leaves call.result alone, which reaches a watched put as undefined; as a getter it just counts
// the call.
void returnNothing(NativeCall&) { ++g_calls; }
ScriptValue g_setterArgument;
void recordSetter(NativeCall& call) {
  ++g_calls;
  // The hook also serves as a getter, which is called without arguments. The check keeps such a
  // call from reading past the list and from changing the recorded value.
  if (call.argumentCount > 0) g_setterArgument = call.arguments[0];
}
// A watch that puts the same property again: the record is not re-entered.
void putAgain(NativeCall& call) {
  ++g_calls;
  (void)call.thisObject->put(call.arguments[0], call.arguments[2], 0);
  // Handing back the incoming value keeps the outer put from storing undefined over what the inner
  // put stored.
  call.result = call.arguments[2];
}

TEST_F(ScriptObjectTest, AWatchCallbackReplacesTheStoredValue) {
  ScriptObject* object = newObject();
  ASSERT_NE(object->put(name("speed"), number(1), 0), nullptr);
  g_calls = 0;
  ASSERT_TRUE(object->watch(name("speed"), objectValue(nativeFunction(doubleTheIncoming)), ScriptValue::undefined(),
                            NameComparison::kExact));
  // The property existed before the watch, so watch itself could mark the slot.
  EXPECT_TRUE(object->findPropertyByCString("speed")->hasWatchRecord());
  ASSERT_NE(object->put(name("speed"), number(21), 0), nullptr);
  EXPECT_EQ(player->toInteger(valueOf(object, "speed")), 42);
  // A callback that returns nothing stores undefined.
  ASSERT_TRUE(object->watch(name("speed"), objectValue(nativeFunction(returnNothing)), ScriptValue::undefined(),
                            NameComparison::kExact));
  ASSERT_NE(object->put(name("speed"), number(5), 0), nullptr);
  // The callback did run, so its undefined result counts and the incoming 5 is not stored.
  EXPECT_TRUE(valueOf(object, "speed").isUndefined());
  // The record outlives a delete: the property put again is still watched.
  EXPECT_TRUE(object->deleteProperty(name("speed")));
  ASSERT_NE(object->put(name("speed"), number(5), 0), nullptr);
  // The three calls are the put of 21, the put of 5 and the put after the delete. The total shows
  // that the new property reached the old record.
  EXPECT_EQ(g_calls, 3);
  EXPECT_TRUE(object->unwatch(name("speed")));
  ASSERT_NE(object->put(name("speed"), number(6), 0), nullptr);
  EXPECT_EQ(player->toInteger(valueOf(object, "speed")), 6);
  // The count stays at 3 and the plain 6 is stored, so unwatch has removed the callback's effect
  // on later puts.
  EXPECT_EQ(g_calls, 3);
}

TEST_F(ScriptObjectTest, ASelfReferencingWatchEndsAtItsGuard) {
  for (int version : {6, 7}) {
    setVersion(version);
    ScriptObject* object = newObject();
    g_calls = 0;
    // The name has no property yet when it is watched, so the record must take effect on the put
    // that creates it.
    ASSERT_TRUE(object->watch(name("loop"), objectValue(nativeFunction(putAgain)), ScriptValue::undefined(),
                              NameComparison::kExact));
    ASSERT_NE(object->put(name("loop"), number(1), 0), nullptr);
    // Below 7 the busy record is not entered again; from 7 the depth limit stops it.
    EXPECT_EQ(g_calls, version < 7 ? 1 : WatchRecord::kMaxDepth + 1) << version;
    // The innermost put stores 1 without the callback, and on the way back out each outer put
    // stores the same 1 returned to it.
    EXPECT_EQ(player->toInteger(valueOf(object, "loop")), 1);
  }
}

TEST_F(ScriptObjectTest, NativeGetterSetterPairsAndAnInheritedSetterRun) {
  ScriptObject* prototype = newObject();
  ScriptObject* object = newObject();
  ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
  ASSERT_NE(prototype->put(name("marker"), number(0), 0), nullptr);
  ASSERT_EQ(object->prototypeOf(), prototype);
  // Pairs registered on the prototype get consecutive numbers.
  ASSERT_TRUE(object->registerNativeProperties("width\0height\0", recordSetter, 100));
  EXPECT_FALSE(object->registerNativeProperties("width\0", recordSetter, 100));
  // Both records are looked up on the prototype although the call was made on the instance,
  // because that is where the pairs are registered.
  WatchRecord* width = prototype->findWatchRecord(name("width"));
  WatchRecord* height = prototype->findWatchRecord(name("height"));
  ASSERT_NE(width, nullptr);
  ASSERT_NE(height, nullptr);
  // Numbers run getter first, then setter, per name: from a start of 100, width takes 100 and 101
  // and height takes 102 and 103.
  EXPECT_EQ(player->toCallable(width->getter())->extra().nativeData, 100);
  EXPECT_EQ(player->toCallable(width->setter())->extra().nativeData, 101);
  EXPECT_EQ(player->toCallable(height->getter())->extra().nativeData, 102);
  EXPECT_EQ(player->toCallable(height->setter())->extra().nativeData, 103);
  // A put on the instance reaches the inherited setter; no own slot is made.
  g_calls = 0;
  g_setterArgument = ScriptValue::undefined();
  // The put returns a slot even though the instance gets none of its own, so a result that is not
  // null does not prove that an own property was made.
  ASSERT_NE(object->put(name("width"), number(640), 0), nullptr);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(player->toInteger(g_setterArgument), 640);
  EXPECT_EQ(object->findSlotExact(name("width")), nullptr);
  // The getter of the pair runs too.
  ScriptValue result;
  // The getter is the same hook called with no arguments, so it raises the count to 2 and leaves
  // the recorded 640 alone.
  ASSERT_TRUE(player->callFunction(width->getter(), object, nullptr, 0, &result));
  EXPECT_EQ(g_calls, 2);
  // An own accessor: the setter runs and the value is also stored.
  ASSERT_TRUE(object->addGetterSetter(name("own"), objectValue(nativeFunction(returnNothing)),
                                      objectValue(nativeFunction(recordSetter)), 0));
  ASSERT_NE(object->put(name("own"), number(7), 0), nullptr);
  EXPECT_EQ(player->toInteger(g_setterArgument), 7);
  // Unlike the inherited case, the value 7 is stored in the object's own slot besides being passed
  // to the setter.
  EXPECT_EQ(player->toInteger(valueOf(object, "own")), 7);
}

TEST_F(ScriptObjectTest, APrototypeChainStopsAfter256LinksWithTheAbortFlag) {
  struct Case {
    int links;
    bool aborted;
  };
  // 256 and 257 sit on either side of the limit. A walk like that in computeEventHandlerMask
  // reaches the end of the first chain after counting 256 links, but finds one more prototype in
  // the second and aborts.
  for (const Case& row : {Case{256, false}, Case{257, true}}) {
    // The abort flag stays set until it is cleared, so a row must not inherit it from an earlier
    // one.
    player->clearScriptAbort();
    ScriptObject* first = newObject();
    ScriptObject* current = first;
    for (int link = 0; link < row.links; ++link) {
      ScriptObject* next = player->newScriptObject(4);
      ASSERT_NE(current->setPrototypeLink(objectValue(next), 0), nullptr);
      current = next;
    }
    // The object has no such name, so the put has to look along the prototypes. It still returns a
    // slot in both rows; the flag alone tells that the walk was cut short.
    ASSERT_NE(first->put(name("value"), number(1), 0), nullptr);
    EXPECT_EQ(player->scriptAborted(), row.aborted) << row.links;
  }
  // A loop of prototypes ends the same way.
  player->clearScriptAbort();
  // Two objects linked to each other have no end to reach, so the link count is what stops the
  // walk.
  ScriptObject* a = newObject();
  ScriptObject* b = newObject();
  ASSERT_NE(a->setPrototypeLink(objectValue(b), 0), nullptr);
  ASSERT_NE(b->setPrototypeLink(objectValue(a), 0), nullptr);
  ASSERT_NE(a->put(name("x"), number(1), 0), nullptr);
  EXPECT_TRUE(player->scriptAborted());
  // Cleared once more so that the flag seen next can only come from the mask's own walk around the
  // loop.
  player->clearScriptAbort();
  (void)a->computeEventHandlerMask();
  EXPECT_TRUE(player->scriptAborted());
}

TEST_F(ScriptObjectTest, PrototypeAndResolverNamesTakeEffect) {
  ScriptObject* object = newObject();
  ScriptObject* prototype = newObject();
  ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
  EXPECT_EQ(object->prototypeCache(), prototype);
  // A number cannot be a prototype, so storing one under the link's name has to empty the cached
  // pointer; otherwise the old prototype would still be followed.
  ASSERT_NE(object->put(player->prototypeName(), number(1), 0), nullptr);
  EXPECT_EQ(object->prototypeCache(), nullptr);
  ASSERT_NE(object->put(player->resolverName(), objectValue(newObject()), 0), nullptr);
  EXPECT_TRUE(object->hasFlag(ScriptObject::kFlagHasResolverObject));
  EXPECT_NE(object->findResolverSlot(), nullptr);
  // The flag follows the resolver property both ways: the put of an object sets it and the delete
  // takes it away.
  EXPECT_TRUE(object->deleteProperty(player->resolverName()));
  EXPECT_FALSE(object->hasFlag(ScriptObject::kFlagHasResolverObject));
}

// The lookup-hooks flag is what lets a variable lookup take an object's
// miss as final: each way of giving an object a proxy target or a binding
// tag sets it, and it stays through the clearings that ready an object
// for another use (a clip's face sets it when made: the player's tests).
TEST_F(ScriptObjectTest, GivingAnObjectLookupHooksFlagsItForGood) {
  // The two last choices call the same setters with undefined and null. They give the object
  // nothing to look up, so they must not raise the flag.
  enum class Hook : uint8_t { kNone, kProxyTarget, kBindingTag, kUndefinedBindingTag, kNullProxyTarget };
  struct Case {
    const char* what;
    Hook hook;
    bool flagged;
  } cases[] = {
      {"plain", Hook::kNone, false},
      {"proxy target", Hook::kProxyTarget, true},
      {"binding tag", Hook::kBindingTag, true},
      {"undefined binding tag", Hook::kUndefinedBindingTag, false},
      {"null proxy target", Hook::kNullProxyTarget, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ScriptObject* object = newObject();
    ASSERT_NE(object->put(name("a"), number(1), 0), nullptr);
    switch (test.hook) {
      case Hook::kNone: break;
      case Hook::kProxyTarget: object->setProxyTarget(newObject()); break;
      case Hook::kBindingTag: object->setWrappedBindingTag(name("field")); break;
      case Hook::kUndefinedBindingTag: object->setWrappedBindingTag(ScriptValue::undefined()); break;
      case Hook::kNullProxyTarget: object->setProxyTarget(nullptr); break;
    }
    EXPECT_EQ(object->hasFlag(ScriptObject::kFlagHasLookupHooks), test.flagged);
    (void)object->clearValuesForReuse();
    // The three clearings run one after another on the same object, so the flag has to outlast
    // them together; an object that had no flag must not gain one either.
    object->clearPropertiesForReuse();
    object->clearProperties();
    EXPECT_EQ(object->hasFlag(ScriptObject::kFlagHasLookupHooks), test.flagged) << "after clearing";
  }
}

TEST_F(ScriptObjectTest, ClearingKeepsTheCountAndTheNextPutAppendsAfterIt) {
  ScriptObject* object = newObject();
  ASSERT_NE(object->put(name("a"), number(1), 0), nullptr);
  ASSERT_NE(object->put(name("b"), number(2), 0), nullptr);
  object->clearProperties();
  // Clearing empties the slots but leaves the used count at 2, so the positions of a and b are not
  // handed out again.
  EXPECT_EQ(object->slotCount(), 2u);
  EXPECT_EQ(object->findPropertyByCString("a"), nullptr);
  EXPECT_EQ(nameList(object), "");
  PropertySlot* slot = object->put(name("c"), number(3), 0);
  ASSERT_NE(slot, nullptr);
  // c lands at position 2, after the two emptied slots, rather than at 0.
  EXPECT_EQ(object->positionOf(slot), 2);
}

TEST_F(ScriptObjectTest, BindingTagsSurviveStores) {
  ScriptObject* object = newObject();
  PropertySlot* slot = object->put(name("shown"), number(1), 0);
  ASSERT_NE(slot, nullptr);
  // The tag lives in a cell between the slot and its value, so a later store has to write into the
  // cell instead of replacing it.
  ASSERT_TRUE(object->setBindingTag(*slot, name("_rootClip.shown")));
  ASSERT_NE(object->put(name("shown"), number(2), 0), nullptr);
  // The slot is looked up again after the put instead of trusting the earlier pointer.
  slot = object->findSlotExact(name("shown"));
  EXPECT_NE(slot->value().indirectCell(), nullptr);
  EXPECT_EQ(slot->value().cellTag(), name("_rootClip.shown"));
  // Reading through the cell gives the new value 2 while the tag is unchanged, so the store
  // replaced just the inner value.
  EXPECT_EQ(player->toInteger(slot->value()), 2);
  ASSERT_NE(object->put(name("plain"), number(3), 0), nullptr);
  // An untagged property gets no cell, which shows that the cell seen above came from
  // setBindingTag and not from an ordinary put.
  EXPECT_EQ(object->findSlotExact(name("plain"))->value().indirectCell(), nullptr);
}

TEST_F(ScriptObjectTest, AnotherOwnersLookupIsRefusedByThePolicyButExactLookupStillFinds) {
  TestSecurityContexts contexts;
  SecurityContext* mine = contexts.make(7, OtherOwners::kRefused);
  SecurityContext* theirs = contexts.make(7, OtherOwners::kRefused);
  SecurityContext* sibling = contexts.make(7, OtherOwners::kRefused);
  // The sibling is a separate context that refuses other owners too; sharing the owner of mine is
  // what will let it through.
  TestSecurityContexts::shareOwner(*sibling, *mine);
  player->setCurrentSecurityContext(theirs);
  ScriptObject* object = newObject();
  ASSERT_NE(object->put(name("secret"), number(1), 0), nullptr);
  // Assigned after the put, because a put from theirs into an object that belongs to mine is
  // refused, as the checks below show.
  object->setSecurityContext(mine);
  EXPECT_EQ(object->findPropertyByCString("secret"), nullptr);
  // The exact lookup skips the access check. Code that uses it must decide for itself whether the
  // caller may see the property.
  EXPECT_NE(object->findSlotExact(name("secret")), nullptr);
  // The refused put looks the same to the caller as a put on a read-only property: a null slot.
  EXPECT_EQ(object->put(name("secret"), number(2), 0), nullptr);
  player->setCurrentSecurityContext(sibling);  // same owner passes
  EXPECT_NE(object->findPropertyByCString("secret"), nullptr);
  SecurityContext* open = contexts.make(7, OtherOwners::kGranted);  // no policy: granted by default
  player->setCurrentSecurityContext(open);
  EXPECT_NE(object->findPropertyByCString("secret"), nullptr);
  // The player belongs to the fixture and outlives the local contexts, so its current pointer must
  // not be left on one of them.
  player->setCurrentSecurityContext(nullptr);
}

TEST_F(ScriptObjectTest, ExtraRecordsAreCopiedOnFirstWriteOnly) {
  ScriptObject* object = newObject();
  // The address serves as the identity of the record: as long as it is unchanged, the object has
  // not been given a copy of its own.
  const ScriptObjectExtra* shared = &object->extra();
  // These four calls store what the shared record already says, or do not apply to this kind of
  // object, so none of them may cause a copy.
  object->setTraversalMark(-1);
  object->setNativeData(0);
  object->setSoundPosition(5);  // not a sound object
  object->setAliasName(ScriptValue::undefined());
  EXPECT_EQ(&object->extra(), shared);
  EXPECT_TRUE(object->aliasName().isUndefined());
  object->setKind(ObjectKind::kSound);
  // The same call that did nothing before now writes, because the kind has changed, and this write
  // brings the object's own record.
  object->setSoundPosition(5);
  EXPECT_NE(&object->extra(), shared);
  EXPECT_EQ(object->extra().soundPosition.load(), 5);
  const ScriptValue interfaces[2] = {objectValue(newObject()), number(1)};
  object->setInterfaceList(interfaces, 2);
  // The list is taken once: the second call, with one entry, leaves the count at 2.
  object->setInterfaceList(interfaces, 1);
  EXPECT_EQ(object->interfaceCount(), 2);
  EXPECT_NE(object->interfaceAt(0), nullptr);
  // Entry 1 was given as a number. It still counts as an entry but yields no object, so callers
  // need a null check even below interfaceCount().
  EXPECT_EQ(object->interfaceAt(1), nullptr);
  object->setOwnedText("owned");
  EXPECT_STREQ(object->extra().ownedText, "owned");
  // The alias name is held by the record: it outlives a collection.
  object->setAliasName(player->intern("RegisteredName"));
  player->collector().collect();
  EXPECT_EQ(object->aliasName(), player->intern("RegisteredName"));
}

TEST_F(ScriptObjectTest, UnreachableObjectsAreFinalisedWithTheirFinalizer) {
  // Static because the finalizer is a lambda without captures and so can reach no local variable.
  // It is reset on the next line in case the test runs more than once in a process.
  static int finalised = 0;
  finalised = 0;
  ScriptObject* survivor = newObject();
  // The child is held by nothing but this property, so its survival shows that the collector
  // follows slots.
  ASSERT_NE(survivor->put(name("child"), objectValue(player->newScriptObject(4)), 0), nullptr);
  ScriptObject* lost = player->newScriptObject(4);
  lost->setNativeFinalizer([](ScriptObject&, intptr_t data) { finalised += static_cast<int>(data); });
  lost->setNativeData(3);
  // The reference runs from lost to survivor. Pointing at a live object does not keep lost alive;
  // something would have to point at it.
  ASSERT_NE(lost->put(name("back"), objectValue(survivor), 0), nullptr);
  lost = nullptr;
  player->collector().collect();
  // The finalizer adds the native data, so 3 means one run; a second run would make it 6.
  EXPECT_EQ(finalised, 3);
  ASSERT_TRUE(valueOf(survivor, "child").isObject());
  // Putting a property on the child checks that it is still a working object and not just a value
  // of the right type.
  ASSERT_NE(static_cast<ScriptObject*>(valueOf(survivor, "child").countedObject())->put(name("x"), number(1), 0), nullptr);
}

// A player's teardown finalises every object once, whatever held it: a
// root range, a counted reference from outside collected memory, another
// object, or nothing; and each finalizer runs while the player's names and
// atom table still stand (it interns a name here).
TEST(ScriptObjectTeardownTest, TearingAPlayerDownFinalisesEveryObjectOnceWhileItsAtomsStand) {
  struct Finalised {
    int calls = 0;
    int withAtoms = 0;
  };
  // The finalizer has no captures, so results go into a static array and the native data tells it
  // which entry is its own.
  static Finalised finalised[4];
  enum Holder : intptr_t { kRootRange, kOutsideCount, kAnotherObject, kNothing };
  for (Finalised& entry : finalised) entry = Finalised{};
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  ScriptValue held[2];
  GcRoot root;
  // The range covers the whole array, though only held[0] is given an object; that object is kept
  // by the range.
  root.setRange(held, sizeof held);
  const auto finalizer = [](ScriptObject& object, intptr_t holder) {
    Finalised& entry = finalised[holder];
    entry.calls += 1;
    ScriptContext* context = object.scriptContext();
    // Interning needs the atom table, so getting a string back is the sign that names still work
    // at this point of the teardown.
    if (context != nullptr && context->intern("nameAtTeardown").isString()) entry.withAtoms += 1;
  };
  ScriptObject* objects[4];
  for (intptr_t holder = kRootRange; holder <= kNothing; ++holder) {
    objects[holder] = player->newScriptObject(4);
    ASSERT_NE(objects[holder], nullptr);
    objects[holder]->setNativeFinalizer(finalizer);
    objects[holder]->setNativeData(holder);
  }
  held[0].setObject(objects[kRootRange]);
  // This reference is not given back before the delete, so the teardown has to finalise an object
  // whose count is still above zero.
  objects[kOutsideCount]->addReference();
  ScriptValue child;
  child.setObject(objects[kAnotherObject]);
  ASSERT_NE(objects[kRootRange]->put(player->intern("child"), child, 0), nullptr);
  // Dropping the local value leaves the property as this object's holder, which is the case the
  // row stands for.
  child.clear();
  delete player;
  // Done after the delete, so the range is still registered and its object still rooted while the
  // player is torn down.
  root.unregister();
  for (intptr_t holder = kRootRange; holder <= kNothing; ++holder) {
    SCOPED_TRACE(holder);
    // One call per object rules out both a skipped finalizer and a second run for an object
    // reachable in more than one way.
    EXPECT_EQ(finalised[holder].calls, 1);
    EXPECT_EQ(finalised[holder].withAtoms, 1);
  }
}

TEST_F(ScriptObjectTest, BarrieredSlotStoresReplaceAndReleaseTheOldValue) {
  ScriptObject* holder = newObject();
  ScriptStringRef existing = ScriptStringRef::fromText(player->atoms(), "kept", 8);
  const char* refText = "by reference";
  ScriptObject* stored = newObject();
  struct Row {
    const char* what;
    int version;
    // A plain function pointer, so the lambdas in the rows capture nothing and receive whatever
    // they need as arguments.
    void (*store)(Player& player, PropertySlot& slot, ScriptStringRef existing, const char* const* refText);
    const char* text;  // the stored text, or null for another kind of value
    double number;     // the stored number when text is null and the value is a number
  };
  const Row rows[] = {
      {"text reference", 8,
       [](Player& player, PropertySlot& slot, ScriptStringRef, const char* const* ref) {
         slot.assignTextRefWithBarrier(player.atoms(), ref, 8);
       },
       "by reference", 0},
      {"script string", 8,
       [](Player&, PropertySlot& slot, ScriptStringRef string, const char* const*) {
         slot.assignScriptStringWithBarrier(string);
       },
       "kept", 0},
      {"text", 6,
       [](Player& player, PropertySlot& slot, ScriptStringRef, const char* const*) {
         slot.assignTextWithBarrier(player.atoms(), "plain", 6);
       },
       "plain", 0},
      {"null text from 6", 6,
       [](Player& player, PropertySlot& slot, ScriptStringRef, const char* const*) {
         slot.assignTextWithBarrier(player.atoms(), nullptr, 6);
       },
       "", 0},
      {"number", 8,
       [](Player& player, PropertySlot& slot, ScriptStringRef, const char* const*) {
         slot.assignNumberWithBarrier(player.collector(), 2.5);
       },
       nullptr, 2.5},
  };
  // The same key serves each row, so the next put replaces what the previous store left in the
  // slot.
  const ScriptValue key = name("p");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The slot starts out holding an object, whose count the store gives back.
    ScriptObject* old = player->newScriptObject(4);
    ASSERT_NE(old, nullptr);
    PropertySlot* slot = holder->put(key, objectValue(old), 0);
    ASSERT_NE(slot, nullptr);
    // Taken after the put, so it includes the slot's own reference; the store under test must
    // bring it down by exactly one.
    const uint32_t countBefore = old->countedReferences();
    row.store(*player, *slot, existing, &refText);
    EXPECT_EQ(old->countedReferences(), countBefore - 1);
    const ScriptValue value = holder->findPropertyByCString("p")->value();
    if (row.text != nullptr) {
      ASSERT_TRUE(value.isString());
      char* chars = value.stringToMultibyte();
      // The empty string has no byte text of its own.
      EXPECT_STREQ(chars != nullptr ? chars : "", row.text);
      freeMemory(chars);
    } else {
      ASSERT_TRUE(value.isNumber());
      // 2.5 has an exact binary form, so comparing for equality is sound here.
      EXPECT_EQ(value.numberValue(), row.number);
    }
  }
  // Objects are counted by the slot; a null object, and a null text below
  // version 6, leave undefined.
  PropertySlot* slot = holder->findPropertyByCString("p");
  const uint32_t storedBefore = stored->countedReferences();
  slot->assignObjectWithBarrier(stored);
  EXPECT_EQ(stored->countedReferences(), storedBefore + 1);
  EXPECT_EQ(slot->value().countedObject(), stored);
  slot->assignObjectWithBarrier(nullptr);
  // Replacing the object by null returns the count to where it began, so the slot neither keeps
  // nor drops a reference too many.
  EXPECT_EQ(stored->countedReferences(), storedBefore);
  EXPECT_TRUE(slot->value().isUndefined());
  // The slot is already undefined from the null object. Storing x first makes the undefined below
  // the work of the null text.
  slot->assignTextWithBarrier(player->atoms(), "x", 5);
  slot->assignTextRefWithBarrier(player->atoms(), nullptr, 5);
  EXPECT_TRUE(slot->value().isUndefined());
}

TEST_F(ScriptObjectTest, AnObjectStoredIntoAMarkedSlotDuringMarkingSurvivesTheCycle) {
  ScriptObject* holder = newObject();
  PropertySlot* slot = holder->put(name("p"), ScriptValue::undefined(), 0);
  ASSERT_NE(slot, nullptr);
  Collector& collector = player->collector();
  // The slot lies inside a larger allocation. Marks belong to whole allocations, so the test needs
  // the start of the array that contains the slot.
  const void* slots = Collector::findObjectStart(slot);
  // Marking runs until the slot array has been scanned.
  bool finished = collector.step(0);
  while (!finished && !Collector::isMarked(slots)) finished = collector.step(1);
  // If the cycle had already ended, the store below would not happen during marking and the test
  // would prove nothing.
  ASSERT_FALSE(finished);
  ScriptObject* late = player->newScriptObject(4);
  ASSERT_NE(late, nullptr);
  // A weak link sees whether the object still exists without keeping it alive, which an ordinary
  // reference would do.
  WeakLink lateAlive;
  lateAlive.set(late);
  // The marker has already passed this array and would not look at it again. The barrier has to
  // make the new object known, or it would be freed at the end of the cycle while the slot still
  // points at it.
  slot->assignObjectWithBarrier(late);
  while (!collector.step(Collector::kDefaultStepWords)) {
  }
  ASSERT_NE(lateAlive.get(), nullptr);
  // Checked besides the weak link, so that both the object and the slot's pointer to it are known
  // to have survived.
  EXPECT_EQ(holder->findPropertyByCString("p")->value().countedObject(), late);
  lateAlive.clear();
}

}  // namespace

// An object marked as a remembered lookup's scope entry advances its
// collector's stamp at each change that could make a lookup by name find
// another slot: a new key (also one that comes back after a delete), a
// lookup hook, another security context. Stores into the keys it holds and
// deletes leave the stamp, and an unmarked object never moves it.
TEST_F(ScriptObjectTest, AMarkedScopeEntryMovesTheStampOnlyForChangesThatALookupCouldSee) {
  enum class Change : uint8_t { kNewKey, kKeyBack, kStore, kDelete, kProxy, kBindingTag, kContext, kOverride };
  struct Case {
    const char* what;
    Change change;
    bool advances;
  } cases[] = {
      {"a new key", Change::kNewKey, true},
      {"a key deleted and stored again", Change::kKeyBack, true},
      {"a store into a held key", Change::kStore, false},
      {"a deleted key", Change::kDelete, false},
      {"a proxy target", Change::kProxy, true},
      {"a binding tag", Change::kBindingTag, true},
      {"another security context", Change::kContext, true},
      {"another override context", Change::kOverride, true},
  };
  TestSecurityContexts contexts;
  SecurityContext* other = contexts.make(7, OtherOwners::kGranted);
  ASSERT_NE(other, nullptr);
  Collector& collector = player->collector();
  for (const Case& test : cases) {
    // The unmarked run makes the same change to a like object, so a stamp that moved for another
    // reason would fail there.
    for (const bool marked : {false, true}) {
      ScriptObject* object = newObject();
      ASSERT_NE(object, nullptr);
      ASSERT_NE(object->put(name("a"), number(1), 0), nullptr);
      SecurityContext* own = object->ownSecurityContext();
      if (marked) object->markScopeEntry();
      // Read after the object is made, filled and marked, so those steps cannot count as the
      // change under test.
      const uint64_t before = collector.scopeEntryStamp();
      switch (test.change) {
        case Change::kNewKey:
          (void)object->put(name("b"), number(2), 0);
          break;
        // The delete row shows that removing a key leaves the stamp alone, so here it is the put
        // that has to move it, even though the object held this key before.
        case Change::kKeyBack:
          (void)object->deleteProperty(name("a"));
          (void)object->put(name("a"), number(2), 0);
          break;
        case Change::kStore:
          (void)object->put(name("a"), number(2), 0);
          break;
        case Change::kDelete:
          (void)object->deleteProperty(name("a"));
          break;
        case Change::kProxy:
          object->setProxyTarget(newObject());
          break;
        case Change::kBindingTag:
          object->setWrappedBindingTag(name("bound"));
          break;
        case Change::kContext:
          object->setSecurityContext(other);
          break;
        case Change::kOverride:
          object->setOverrideContext(other);
          break;
      }
      // The stamp is compared for being different, not for a certain step, so a change may advance
      // it by more than one.
      EXPECT_EQ(collector.scopeEntryStamp() != before, marked && test.advances)
          << test.what << (marked ? ", marked" : ", unmarked");
      // Puts back the first context and drops the override, so the object no longer refers to the
      // test's own contexts. It comes after the comparison because these calls can move the stamp
      // as well.
      object->setSecurityContext(own);
      object->setOverrideContext(nullptr);
    }
  }
}
