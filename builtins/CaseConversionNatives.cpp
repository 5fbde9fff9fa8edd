// CaseConversionNatives: ASCII-only upper and lower casing that leaves
// multi-byte characters whole.
#include "builtins/UtilityNatives.h"

#include <cstring>

#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Changes the letter case of the receiver's text for the upper and lower casing natives. The
// receiver is converted to C text, its bytes are changed in place, and the call's result is made
// from them. The walk goes by whole characters, whose width depends on the running version, so
// only ASCII letters that stand alone are touched.
enum class CaseMethod : intptr_t { kUpper = 0, kLower = 1 };

// How many bytes the character at text takes: double-byte text below
// version 6, UTF-8 from 6. Never more than the bytes left.
size_t characterLength(const unsigned char* text, size_t left, int version) {
  size_t length = 1;
  if (version < 6) {
    // The second byte of a double-byte character can have the value of an ASCII letter, so it must
    // be stepped over together with its lead byte.
    if (isLeadByte(text[0])) length = 2;
  } else {
    const int charClass = charClassOf(text[0]);
    if (charClass >= 2) length = static_cast<size_t>(charClass);
  }
  // A lead byte that ends the text claims 2 bytes with 1 left; the smaller number keeps the walk
  // inside the buffer.
  return length < left ? length : left;
}

}  // namespace

void caseConversionNatives(NativeCall& call) {
  const auto method = static_cast<CaseMethod>(call.methodIndex);
  if (method != CaseMethod::kUpper && method != CaseMethod::kLower) return;
  ScriptContext& player = *call.player;
  ScriptValue self;
  if (call.thisObject != nullptr) self.setObject(call.thisObject);
  char* text = player.valueToCString(self);
  const int version = player.runningVersion();
  const char first = method == CaseMethod::kUpper ? 'a' : 'A';
  const int shift = method == CaseMethod::kUpper ? -32 : 32;
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  const size_t size = std::strlen(text);
  for (size_t index = 0; index < size;) {
    const size_t length = characterLength(bytes + index, size - index, version);
    // The range spans 26 letters from first: for upper casing 'a' (97) becomes 97 - 32 = 65, 'A'.
    if (length == 1 && bytes[index] >= first && bytes[index] <= first + 25) {
      bytes[index] = static_cast<unsigned char>(bytes[index] + shift);
    }
    index += length;
  }
  call.result.setText(player.atoms(), text, version);
  freeMemory(text);
}
