// BytecodeAssembler: encoding of instructions, push items, labels and definitions.
#include "tests/support/BytecodeAssembler.h"

#include <cstring>
#include <stdexcept>

namespace {

void appendUnsigned16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Low half first, so the whole value is little-endian: 0x12345678 becomes 78 56 34 12.
void appendUnsigned32(std::vector<uint8_t>& out, uint32_t value) {
  appendUnsigned16(out, value & 0xFFFF);
  appendUnsigned16(out, value >> 16);
}

// The terminating zero is part of the encoding, so an empty text still takes one byte.
void appendText(std::vector<uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
  out.push_back(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

BytecodeAssembler::Item BytecodeAssembler::Item::string(const char* text) {
  Item item{PushItemType::kString, {}};
  appendText(item.payload, text);
  return item;
}

BytecodeAssembler::Item BytecodeAssembler::Item::floatNumber(float number) {
  Item item{PushItemType::kFloat, {}};
  uint32_t bits;
  // Copying the bytes keeps the exact bit pattern without type punning through pointers; 1.0f
  // gives 0x3F800000, stored as 00 00 80 3F.
  std::memcpy(&bits, &number, sizeof bits);
  appendUnsigned32(item.payload, bits);
  return item;
}

BytecodeAssembler::Item BytecodeAssembler::Item::null() { return Item{PushItemType::kNull, {}}; }
BytecodeAssembler::Item BytecodeAssembler::Item::undefined() { return Item{PushItemType::kUndefined, {}}; }
BytecodeAssembler::Item BytecodeAssembler::Item::reg(uint8_t number) { return Item{PushItemType::kRegister, {number}}; }
BytecodeAssembler::Item BytecodeAssembler::Item::boolean(bool truth) {
  return Item{PushItemType::kBoolean, {uint8_t{truth ? uint8_t{1} : uint8_t{0}}}};
}

BytecodeAssembler::Item BytecodeAssembler::Item::number(double number) {
  Item item{PushItemType::kDouble, {}};
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  // Only the two words are swapped; the bytes inside each stay little-endian. 1.0 is
  // 0x3FF0000000000000 and is stored as 00 00 F0 3F 00 00 00 00.
  appendUnsigned32(item.payload, static_cast<uint32_t>(bits >> 32));
  appendUnsigned32(item.payload, static_cast<uint32_t>(bits));
  return item;
}

BytecodeAssembler::Item BytecodeAssembler::Item::integer(int32_t integer) {
  Item item{PushItemType::kInteger, {}};
  appendUnsigned32(item.payload, static_cast<uint32_t>(integer));
  return item;
}

BytecodeAssembler::Item BytecodeAssembler::Item::constant(uint16_t index) {
  // The item type and the payload width must switch at the same index: 255 is the single byte FF,
  // 256 is the two bytes 00 01.
  Item item{index < 256 ? PushItemType::kConstant8 : PushItemType::kConstant16, {}};
  if (index < 256) {
    item.payload.push_back(static_cast<uint8_t>(index));
  } else {
    appendUnsigned16(item.payload, index);
  }
  return item;
}

// ---------------------------------------------------------------------------
// Instructions
// ---------------------------------------------------------------------------

void BytecodeAssembler::putUnsigned16(int32_t value) { appendUnsigned16(m_code, static_cast<uint32_t>(value)); }

BytecodeAssembler& BytecodeAssembler::op(uint8_t opcode) {
  m_code.push_back(opcode);
  return *this;
}

BytecodeAssembler& BytecodeAssembler::op(uint8_t opcode, const std::vector<uint8_t>& operand) {
  m_code.push_back(opcode);
  // The length counts the operand alone, not the opcode or the length field itself.
  putUnsigned16(static_cast<int32_t>(operand.size()));
  m_code.insert(m_code.end(), operand.begin(), operand.end());
  return *this;
}

BytecodeAssembler& BytecodeAssembler::bytes(const std::vector<uint8_t>& raw) {
  m_code.insert(m_code.end(), raw.begin(), raw.end());
  return *this;
}

// All items share one instruction, each as its type byte followed by its payload, so the last item
// listed ends up on top of the stack.
BytecodeAssembler& BytecodeAssembler::push(std::initializer_list<Item> items) {
  std::vector<uint8_t> operand;
  for (const Item& item : items) {
    operand.push_back(codeByte(item.type));
    operand.insert(operand.end(), item.payload.begin(), item.payload.end());
  }
  return op(ActionOpcode::kPush, operand);
}

BytecodeAssembler& BytecodeAssembler::storeRegister(uint8_t number) {
  return op(ActionOpcode::kStoreRegister, {number});
}

BytecodeAssembler& BytecodeAssembler::constantPool(std::initializer_list<const char*> names) {
  std::vector<uint8_t> operand;
  appendUnsigned16(operand, static_cast<uint32_t>(names.size()));
  for (const char* name : names) appendText(operand, name);
  return op(ActionOpcode::kConstantPool, operand);
}

BytecodeAssembler& BytecodeAssembler::callFunction(const char* name, const std::vector<Item>& arguments) {
  // Each argument gets its own push instruction. Going backwards leaves the first argument
  // directly under the count; with no arguments only the count 0 and the name are pushed.
  for (auto item = std::rbegin(arguments); item != std::rend(arguments); ++item) push({*item});
  push({Item::integer(static_cast<int32_t>(arguments.size())), Item::string(name)});
  return op(ActionOpcode::kCallFunction);
}

// ---------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------

BytecodeAssembler::Label BytecodeAssembler::newLabel() {
  // A label is an index into m_labels, and -1 marks it as not yet bound.
  m_labels.push_back(-1);
  return static_cast<Label>(m_labels.size() - 1);
}

BytecodeAssembler& BytecodeAssembler::bind(Label label) {
  // The label stands for the position of the next byte to be added. It may be bound after the
  // instructions that refer to it, because offsets are worked out only in finish().
  m_labels.at(static_cast<size_t>(label)) = size();
  return *this;
}

void BytecodeAssembler::addFixup(Label to, Label from, int32_t base) {
  // The field's position has to be recorded before the two placeholder bytes are added, since
  // size() moves past them afterwards.
  m_fixups.push_back(Fixup{size(), to, from, base});
  putUnsigned16(0);
}

BytecodeAssembler& BytecodeAssembler::jump(Label target) {
  op(ActionOpcode::kJump);
  putUnsigned16(2);
  // The offset counts from the end of the instruction, which is two bytes past the field about to
  // be written. For a jump at position 0 the field is at 3 and the base is 5, so a label at 12
  // gives 7 and a label at 0 gives -5.
  addFixup(target, -1, size() + 2);
  return *this;
}

BytecodeAssembler& BytecodeAssembler::branchIfTrue(Label target) {
  op(ActionOpcode::kBranchIfTrue);
  putUnsigned16(2);
  addFixup(target, -1, size() + 2);
  return *this;
}

BytecodeAssembler& BytecodeAssembler::with(Label blockEnd) {
  op(ActionOpcode::kWith);
  putUnsigned16(2);
  // The same arithmetic as for a jump yields the block's size here, because the block starts right
  // after this instruction; bind blockEnd once the block's code has been added.
  addFixup(blockEnd, -1, size() + 2);
  return *this;
}

BytecodeAssembler& BytecodeAssembler::tryBlock(uint8_t flags, Label tryEnd, Label catchEnd, Label finallyEnd,
                                               const char* catchName, uint8_t catchRegister) {
  const bool inRegister = (flags & 0x04) != 0;
  // The name's terminating zero counts too. With a register, catchName is never read.
  const int32_t nameBytes = inRegister ? 1 : static_cast<int32_t>(std::strlen(catchName)) + 1;
  op(ActionOpcode::kTry);
  // Seven fixed bytes, one of flags and three 16-bit sizes, come before the register or name.
  putUnsigned16(7 + nameBytes);
  m_code.push_back(flags);
  // The flags are already written, so six bytes of sizes and the name remain before the try
  // block's code. For a try at position 0 with the name "e", size() is 4 and the block starts at 4
  // + 6 + 2 = 12.
  const int32_t blockStart = size() + 6 + nameBytes;
  addFixup(tryEnd, -1, blockStart);
  const bool hasCatch = (flags & 0x01) != 0;
  if (hasCatch) {
    // The catch block begins where the try block ends, so its size is the distance between two
    // labels and the base goes unused.
    addFixup(catchEnd, tryEnd, 0);
  } else {
    putUnsigned16(0);
  }
  if ((flags & 0x02) != 0) {
    // Without a catch block the finally block follows the try block directly, so it is measured
    // from tryEnd. An absent block keeps a size field of 0.
    addFixup(finallyEnd, hasCatch ? catchEnd : tryEnd, 0);
  } else {
    putUnsigned16(0);
  }
  if (inRegister) {
    m_code.push_back(catchRegister);
  } else {
    appendText(m_code, catchName);
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Function definitions
// ---------------------------------------------------------------------------

BytecodeAssembler& BytecodeAssembler::defineFunction(const char* name, const std::vector<const char*>& parameters,
                                                     const BytecodeAssembler& body) {
  // The body resolves its own labels, which are separate from this assembler's. Its offsets are
  // all relative, so the finished bytes work wherever they are inserted. A label left unbound in
  // the body throws here, before anything is added to this code.
  const std::vector<uint8_t> code = body.finish();
  std::vector<uint8_t> operand;
  appendText(operand, name);
  appendUnsigned16(operand, static_cast<uint32_t>(parameters.size()));
  for (const char* parameter : parameters) appendText(operand, parameter);
  appendUnsigned16(operand, static_cast<uint32_t>(code.size()));
  op(ActionOpcode::kDefineFunction, operand);
  // The body follows the instruction and is not counted in its operand length; only the code size
  // at the end of the operand covers it.
  return bytes(code);
}

BytecodeAssembler& BytecodeAssembler::defineFunction2(const char* name, uint8_t registerCount, uint16_t flags,
                                                      std::initializer_list<Parameter> parameters,
                                                      const BytecodeAssembler& body) {
  const std::vector<uint8_t> code = body.finish();
  std::vector<uint8_t> operand;
  appendText(operand, name);
  appendUnsigned16(operand, static_cast<uint32_t>(parameters.size()));
  // The register count and the flags sit between the parameter count and the parameters, and each
  // parameter's register precedes its name.
  operand.push_back(registerCount);
  appendUnsigned16(operand, flags);
  for (const Parameter& parameter : parameters) {
    operand.push_back(parameter.registerNumber);
    appendText(operand, parameter.name.c_str());
  }
  appendUnsigned16(operand, static_cast<uint32_t>(code.size()));
  op(ActionOpcode::kDefineFunction2, operand);
  return bytes(code);
}

std::vector<uint8_t> BytecodeAssembler::finish() const {
  // Patching a copy leaves the placeholders in m_code alone, so finish() can be called again after
  // more code is added.
  std::vector<uint8_t> code = m_code;
  for (const Fixup& fixup : m_fixups) {
    const int32_t to = m_labels.at(static_cast<size_t>(fixup.to));
    // A start label takes precedence over the base, and it may itself have been bound after the
    // fixup was made.
    const int32_t from = fixup.from >= 0 ? m_labels.at(static_cast<size_t>(fixup.from)) : fixup.base;
    if (to < 0 || from < 0) throw std::logic_error("bytecode label used but never bound");
    // The unsigned conversion turns a backward distance into two's complement: -5 is written as FB
    // FF.
    const uint32_t value = static_cast<uint32_t>(to - from);
    code[static_cast<size_t>(fixup.field)] = static_cast<uint8_t>(value & 0xFF);
    code[static_cast<size_t>(fixup.field) + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  return code;
}
