// BuiltinRegistry: the registry of built-in classes as the generator reads
// it, and the checks that keep names, numbers and handlers in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a member goes: the constructor (or class object), or its prototype.
enum class MemberKind : uint8_t { kStatic, kMethod, kProperty };

struct RegistryMember {
  MemberKind kind = MemberKind::kMethod;
  int32_t number = 0;
  std::string name;
  int32_t since = 0;   //!< 0: every version; else the first movie version that sees it
  int32_t list = 0;    //!< index of the registration list within its class
  int32_t line = 0;
};

struct RegistryConstant {
  std::string name;
  double value = 0;
};

// How the class object of a registry class comes to be.
enum class ClassForm : uint8_t {
  kNative,     //!< a table row; a global constructor, a plain object or nothing
  kExtension,  //!< members for a global class made elsewhere
  kScript,     //!< a constructor written in bytecode
};

struct RegistryClass {
  ClassForm form = ClassForm::kNative;
  std::string scriptName;
  int32_t id = 0;
  std::string handler;
  std::string header;
  int32_t nativeKind = -1;     //!< the native object kind, -1 when not given
  int32_t constructor = -1;    //!< the constructor's method number, -1 when none
  std::vector<RegistryMember> members;
  std::vector<RegistryConstant> constants;
  std::vector<std::string> fields;  //!< the constructor's parameters of a script class
  int32_t line = 0;
};

struct RegistryFunction {
  std::string name;
  int32_t id = 0;
  int32_t number = 0;
  int32_t since = 0;
  int32_t line = 0;
};

struct Registry {
  std::vector<RegistryClass> classes;
  std::vector<RegistryFunction> functions;

  // The native class of an id, or null.
  const RegistryClass* nativeClass(int32_t id) const;
};

// Reads the registry text; on failure returns false with a message naming
// the file and line in *error.
[[nodiscard]] bool readRegistry(const std::string& text, const std::string& fileName, Registry* out,
                                std::string* error);

// The build-time checks: unique class ids and script names, known ids for
// every extension and function, version gates of 6 to 8, and numbers that
// follow each other within each registration list.
[[nodiscard]] bool checkRegistry(const Registry& registry, const std::string& fileName, std::string* error);
