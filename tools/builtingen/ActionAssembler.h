// ActionAssembler: the few action instructions the built-in class movie is
// made of, written as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/interpreter/ActionOpcodeList.h"

class ActionAssembler {
 public:
  // One value of a push instruction.
  struct Value {
    PushItemType type;
    std::string text;     //!< kString
    int32_t integer = 0;  //!< kInteger, kRegister
    double number = 0;    //!< kDouble
    static Value string(std::string text) { return {PushItemType::kString, std::move(text)}; }
    static Value integerValue(int32_t value) { return {PushItemType::kInteger, {}, value}; }
    static Value numberValue(double value) { return {PushItemType::kDouble, {}, 0, value}; }
    static Value registerValue(uint8_t number) { return {PushItemType::kRegister, {}, number}; }
    static Value undefined() { return {PushItemType::kUndefined, {}}; }
  };

  ActionAssembler& op(ActionOpcode opcode);
  ActionAssembler& push(const std::vector<Value>& values);
  ActionAssembler& storeRegister(uint8_t number);
  // An anonymous function of the plain form: its value is pushed.
  ActionAssembler& defineFunction(const std::vector<std::string>& parameters, const ActionAssembler& body);

  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  void operand(ActionOpcode opcode, const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> m_bytes;
};
