// The utility natives, each a class of its own, and the geometry object makers.
#include <gtest/gtest.h>

#include "builtins/GeometryObjects.h"
#include "builtins/UtilityNatives.h"
#include "builtins/tests/BuiltinTestSupport.h"
#include "net/SecurityContext.h"
#include "tests/support/CodePageScope.h"

namespace {

// Runs each utility native on a hand-built call record that carries the player, arguments, method
// number and sometimes a receiver, then reads the record's result; an untouched result reads as
// undefined, which is how refusals show. Natives that reach outside the player are tested through
// variants taking a host pointer, given either a test host that records what it was asked or null.
// Held slots keep script objects referenced while a test works on them, and storing another object
// in a slot lets go of the earlier one. The construct-call test differs: it runs assembled
// bytecode, since it depends on how a frame was entered.
class UtilityNativesTest : public BuiltinFixture {
 protected:
  // The version decides how the bytes are decoded, so tests that run below version 8 with text
  // outside ASCII must pass their own.
  ScriptValue text(const char* chars, int version = 8) {
    return ScriptStringRef::fromText(player->atoms(), chars, version).asStringValue();
  }
  // A plain object whose text form is the given value (its text method
  // is a native that answers it).
  ScriptObject* objectWithText(ScriptValue value) {
    ScriptObject* object = player->newScriptObject(4);
    // The object is held before more is allocated. Slot 3 keeps it apart from the objects the
    // tests put in slot 1, but a second call here replaces the first object.
    held[3].assignObject(object);
    (void)object->putByCString("textValue", value, 0);
    ScriptObject* method = player->newScriptObject(4);
    // The native finds its answer through the receiver, so one hook serves every object made here,
    // whatever its value.
    method->setNativeHook(&answerTextValue);
    (void)object->putByCString("toString", objectValue(method), 0);
    return object;
  }
  // The tokens a parse stored in target, as "kind:text" with "/" for the
  // flag and the attributes in their slot order: "1:a{href=x}|3:link".
  std::string storedTokens(ScriptObject* target) {
    std::string out;
    for (int32_t index = 0;; ++index) {
      // Tokens are stored under the names "0", "1" and so on; the first index without an object
      // ends the list, so a token after a gap would not show.
      ScriptObject* token = objectIn(member(target, std::to_string(index).c_str()));
      if (token == nullptr) return out;
      if (index > 0) out += '|';
      out += textOf(player, member(token, BuiltinNames::kTokenKindName)->value()) + ":" +
             textOf(player, member(token, BuiltinNames::kTokenTextName)->value());
      if (textOf(player, member(token, BuiltinNames::kTokenFlagName)->value()) == "true") out += "/";
      ScriptObject* attributes = objectIn(member(token, BuiltinNames::kTokenAttributesName));
      // A token without an attributes object marks the output and ends it, so the comparison fails
      // visibly. An empty attributes object is normal and adds no braces.
      if (attributes == nullptr) return out + "<no attributes>";
      std::string list;
      PropertyIterator iterator(attributes, PropertyIterator::Direction::kForward);
      while (PropertySlot* slot = iterator.next()) {
        if (!list.empty()) list += ',';
        list += textOf(player, slot->keyValue()) + "=" + textOf(player, slot->value());
      }
      if (!list.empty()) out += "{" + list + "}";
    }
  }
  // Reads the value from the object the method is called on; if that has no such property, the
  // result is left untouched.
  static void answerTextValue(NativeCall& call) {
    if (PropertySlot* slot = call.thisObject->findPropertyByCString("textValue")) call.result = slot->value();
  }
};

TEST_F(UtilityNativesTest, TheConstructCallTestSeesHowTheFrameWasEntered) {
  BytecodeAssembler code;
  BytecodeAssembler body;
  // The argument count goes on the stack first and the function name last, on top, where the call
  // action looks for it.
  body.push({Item::integer(0), Item::string("isConstructorCall")}).op(ActionOpcode::kCallFunction);
  traceTop(body);
  code.defineFunction("probe", {}, body);
  traceCall(code, "undefined", "", {});  // nothing to call
  // A plain call traces "false" from inside the function; its own return value is popped so that
  // it does not stay on the stack.
  code.push({Item::integer(0), Item::string("probe")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
  // Entering the same body through new traces "true", so the answer comes from the frame and not
  // from the function.
  emitNew(code, "made", "probe", {});
  // At the top level there is no constructor frame, which gives the final "false".
  code.push({Item::integer(0), Item::string("isConstructorCall")}).op(ActionOpcode::kCallFunction);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "undefined|false|true|false");
}

TEST_F(UtilityNativesTest, CaseConversionChangesOnlyAsciiLettersOfSingleByteCharacters) {
  // Code page 932: 0x83 leads a double-byte character whose trail byte
  // 0x41 is the code of 'A'.
  CodePageScope japanese(932);
  // Method 0 raises and method 1 lowers. In the UTF-8 row the "t" changes while the bytes C3 A9
  // around it stay. In the version 5 rows the trail bytes 0x41 and 0x61 equal "A" and "a" but must
  // stay, while the letter after them changes. The literals are split because "\x41B" would be
  // read as one longer hex escape.
  const struct {
    int version;
    intptr_t method;
    const char* input;
    const char* expected;
  } cases[] = {
      {8, 0, "abc XYZ 09", "ABC XYZ 09"},
      {8, 1, "abc XYZ 09", "abc xyz 09"},
      {8, 0, "\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},
      {5, 1, "\x83\x41" "B", "\x83\x41" "b"},
      {5, 0, "\x83\x61" "b", "\x83\x61" "B"},
  };
  for (const auto& c : cases) {
    player->setRootMovieVersion(c.version);
    // The input arrives as the receiver's text form and not as an argument, so this also covers
    // the call to its toString method.
    TestCall test(player, {}, c.method, objectWithText(text(c.input, c.version)));
    caseConversionNatives(test.call);
    EXPECT_EQ(textOf(player, test.call.result), c.expected) << c.input << " at version " << c.version;
  }
  // The last row left the version at 5.
  player->setRootMovieVersion(8);
  TestCall other(player, {}, 2, objectWithText(text("abc")));
  caseConversionNatives(other.call);
  EXPECT_TRUE(other.call.result.isUndefined());
}

TEST_F(UtilityNativesTest, TheAlwaysFalseNativeAnswersOnlyMethodZero) {
  TestCall zero(player, {}, 0);
  alwaysFalseNative(zero.call);
  EXPECT_EQ(textOf(player, zero.call.result), "false");
  TestCall one(player, {}, 1);
  alwaysFalseNative(one.call);
  EXPECT_TRUE(one.call.result.isUndefined());
}

TEST_F(UtilityNativesTest, PropertyFlagsChangeTheNamedOwnProperties) {
  // Gives -1 for a property that does not exist, which keeps it distinct from one whose attributes
  // are 0.
  auto attributesOf = [&](ScriptObject* object, const char* name) -> int {
    PropertySlot* slot = object->findPropertyByCString(name);
    return slot != nullptr ? slot->attributes() : -1;
  };
  // Each call puts its object in slot 1 and so drops the hold on the previous one; the object from
  // the first call is not used after the second.
  auto fresh = [&]() {
    ScriptObject* object = player->newScriptObject(4);
    held[1].assignObject(object);
    for (const char* name : {"a", "b", "c"}) (void)object->putByCString(name, ScriptValue::smallInteger(1), 0);
    return object;
  };
  // The arguments are the object, the names, the bits to set and, optionally, the bits to clear.
  auto flags = [&](ScriptObject* object, ScriptValue names, std::vector<int32_t> masks) {
    std::vector<ScriptValue> arguments{objectValue(object), names};
    for (int32_t mask : masks) arguments.push_back(player->numberValue(mask));
    TestCall test(player, arguments, 0);
    propertyFlagsNative(test.call);
    EXPECT_TRUE(test.call.result.isUndefined());
  };
  ScriptObject* object = fresh();
  // The list is split at commas, and a name without a property is skipped rather than created.
  flags(object, text("a,missing,c"), {kAttributeReadOnly});
  EXPECT_EQ(attributesOf(object, "a"), kAttributeReadOnly);
  EXPECT_EQ(attributesOf(object, "b"), 0);
  EXPECT_EQ(attributesOf(object, "c"), kAttributeReadOnly);
  EXPECT_EQ(attributesOf(object, "missing"), -1);
  // Null names every own property; clearing runs before setting.
  flags(object, ScriptValue::null(), {kAttributeDontEnum, kAttributeReadOnly});
  // The read-only bit that "a" and "c" gained above is cleared here, and the three properties end
  // up with the same single bit.
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(attributesOf(object, name), kAttributeDontEnum) << name;
  // The watched bit belongs to the object model and never changes.
  flags(object, text("b"), {kAttributeWatched | kAttributeDontDelete});
  // The bits already there are kept: the new one is added to the don't-enumerate bit from the step
  // before.
  EXPECT_EQ(attributesOf(object, "b"), kAttributeDontEnum | kAttributeDontDelete);
  // Masks with nothing in their low 16 bits set the object's length to 0.
  flags(object, text("a"), {0x10000, 0x20000});
  EXPECT_EQ(attributesOf(object, "a"), kAttributeDontEnum);
  // 0x10000 and 0x20000 both reduce to 0 in their low 16 bits, so "a" keeps its attributes and a
  // length property appears that was not there before.
  ASSERT_NE(object->findPropertyByCString("length"), nullptr);
  EXPECT_EQ(player->toNumber(object->findPropertyByCString("length")->value()), 0);
  // Fewer than three arguments do nothing.
  ScriptObject* untouched = fresh();
  TestCall few(player, {objectValue(untouched), ScriptValue::null()}, 0);
  propertyFlagsNative(few.call);
  // Two arguments carry no masks. An absent length shows that they are not treated as masks of 0,
  // which would have created one.
  EXPECT_EQ(untouched->findPropertyByCString("length"), nullptr);
}

TEST_F(UtilityNativesTest, PrivilegeNeedsAPrivilegedContextAndAKnownPage) {
  TestNativeHost host(player);
  SecurityContext context(8);
  // Without a context, or with an unprivileged one, the result is left undefined. Once the context
  // is privileged the answer is a real boolean, true when there is a host that knows the page and
  // false otherwise.
  const struct {
    intptr_t method;
    bool hasContext;
    bool privileged;
    bool hostGiven;
    bool pageKnown;
    const char* expected;
  } cases[] = {
      {kPrivilegeMethod, false, false, true, true, "undefined"},
      {kPrivilegeMethod, true, false, true, true, "undefined"},
      {kPrivilegeMethod, true, true, true, true, "true"},
      {kPrivilegeMethod, true, true, true, false, "false"},
      {kPrivilegeMethod, true, true, false, true, "false"},
      {0, true, true, true, true, "undefined"},
  };
  // The context is a local of this test, so the player's own is put back at the end; otherwise the
  // player would keep a pointer to a destroyed object.
  SecurityContext* saved = player->currentSecurityContext();
  for (const auto& c : cases) {
    context.setPrivileged(c.privileged);
    host.pageKnown = c.pageKnown;
    player->setCurrentSecurityContext(c.hasContext ? &context : nullptr);
    TestCall test(player, {}, c.method);
    privilegeWith(test.call, c.hostGiven ? &host : nullptr);
    EXPECT_EQ(textOf(player, test.call.result), c.expected);
  }
  player->setCurrentSecurityContext(saved);
}

TEST_F(UtilityNativesTest, TheClipboardAndRedrawNativesReachTheHost) {
  TestNativeHost host(player);
  TestCall two(player, {text("x"), text("y")}, 0);
  clipboardWith(two.call, &host);
  TestCall otherMethod(player, {text("x")}, 1);
  clipboardWith(otherMethod.call, &host);
  // One check covers both calls above: two arguments, or a method number other than 0, leave the
  // clipboard alone.
  EXPECT_EQ(host.clipboard, "");
  TestCall one(player, {player->numberValue(12.5)}, 0);
  clipboardWith(one.call, &host);
  // A number is converted to its text form before it reaches the host.
  EXPECT_EQ(host.clipboard, "12.5");
  EXPECT_EQ(host.clipboardVersion, 8);
  EXPECT_TRUE(one.call.result.isUndefined());
  TestCall redraw(player, {}, 0);
  requestRedrawWith(redraw.call, &host);
  requestRedrawWith(redraw.call, nullptr);
  // Two redraws were asked for, but the one with a null host does nothing, so the count is 1.
  EXPECT_EQ(host.redrawRequests, 1);
}

TEST_F(UtilityNativesTest, LoopbackPortsOpenOnceAndCloseWhenARequestFails) {
  TestNativeHost host(player);
  auto port = [&](LoopbackMethod method, std::vector<ScriptValue> arguments, NativeHost* given) {
    TestCall test(player, std::move(arguments), static_cast<intptr_t>(method));
    loopbackPortsWith(test.call, given);
    return textOf(player, test.call.result);
  };
  // A port number loses its fraction, so 5.9 means port 5. The second open, with a plain 5,
  // answers false because that port is already open.
  const ScriptValue five = player->numberValue(5.9);
  EXPECT_EQ(port(LoopbackMethod::kOpen, {five}, &host), "true");
  EXPECT_EQ(port(LoopbackMethod::kOpen, {ScriptValue::smallInteger(5)}, &host), "false");
  EXPECT_EQ(port(LoopbackMethod::kOpen, {ScriptValue::smallInteger(0)}, &host), "false");  // nothing answers
  EXPECT_EQ(host.ports.count(), 1);
  // The test host answers with the text reversed, which shows that the reply and not the request
  // is returned.
  EXPECT_EQ(port(LoopbackMethod::kRequest, {five, text("abc")}, &host), "cba");
  EXPECT_EQ(port(LoopbackMethod::kRequest, {ScriptValue::smallInteger(6), text("abc")}, &host), "");
  host.refuseRequests = true;
  // A refused request answers the empty text and also closes the port, so the count drops to 0 and
  // the close that follows has nothing to close.
  EXPECT_EQ(port(LoopbackMethod::kRequest, {five, text("abc")}, &host), "");
  EXPECT_EQ(host.ports.count(), 0);
  EXPECT_EQ(port(LoopbackMethod::kClose, {five}, &host), "false");
  host.refuseRequests = false;
  // A port closed by a failed request can be opened again.
  EXPECT_EQ(port(LoopbackMethod::kOpen, {five}, &host), "true");
  EXPECT_EQ(port(LoopbackMethod::kClose, {five}, &host), "true");
  EXPECT_EQ(port(LoopbackMethod::kClose, {five}, &host), "false");
  // Without arguments, or another method number, nothing.
  EXPECT_EQ(port(LoopbackMethod::kOpen, {}, &host), "undefined");
  EXPECT_EQ(port(static_cast<LoopbackMethod>(2), {five}, &host), "undefined");
  // Without a host no port opens and requests answer the empty text.
  EXPECT_EQ(port(LoopbackMethod::kOpen, {five}, nullptr), "false");
  EXPECT_EQ(port(LoopbackMethod::kRequest, {five, text("abc")}, nullptr), "");
}

TEST_F(UtilityNativesTest, TheMarkupParserStoresTokensUpToTheFirstFault) {
  TestNativeHost host(player);
  // An attribute given twice keeps its first place but takes the last value, hence {a=3,b=2}.
  // Entities and numeric references join the text around them into a single token. After a fault
  // the tokens before it stay stored: "<p>one" leaves two before -6. A line break inside an
  // attribute value is fault -8 at version 6 and accepted at 7. With white space skipped, the
  // blank text vanishes at version 8 but leaves an empty text token at version 5.
  const struct {
    const char* markup;
    bool skipWhite;
    int version;
    const char* tokens;
    const char* result;
  } cases[] = {
      {"<a href='x.html'>link</a>", false, 8, "1:a{href=x.html}|3:link|1:/a", "0"},
      {"<x/> <y a='1' b='2' a='3'/>", false, 8, "1:x/|3: |1:y/{a=3,b=2}", "0"},
      {"<x/> <y/> ", true, 8, "1:x/|1:y/", "0"},
      {"<x/> ", true, 5, "1:x/|3:", "0"},
      {"&lt;b&gt; &amp; &#65;&#x42;<?pi?><!DOCTYPE d><![CDATA[<c>]]>", false, 8, "3:<b> & AB|4:<?pi?>|5:<!DOCTYPE d>|6:<c>",
       "0"},
      {"<p>one<x a=1>", false, 8, "1:p|3:one", "-6"},
      {"<x a='1\n2'>", false, 6, "", "-8"},
      {"<x a='1\n2'>", false, 7, "1:x{a=1\n2}", "0"},
      {"t<!-- open", false, 8, "3:t", "-5"},
      {"", false, 8, "", "0"},
  };
  for (const auto& c : cases) {
    player->setRootMovieVersion(c.version);
    // A new target per row, since tokens of an earlier, longer parse would otherwise still be
    // found at the higher indices.
    ScriptObject* target = player->newScriptObject(4);
    held[1].assignObject(target);
    TestCall test(player, {text(c.markup), objectValue(target), ScriptValue::boolean(c.skipWhite)}, 0);
    markupParseWith(test.call, &host);
    EXPECT_EQ(textOf(player, test.call.result), c.result) << c.markup << " at " << c.version;
    EXPECT_EQ(storedTokens(target), c.tokens) << c.markup << " at " << c.version;
  }
  // Numeric references are system code-page bytes when the host says so.
  CodePageScope japanese(932);
  player->setRootMovieVersion(8);
  // As a Unicode code, 0x93FA is the UTF-8 sequence E9 8F BA. Taken as the code page 932 bytes 93
  // FA, the same reference is U+65E5, which is E6 97 A5 in UTF-8.
  for (const bool codePage : {false, true}) {
    host.codePageSwitch = codePage;
    ScriptObject* target = player->newScriptObject(4);
    held[1].assignObject(target);
    TestCall test(player, {text("&#x93FA;"), objectValue(target), ScriptValue::boolean(false)}, 0);
    markupParseWith(test.call, &host);
    EXPECT_EQ(storedTokens(target), codePage ? "3:\xE6\x97\xA5" : "3:\xE9\x8F\xBA");
  }
  // Wrong argument counts and targets, and a player without a host, give nothing.
  ScriptObject* target = player->newScriptObject(4);
  held[1].assignObject(target);
  TestCall two(player, {text("<x/>"), objectValue(target)}, 0);
  markupParseWith(two.call, &host);
  // The second argument must be an object to store into; a string there is refused.
  TestCall noTarget(player, {text("<x/>"), text("y"), ScriptValue::boolean(false)}, 0);
  markupParseWith(noTarget.call, &host);
  TestCall noHost(player, {text("<x/>"), objectValue(target), ScriptValue::boolean(false)}, 0);
  markupParseWith(noHost.call, nullptr);
  EXPECT_TRUE(two.call.result.isUndefined());
  EXPECT_TRUE(noTarget.call.result.isUndefined());
  EXPECT_TRUE(noHost.call.result.isUndefined());
  EXPECT_EQ(storedTokens(target), "");
}

// A text of more tokens than the bound stores the bound's worth and ends
// as if memory had run out.
TEST_F(UtilityNativesTest, TheMarkupParserStopsAtItsTokenBound) {
  TestNativeHost host(player);
  std::string markup;
  // The loop runs to the bound inclusive, and each "<a/>" is one token, so the text holds exactly
  // one token too many.
  for (int32_t index = 0; index <= kMaxMarkupTokens; ++index) markup += "<a/>";
  ScriptObject* target = player->newScriptObject(4);
  held[1].assignObject(target);
  TestCall test(player, {text(markup.c_str()), objectValue(target), ScriptValue::boolean(true)}, 0);
  markupParseWith(test.call, &host);
  EXPECT_EQ(textOf(player, test.call.result), "-7");
  // Indices start at 0, so the last token stored is at the bound minus one and nothing sits at the
  // bound itself.
  EXPECT_NE(member(target, std::to_string(kMaxMarkupTokens - 1).c_str()), nullptr);
  EXPECT_EQ(member(target, std::to_string(kMaxMarkupTokens).c_str()), nullptr);
}

TEST_F(UtilityNativesTest, GeometryMakersConstructTheScriptClasses) {
  TestCall rectangle(player, {}, 0);
  makeRectangleObject(rectangle.call, 1, -2, 30, 40);
  ScriptObject* made = rectangle.call.result.isObject() ? static_cast<ScriptObject*>(rectangle.call.result.countedObject())
                                                        : nullptr;
  ASSERT_NE(made, nullptr);
  held[1].assignObject(made);
  // Sharing the prototype of the global class shows that the maker went through that class rather
  // than filling in a plain object.
  EXPECT_EQ(made->prototypeOf(), prototypeOf(globalClass(BuiltinNames::kRectangleClassName)));
  std::string fields;
  for (const char* name : {"x", "y", "width", "height"}) fields += textOf(player, member(made, name)->value()) + " ";
  EXPECT_EQ(fields, "1 -2 30 40 ");
  TestCall point(player, {}, 0);
  makePointObject(point.call, 1.5, -0.25);
  ASSERT_TRUE(point.call.result.isObject());
  auto* madePoint = static_cast<ScriptObject*>(point.call.result.countedObject());
  EXPECT_EQ(textOf(player, member(madePoint, "x")->value()) + " " + textOf(player, member(madePoint, "y")->value()),
            "1.5 -0.25");
  // Without the class the result stays as it was.
  ASSERT_TRUE(global->deleteProperty(player->intern(BuiltinNames::kPointClassName)));
  TestCall missing(player, {}, 0);
  makePointObject(missing.call, 1, 2);
  EXPECT_TRUE(missing.call.result.isUndefined());
}

}  // namespace
