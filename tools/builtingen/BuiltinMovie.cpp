// BuiltinMovie: the registration program and the movie around it.
//
// Registers while the program runs:
//   0  the global object (found under the self-reference name)
//   1  the method registration function (class 103, number 0)
//   2  the property registration function (class 103, number 1)
//   3  the class object being filled in
#include "tools/builtingen/BuiltinMovie.h"

#include <map>
#include <string>

#include "builtins/BuiltinNames.h"
#include "builtins/NativeFunctions.h"
#include "movie/format/MovieWriter.h"
#include "tools/builtingen/ActionAssembler.h"

namespace {

using Value = ActionAssembler::Value;

constexpr uint8_t kGlobalRegister = 0;
constexpr uint8_t kMethodsRegister = 1;
constexpr uint8_t kPropertiesRegister = 2;
constexpr uint8_t kClassRegister = 3;
constexpr int32_t kMemberRegistrationClass = static_cast<int32_t>(kMemberRegistrationClassId);

constexpr int32_t kActionTagCode = 12;
constexpr int32_t kShowFrameTagCode = 1;
// Bodies from this length on need the long tag header.
constexpr size_t kShortTagLimit = 63;

// Calls the function of a register with count arguments already pushed
// (last first) and drops its result.
void callRegister(ActionAssembler& code, uint8_t function, int32_t count) {
  code.push({Value::integerValue(count), Value::registerValue(function), Value::undefined()})
      .op(ActionOpcode::kCallMethod)
      .op(ActionOpcode::kPop);
}

// Pushes the target object of a list: the class object or its prototype.
void pushTarget(ActionAssembler& code, MemberKind kind) {
  code.push({Value::registerValue(kClassRegister)});
  if (kind != MemberKind::kStatic) code.push({Value::string("prototype")}).op(ActionOpcode::kGetMember);
}

std::string listedName(const std::string& name, int32_t since) {
  return since == 0 ? name : std::to_string(since) + name;
}

// One registration call per list: (target, class id, "names", first number).
void registerMembers(ActionAssembler& code, const RegistryClass& entry) {
  struct List {
    MemberKind kind;
    std::string names;
    int32_t first = -1;
  };
  std::map<std::pair<MemberKind, int32_t>, List> lists;
  std::vector<std::pair<MemberKind, int32_t>> order;
  for (const RegistryMember& member : entry.members) {
    const auto key = std::make_pair(member.kind, member.list);
    auto [found, isNew] = lists.try_emplace(key, List{member.kind, {}, member.number});
    if (isNew) {
      order.push_back(key);
    } else {
      found->second.names += ',';
    }
    found->second.names += listedName(member.name, member.since);
  }
  for (const auto& key : order) {
    const List& list = lists[key];
    code.push({Value::integerValue(list.first), Value::string(list.names), Value::integerValue(entry.id)});
    pushTarget(code, list.kind);
    callRegister(code, list.kind == MemberKind::kProperty ? kPropertiesRegister : kMethodsRegister, 4);
  }
}

// Makes the class object into register 3 and stores it in the global
// object under the class's name.
void makeClassObject(ActionAssembler& code, const RegistryClass& entry) {
  code.push({Value::registerValue(kGlobalRegister), Value::string(entry.scriptName)});
  switch (entry.form) {
    case ClassForm::kExtension:
      code.op(ActionOpcode::kGetMember).storeRegister(kClassRegister).op(ActionOpcode::kPop);
      return;
    case ClassForm::kScript: {
      ActionAssembler body;
      for (const std::string& field : entry.fields) {
        body.push({Value::string("this")})
            .op(ActionOpcode::kGetVariable)
            .push({Value::string(field), Value::string(field)})
            .op(ActionOpcode::kGetVariable)
            .op(ActionOpcode::kSetMember);
      }
      code.defineFunction(entry.fields, body);
      break;
    }
    case ClassForm::kNative:
      if (entry.constructor >= 0) {
        code.push({Value::integerValue(entry.constructor), Value::integerValue(entry.id), Value::integerValue(2),
                   Value::string(BuiltinNames::kMakeConstructorName)})
            .op(ActionOpcode::kCallFunction);
      } else {
        code.push({Value::integerValue(0)}).op(ActionOpcode::kInitObject);
      }
      break;
  }
  code.storeRegister(kClassRegister).op(ActionOpcode::kSetMember);
}

bool hasClassObject(const RegistryClass& entry) {
  return entry.form != ClassForm::kNative || entry.constructor >= 0 || !entry.members.empty() ||
         !entry.constants.empty();
}

}  // namespace

std::vector<uint8_t> buildBuiltinProgram(const Registry& registry) {
  ActionAssembler code;
  code.push({Value::string(BuiltinNames::kGlobalSelfName)})
      .op(ActionOpcode::kGetVariable)
      .storeRegister(kGlobalRegister)
      .op(ActionOpcode::kPop);
  for (int32_t number : {0, 1}) {
    code.push({Value::integerValue(number), Value::integerValue(kMemberRegistrationClass), Value::integerValue(2),
               Value::string(BuiltinNames::kMakeFunctionName)})
        .op(ActionOpcode::kCallFunction)
        .storeRegister(number == 0 ? kMethodsRegister : kPropertiesRegister)
        .op(ActionOpcode::kPop);
  }
  for (const RegistryClass& entry : registry.classes) {
    if (!hasClassObject(entry)) continue;
    makeClassObject(code, entry);
    registerMembers(code, entry);
    for (const RegistryConstant& constant : entry.constants) {
      code.push({Value::registerValue(kClassRegister), Value::string(constant.name), Value::numberValue(constant.value)})
          .op(ActionOpcode::kSetMember);
    }
  }
  // Global functions are methods of the global object, one list each.
  for (const RegistryFunction& function : registry.functions) {
    code.push({Value::integerValue(function.number), Value::string(listedName(function.name, function.since)),
               Value::integerValue(function.id), Value::registerValue(kGlobalRegister)});
    callRegister(code, kMethodsRegister, 4);
  }
  code.op(ActionOpcode::kEnd);
  return code.bytes();
}

std::vector<uint8_t> buildBuiltinMovie(const std::vector<uint8_t>& program) {
  MovieWriter writer;
  writer.writeBytes("PMV", 3);
  writer.writeU8(kBuiltinMovieVersion);
  writer.writeU32(0);  // the length, filled in below
  writer.writeRect(IntRect{0, 20, 0, 20});
  writer.writeU16(0x0C00);  // 12 frames a second, 8.8
  writer.writeU16(1);
  writer.openTag(kActionTagCode, program.size() < kShortTagLimit ? TagForm::kShort : TagForm::kLong);
  writer.writeBytes(program.data(), static_cast<int32_t>(program.size()));
  writer.closeTag();
  writer.openTag(kShowFrameTagCode, TagForm::kShort);
  writer.closeTag();
  writer.writeU16(0);  // the end tag
  std::vector<uint8_t> movie(writer.data(), writer.data() + writer.length());
  const uint32_t length = static_cast<uint32_t>(movie.size());
  for (int index = 0; index < 4; ++index) movie[4 + index] = static_cast<uint8_t>(length >> (8 * index));
  return movie;
}
