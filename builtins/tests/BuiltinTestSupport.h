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
  void SetUp() override {
    InterpreterFixture::SetUp();
    global = state->globalObject();
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(installNativeClasses(*player, *global));
    // The globals construction holds the global object under the
    // self-reference name while the movie runs.
    ASSERT_NE(global->putByCString(BuiltinNames::kGlobalSelfName, objectValue(global), 0), nullptr);
    const std::vector<uint8_t> movie = inflatedBuiltinMovie();
    ASSERT_FALSE(movie.empty());
    for (const std::vector<uint8_t>& block : firstFrameActions(movie)) runBytes(block, 8);
    EXPECT_TRUE(global->deleteProperty(player->intern(BuiltinNames::kGlobalSelfName)));
    finishNativeClasses(*player, *global);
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
