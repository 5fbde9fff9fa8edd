// ActionInterpreter's disassembler: one instruction as text, from the opcode list.
#include <cstdio>

#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionOpcodeList.h"

// Writes the instruction at position into out and returns where the next one starts, so a caller
// can walk the code until the result reaches length. A refused or cut-off instruction returns
// length too, which ends such a walk.
int32_t ActionInterpreter::disassembleInstruction(const uint8_t* code, int32_t length, int32_t position, char* out,
                                                  size_t outSize) {
  if (outSize == 0) return length;
  out[0] = '\0';
  if (position < 0 || position >= length) return length;
  const uint8_t opcode = code[position];
  const char* name = actionOpcodeName(opcode);
  char unknown[16];
  if (name == nullptr) {
    std::snprintf(unknown, sizeof unknown, "Op%02X", opcode);
    name = unknown;
  }
  if (opcode < kFirstOpcodeWithOperands) {
    std::snprintf(out, outSize, "%5d  %s", position, name);
    return position + 1;
  }
  // The opcode and its two length bytes must all exist: at position 5 of 7 bytes, 8 > 7 is cut.
  if (position + 3 > length) {
    std::snprintf(out, outSize, "%5d  %s <cut length>", position, name);
    return length;
  }
  // Low byte first: 05 01 declares 261 bytes.
  const int32_t declared = code[position + 1] | (code[position + 2] << 8);
  const int32_t available = length - (position + 3);
  int written = std::snprintf(out, outSize, "%5d  %s [%d]", position, name, declared);
  // Up to eight operand bytes in hexadecimal, as far as they exist.
  for (int32_t index = 0; index < declared && index < available && index < 8 && written > 0 &&
                          static_cast<size_t>(written) < outSize;
       ++index) {
    // snprintf returns the untruncated length, so written can pass outSize; the loop's test stops
    // before the size subtraction would wrap.
    written +=
        std::snprintf(out + written, outSize - static_cast<size_t>(written), " %02X", code[position + 3 + index]);
  }
  // The step uses the declared length, not the bytes printed.
  const int64_t next = static_cast<int64_t>(position) + 3 + declared;
  return next > length ? length : static_cast<int32_t>(next);
}
