// BuiltinRegistryEntries: every name the registry of built-in classes
// registers, as generated data, for the checks of the start-up tests.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BuiltinEntryKind : uint8_t {
  kConstructor,  //!< a global constructor with a prototype
  kStatic,       //!< a method on the constructor or class object
  kMethod,       //!< a method on the prototype
  kProperty,     //!< a getter (number) and setter (number + 1) on the prototype
  kConstant,     //!< a number on the constructor or class object
  kFunction,     //!< a global function
  kScriptClass,  //!< a constructor written in bytecode (number: its field count)
};

struct BuiltinRegistryEntry {
  const char* owner;  //!< the global class name; empty for global functions
  BuiltinEntryKind kind;
  const char* name;
  int32_t classId;
  int32_t number;
  int32_t since;      //!< 0, or the first movie version that sees the name
  double value = 0;   //!< a constant's number
};

extern const BuiltinRegistryEntry builtinRegistryEntries[];
extern const size_t builtinRegistryEntryCount;
