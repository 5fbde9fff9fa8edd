// ActionAssembler: encoding of the instructions the built-in class movie uses.
#include "tools/builtingen/ActionAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds an instruction stream by appending to one byte vector. An instruction is an opcode byte;
// those written through operand() also carry a 16-bit length and that many operand bytes. Numbers
// go out low byte first and text ends in a zero byte. The public methods return the assembler
// itself, so calls chain and the order of calls is the order of the instructions.
void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The generator is a build step: an operand past the 16-bit length field
// is a registry that cannot be written, and the build stops.
void requireOperandLength(size_t length) {
  // 65535 bytes still pass; 65536 would be written as length 0, so the process exits instead.
  if (length <= 0xFFFF) return;
  std::fprintf(stderr, "builtingen: an instruction operand of %zu bytes does not fit its length field\n", length);
  std::exit(1);
}

}  // namespace

ActionAssembler& ActionAssembler::op(ActionOpcode opcode) {
  m_bytes.push_back(static_cast<uint8_t>(opcode));
  return *this;
}

// Storing to register 3 passes one operand byte and appends the opcode, then 01 00, then 03.
void ActionAssembler::operand(ActionOpcode opcode, const std::vector<uint8_t>& bytes) {
  requireOperandLength(bytes.size());
  m_bytes.push_back(static_cast<uint8_t>(opcode));
  putU16(m_bytes, static_cast<uint32_t>(bytes.size()));
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

ActionAssembler& ActionAssembler::push(const std::vector<Value>& values) {
  std::vector<uint8_t> bytes;
  for (const Value& value : values) {
    bytes.push_back(codeByte(value.type));
    switch (value.type) {
      case PushItemType::kString: putText(bytes, value.text); break;
      // The cast keeps the two's complement bits, so -1 becomes FF FF FF FF.
      case PushItemType::kInteger: putU32(bytes, static_cast<uint32_t>(value.integer)); break;
      case PushItemType::kRegister: bytes.push_back(static_cast<uint8_t>(value.integer)); break;
      case PushItemType::kDouble: {
        // High word first, each word little-endian.
        uint64_t bits = 0;
        std::memcpy(&bits, &value.number, sizeof bits);
        putU32(bytes, static_cast<uint32_t>(bits >> 32));
        putU32(bytes, static_cast<uint32_t>(bits & 0xFFFFFFFFu));
        break;
      }
      // An undefined value is its type byte alone.
      default: break;
    }
  }
  operand(ActionOpcode::kPush, bytes);
  return *this;
}

ActionAssembler& ActionAssembler::storeRegister(uint8_t number) {
  operand(ActionOpcode::kStoreRegister, {number});
  return *this;
}

ActionAssembler& ActionAssembler::defineFunction(const std::vector<std::string>& parameters,
                                                 const ActionAssembler& body) {
  std::vector<uint8_t> bytes;
  putText(bytes, "");
  putU16(bytes, static_cast<uint32_t>(parameters.size()));
  for (const std::string& parameter : parameters) putText(bytes, parameter);
  // The length in the operand covers the header only: with no parameters that is 1 + 2 + 2 = 5
  // bytes. The body's own length is the header's last field, and its bytes must follow directly
  // after the instruction.
  requireOperandLength(body.m_bytes.size());
  putU16(bytes, static_cast<uint32_t>(body.m_bytes.size()));
  operand(ActionOpcode::kDefineFunction, bytes);
  m_bytes.insert(m_bytes.end(), body.m_bytes.begin(), body.m_bytes.end());
  return *this;
}
