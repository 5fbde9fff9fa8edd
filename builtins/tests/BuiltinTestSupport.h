// The set-up of the built-in class tests: a player whose global object got
// the native classes and ran the built-in class movie's first frame, as
// the player's globals construction does, and readers of what it made.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtins/BuiltinGlobals.h"
#include "builtins/BuiltinNames.h"
#include "builtins/NativeClassTable.h"
#include "runtime/objects/WatchRecord.h"
#include "tests/support/InterpreterTestSupport.h"

// Tags of the built-in class movie.
inline constexpr uint16_t kEndTagCode = 0;
inline constexpr uint16_t kShowFrameTagCode = 1;
inline constexpr uint16_t kActionTagCode = 12;

// The action blocks of the first frame of an uncompressed movie.
inline std::vector<std::vector<uint8_t>> firstFrameActions(const std::vector<uint8_t>& movie) {
  std::vector<std::vector<uint8_t>> blocks;
  if (movie.size() < 9) return blocks;
  const size_t rectBits = 5 + 4 * static_cast<size_t>(movie[8] >> 3);
  size_t position = 8 + (rectBits + 7) / 8 + 4;
  while (position + 2 <= movie.size()) {
    const uint16_t header = static_cast<uint16_t>(movie[position] | (movie[position + 1] << 8));
    position += 2;
    const uint16_t code = header >> 6;
    size_t length = header & 0x3F;
    if (length == 0x3F) {
      if (position + 4 > movie.size()) break;
      length = movie[position] | (movie[position + 1] << 8) | (movie[position + 2] << 16) |
               (static_cast<size_t>(movie[position + 3]) << 24);
      position += 4;
    }
    if (code == kEndTagCode || code == kShowFrameTagCode || position + length > movie.size()) break;
    if (code == kActionTagCode) blocks.emplace_back(movie.begin() + position, movie.begin() + position + length);
    position += length;
  }
  return blocks;
}

// The built-in class movie, inflated.
inline std::vector<uint8_t> inflatedBuiltinMovie() {
  const BuiltinMovieBytes bytes = builtinMovieBytes();
  std::vector<uint8_t> movie(bytes.inflatedSize);
  uLongf length = static_cast<uLongf>(movie.size());
  if (uncompress(movie.data(), &length, bytes.data, static_cast<uLong>(bytes.size)) != Z_OK) return {};
  movie.resize(length);
  return movie;
}

class BuiltinFixture : public InterpreterFixture {
 public:
  // The player built the global object on first need: the native classes,
  // the built-in class movie's first frame and the array prototype.
  void SetUp() override {
    InterpreterFixture::SetUp();
    global = state->globalObject();
    ASSERT_NE(global, nullptr);
  }

  // The member of an object by name as code of the version sees it, or null.
  PropertySlot* member(ScriptObject* object, const char* name) {
    return object != nullptr ? object->findPropertyByCString(name) : nullptr;
  }
  ScriptObject* objectIn(PropertySlot* slot) {
    return slot != nullptr && slot->value().isObject() ? static_cast<ScriptObject*>(slot->value().countedObject())
                                                       : nullptr;
  }
  ScriptObject* globalClass(const char* name) { return objectIn(member(global, name)); }
  ScriptObject* prototypeOf(ScriptObject* classObject) { return objectIn(member(classObject, "prototype")); }

  ScriptObject* global = nullptr;
};

// A native call record over rooted argument values, as the interpreter
// builds one.
class TestCall {
 public:
  TestCall(Player* player, std::vector<ScriptValue> arguments, intptr_t method, ScriptObject* self = nullptr,
           bool construct = false)
      : m_arguments(std::move(arguments)) {
    m_root.setRange(m_arguments.data(), m_arguments.size() * sizeof(ScriptValue));
    call = NativeCall{player, nullptr, static_cast<int32_t>(m_arguments.size()), m_arguments.data(), construct,
                      ScriptValue::undefined(), self, method};
  }
  ~TestCall() { m_root.unregister(); }
  TestCall(const TestCall&) = delete;
  TestCall& operator=(const TestCall&) = delete;

  NativeCall call;

 private:
  std::vector<ScriptValue> m_arguments;
  GcRoot m_root;
};

// The text of a value, as script converts it.
inline std::string textOf(Player* player, ScriptValue value) {
  char* text = player->valueToCString(value);
  std::string out = text;
  freeMemory(text);
  return out;
}

#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/CText.h"
#include "text/MarkupEntities.h"

// A loopback port that answers each request with the text reversed, or
// refuses as told.
class TestLoopbackRequest : public LoopbackRequest {
 public:
  explicit TestLoopbackRequest(bool* refuseRequests) : m_refuseRequests(refuseRequests) {}
  bool connect(int32_t port) override { return port > 0; }
  char* request(const char* text) override {
    if (*m_refuseRequests) return nullptr;
    std::string reply(text);
    reply.assign(reply.rbegin(), reply.rend());
    return duplicateText(reply.c_str());
  }

 private:
  bool* m_refuseRequests;
};

// The host the natives ask, with what they did recorded for the checks.
class TestNativeHost : public NativeHost {
 public:
  explicit TestNativeHost(Player* player) {
    m_root.setRange(&m_aliasTable, sizeof m_aliasTable);
    m_aliasTable = AtomMap::create(player->collector(), 16, AtomMap::Variant::kCounted);
  }
  ~TestNativeHost() { m_root.unregister(); }
  void setRedrawRequest() override { redrawRequests += 1; }
  void copyTextToClipboard(const char* text, int movieVersion) override {
    clipboard = text;
    clipboardVersion = movieVersion;
  }
  HostPageStatus hostPageContext(HostPageForm form, char** url) override {
    *url = pageKnown ? duplicateText("http://page.test/") : nullptr;
    return pageKnown && form == HostPageForm::kPrimary ? HostPageStatus::kGiven : HostPageStatus::kNoPage;
  }
  LoopbackRequest* newLoopbackRequest() override { return new TestLoopbackRequest(&refuseRequests); }
  LoopbackPortList& loopbackPorts() override { return ports; }
  const char* markupEntities() override { return entities; }
  bool systemCodePageSwitch() override { return codePageSwitch; }
  AtomMap* classAliasTable() override { return aliasTableGiven ? m_aliasTable : nullptr; }

  int redrawRequests = 0;
  std::string clipboard;
  int clipboardVersion = 0;
  bool pageKnown = false;
  bool refuseRequests = false;
  LoopbackPortList ports;
  const char* entities = kMarkupEntities;
  bool codePageSwitch = false;
  bool aliasTableGiven = true;

 private:
  AtomMap* m_aliasTable = nullptr;
  GcRoot m_root;
};

// Emits the push of one value written as text: "$name" a variable's value,
// "'text" a string, "#n" an integer, "null", "undefined" (BuiltinFixture
// scripts use them for arguments).
inline void pushValue(BytecodeAssembler& code, const std::string& value) {
  if (value == "null") {
    code.push({Item::null()});
  } else if (value == "undefined") {
    code.push({Item::undefined()});
  } else if (value[0] == '$') {
    code.pushString(value.substr(1).c_str()).op(ActionOpcode::kGetVariable);
  } else if (value[0] == '#') {
    code.pushInteger(std::stoi(value.substr(1)));
  } else {
    code.pushString(value.substr(1).c_str());
  }
}
// Emits object.method(arguments...) leaving the result on the stack; an
// empty method calls the object itself.
inline void emitCall(BytecodeAssembler& code, const std::string& object, const char* method,
                     const std::vector<std::string>& arguments) {
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) pushValue(code, *it);
  code.pushInteger(static_cast<int32_t>(arguments.size()));
  pushValue(code, object);
  if (method[0] == '\0') {
    code.push({Item::undefined()});
  } else {
    code.pushString(method);
  }
  code.op(ActionOpcode::kCallMethod);
}
// Emits trace(object.method(arguments...)).
inline void traceCall(BytecodeAssembler& code, const std::string& object, const char* method,
                      const std::vector<std::string>& arguments) {
  emitCall(code, object, method, arguments);
  traceTop(code);
}
// Emits name = new Class(arguments...).
inline void emitNew(BytecodeAssembler& code, const char* name, const char* className,
                    const std::vector<std::string>& arguments) {
  code.pushString(name);
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) pushValue(code, *it);
  code.push({Item::integer(static_cast<int32_t>(arguments.size())), Item::string(className)});
  code.op(ActionOpcode::kNewObject).op(ActionOpcode::kSetVariable);
}
// Emits object.member = value.
inline void emitSetMember(BytecodeAssembler& code, const std::string& object, const char* member,
                          const std::string& value) {
  pushValue(code, object);
  code.pushString(member);
  pushValue(code, value);
  code.op(ActionOpcode::kSetMember);
}
// Emits trace(object.member).
inline void traceMember(BytecodeAssembler& code, const std::string& object, const char* member) {
  pushValue(code, object);
  code.pushString(member).op(ActionOpcode::kGetMember);
  traceTop(code);
}
