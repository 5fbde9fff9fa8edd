// BytecodeAssembler: builds action bytecode for tests: opcodes by number,
// labels for branch offsets and block sizes, push items and function definitions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/interpreter/ActionOpcodeList.h"

class BytecodeAssembler {
 public:
  using Label = int32_t;

  // One item of a push opcode.
  struct Item {
    PushItemType type;
    std::vector<uint8_t> payload;
    static Item string(const char* text);
    static Item floatNumber(float number);
    static Item null();
    static Item undefined();
    static Item reg(uint8_t number);
    static Item boolean(bool truth);
    static Item number(double number);  // high word first
    static Item integer(int32_t integer);
    static Item constant(uint16_t index);  // the 8-bit form below 256, else the 16-bit one
  };

  // A parameter of a version-2 function: register (0 none) and name.
  struct Parameter {
    uint8_t registerNumber;
    std::string name;
  };

  // ---- Plain instructions ----
  BytecodeAssembler& op(ActionOpcode opcode) { return op(static_cast<uint8_t>(opcode)); }
  BytecodeAssembler& op(uint8_t opcode);
  // An opcode of 0x80 or above with its length and operand bytes.
  BytecodeAssembler& op(uint8_t opcode, const std::vector<uint8_t>& operand);
  BytecodeAssembler& op(ActionOpcode opcode, const std::vector<uint8_t>& operand) {
    return op(static_cast<uint8_t>(opcode), operand);
  }
  BytecodeAssembler& bytes(const std::vector<uint8_t>& raw);
  BytecodeAssembler& end() { return op(ActionOpcode::kEnd); }

  // ---- Push items ----
  BytecodeAssembler& push(std::initializer_list<Item> items);
  BytecodeAssembler& pushString(const char* text) { return push({Item::string(text)}); }
  BytecodeAssembler& pushInteger(int32_t value) { return push({Item::integer(value)}); }
  BytecodeAssembler& pushNumber(double value) { return push({Item::number(value)}); }
  BytecodeAssembler& pushRegister(uint8_t number) { return push({Item::reg(number)}); }

  // ---- Labels and branches ----
  Label newLabel();
  BytecodeAssembler& bind(Label label);
  BytecodeAssembler& jump(Label target);
  BytecodeAssembler& branchIfTrue(Label target);
  BytecodeAssembler& with(Label blockEnd);

  // ---- Registers and pools ----
  BytecodeAssembler& storeRegister(uint8_t number);
  BytecodeAssembler& constantPool(std::initializer_list<const char*> names);

  // ---- Try blocks ----
  // The try block ends at tryEnd, the catch block (flag 0x01) at catchEnd,
  // the finally block (flag 0x02) at finallyEnd; labels not used by the
  // flags may be -1. The caught value goes to a register (flag 0x04) or to
  // the named variable.
  BytecodeAssembler& tryBlock(uint8_t flags, Label tryEnd, Label catchEnd, Label finallyEnd, const char* catchName,
                              uint8_t catchRegister = 0);

  // ---- Function definitions ----
  BytecodeAssembler& defineFunction(const char* name, const std::vector<const char*>& parameters,
                                    const BytecodeAssembler& body);
  BytecodeAssembler& defineFunction2(const char* name, uint8_t registerCount, uint16_t flags,
                                     std::initializer_list<Parameter> parameters, const BytecodeAssembler& body);

  // ---- Calls (the common sequences) ----
  // Pushes the arguments (given first-to-last; pushed last first), their
  // count and the name, then calls the function.
  BytecodeAssembler& callFunction(const char* name, const std::vector<Item>& arguments);

  // The code with every label resolved; a label never bound is an error
  // (an exception in test code is acceptable: it fails the test).
  std::vector<uint8_t> finish() const;
  int32_t size() const { return static_cast<int32_t>(m_code.size()); }

 private:
  struct Fixup {
    int32_t field;   // position of the 16-bit field
    Label to;
    Label from;      // -1: measure from base
    int32_t base;
  };
  void putUnsigned16(int32_t value);
  void addFixup(Label to, Label from, int32_t base);

  std::vector<uint8_t> m_code;
  std::vector<int32_t> m_labels;
  std::vector<Fixup> m_fixups;
};
