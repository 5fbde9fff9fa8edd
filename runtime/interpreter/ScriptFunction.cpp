// ScriptFunction: function objects, their definition copies and the definition reader.
#include "runtime/interpreter/ScriptFunction.h"

#include <cstring>

#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/KeptDecodeTable.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ValueStack.h"

namespace {

// Block kind of definition copies and parameter register lists (bookkeeping only).
constexpr uint32_t kDefinitionBlockKind = 9;

uint32_t readUnsigned16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)); }

// The opcodes that make a function's body need its local object.
constexpr bool opensLocalObject(uint8_t code) {
  return code == ActionOpcode::kDefineLocal || code == ActionOpcode::kDeclareLocal ||
         code == ActionOpcode::kDefineFunction || code == ActionOpcode::kDefineFunction2;
}

}  // namespace

bool mayBePrototypeLinkName(ScriptValue name) {
  const ScriptValue key = name.unwrapped();
  if (!key.isString()) return false;
  const char16_t* units = key.stringChars();
  return units != nullptr && units[0] == u'_';
}

namespace {

// A name whose store into a plain object does nothing but fill the slot: a
// non-empty atom that cannot name an event handler ("on...") or the
// prototype link ('_').
bool isAppendableParameterName(ScriptValue name) {
  const ScriptValue key = name.unwrapped();
  if (!key.isAtom() || key.objectPointer() == nullptr) return false;
  const char16_t* units = key.stringChars();
  return units != nullptr && units[0] != u'\0' && units[0] != u'_' && units[0] != u'o' && units[0] != u'O';
}

}  // namespace

int32_t boundedTextLength(const uint8_t* bytes, int32_t start, int32_t length) {
  if (start < 0 || start >= length) return -1;
  const void* terminator = std::memchr(bytes + start, 0, static_cast<size_t>(length - start));
  if (terminator == nullptr) return -1;
  return static_cast<int32_t>(static_cast<const uint8_t*>(terminator) - (bytes + start)) + 1;
}

// ---------------------------------------------------------------------------
// Definition reader
// ---------------------------------------------------------------------------

bool FunctionDefinitionReader::read(const uint8_t* bytes, int32_t length, Form form) {
  m_bytes = bytes;
  m_length = length;
  m_form = form;
  int32_t position = 0;
  if (length < 2) return false;
  m_parameterCount = static_cast<int32_t>(readUnsigned16(bytes));
  position = 2;
  if (form == Form::kVersion2) {
    if (length < position + 3) return false;
    m_registerCount = bytes[position];
    m_flags = readUnsigned16(bytes + position + 1);
    position += 3;
  }
  m_parametersStart = position;
  for (int32_t index = 0; index < m_parameterCount; ++index) {
    if (form == Form::kVersion2) position += 1;
    const int32_t textLength = boundedTextLength(bytes, position, length);
    if (textLength < 0) return false;
    position += textLength;
  }
  if (position + 2 > length) return false;
  m_codeSize = static_cast<int32_t>(readUnsigned16(bytes + position));
  m_headerLength = position + 2;
  m_cursor = m_parametersStart;
  m_parametersRead = 0;
  return true;
}

bool FunctionDefinitionReader::nextParameter(int32_t* registerNumber, const char** name) {
  if (m_parametersRead >= m_parameterCount) return false;
  *registerNumber = 0;
  if (m_form == Form::kVersion2) *registerNumber = m_bytes[m_cursor++];
  *name = reinterpret_cast<const char*>(m_bytes + m_cursor);
  // read() has checked that every name ends inside the bytes.
  m_cursor += boundedTextLength(m_bytes, m_cursor, m_length);
  m_parametersRead += 1;
  return true;
}

// ---------------------------------------------------------------------------
// Function objects
// ---------------------------------------------------------------------------

ScriptFunction::ScriptFunction() : ScriptObject(kMinimumCapacity) { setFlag(kFlagScriptFunction); }

ScriptFunction::~ScriptFunction() {
  ValueSlot* names = m_parameterNames.get();
  for (int32_t index = 0; names != nullptr && index < m_parameterCount; ++index) names[index].clearSlot();
  ValueSlot* texts = m_pushedTextAtoms.get();
  for (int32_t index = 0; texts != nullptr && index < kPushedTextCount; ++index) texts[index].clearSlot();
  ValueSlot* decoded = m_keptDecodedValues.get();
  for (int32_t index = 0; decoded != nullptr && index < m_keptDecodedValueCount; ++index) decoded[index].clearSlot();
  for (RememberedEntry& entry : m_rememberedLookups) entry.name.clearSlot();
  delete m_keptDecoded;
}

ScriptFunction* ScriptFunction::create(ScriptContext& player) {
  ScriptFunction* function = new (player.collector()) ScriptFunction();
  if (function == nullptr) return nullptr;
  function->setSecurityContext(player.currentSecurityContext());
  function->setOverrideContext(player.currentOverrideContext());
  return function;
}

bool ScriptFunction::setDefinition(const uint8_t* definition, int32_t length, int32_t bodyOffset, int32_t codeOrigin,
                                   ConstantPool* pool,
                                   MovieInstance* definingMovie, int definingVersion, ScopeLink* scopeChain,
                                   FunctionDefinitionReader::Form form) {
  // The copy ends with a zero byte, as an action's code does.
  auto* copy = static_cast<uint8_t*>(collector().allocate(static_cast<size_t>(length) + 1, 0, kDefinitionBlockKind));
  if (copy == nullptr) return false;
  std::memcpy(copy, definition, static_cast<size_t>(length));
  copy[length] = 0;
  // What was decoded from an earlier copy does not describe this one.
  dropKeptDecodeTable();
  m_definition = copy;
  m_definitionLength = length;
  m_bodyOffset = bodyOffset;
  m_codeOrigin = codeOrigin;
  m_constantPool = pool;
  m_scopeChain = scopeChain;
  m_form = form;
  m_definingVersion = definingVersion;
  (void)definingMovie;
  m_mayHaveLocalObject = needsLocalObject();
  // A link without an object may be a clip reference whose face has gone,
  // so only links that hold an object other than a clip's face count.
  m_chainHoldsNoClip = true;
  for (const ScopeLink* link = scopeChain; link != nullptr && m_chainHoldsNoClip; link = link->next()) {
    const ScriptObject* object = link->object();
    m_chainHoldsNoClip = object != nullptr && !object->isClipFace();
  }
  m_headerReadable = readHeader();
  notePreparedVersion();
  return true;
}

bool ScriptFunction::readHeader() {
  FunctionDefinitionReader reader;
  if (!reader.read(m_definition.get(), m_definitionLength, m_form)) return false;
  m_registerCount = reader.registerCount();
  m_definitionFlags = reader.flags();
  m_codeSize = reader.codeSize();
  m_parameterCount = reader.parameterCount();
  return true;
}

namespace {

// The call steps of a definition of form with flags under version (see
// ScriptFunction::CallStep); reserved and appendable tell of the
// parameters kept by name, allNamed that every parameter is.
uint32_t callStepsOf(FunctionDefinitionReader::Form form, uint32_t definitionFlags, int version, bool reserved,
                     bool appendable, bool allNamed) {
  const uint32_t flags = form == FunctionDefinitionReader::Form::kVersion2 ? definitionFlags : 0;
  constexpr uint32_t kPreloads = kFunctionThisInRegister | kFunctionArgumentsInRegister | kFunctionSuperInRegister |
                                 kFunctionRootInRegister | kFunctionParentInRegister | kFunctionGlobalInRegister;
  const bool superWanted = version >= 6 && (flags & kFunctionNoSuper) == 0;
  const bool thisInLocal = (flags & (kFunctionNoThis | kFunctionThisInRegister)) == 0;
  uint32_t steps = 0;
  if ((flags & (kPreloads | kFunctionNoArguments)) == kFunctionNoArguments && !superWanted) {
    steps |= ScriptFunction::kStepRegistersOnly;
  }
  if (thisInLocal) steps |= ScriptFunction::kStepThisInLocal;
  if (superWanted) steps |= ScriptFunction::kStepSuperWanted;
  if (superWanted && (flags & kFunctionSuperInRegister) == 0) steps |= ScriptFunction::kStepSuperInLocal;
  if (thisInLocal || superWanted || (flags & kFunctionThisInRegister) != 0) steps |= ScriptFunction::kStepThisWanted;
  if (!reserved) steps |= ScriptFunction::kStepDeferEntries;
  if ((flags & kFunctionNoArguments) == 0) steps |= ScriptFunction::kStepArgumentsArray;
  if (!appendable) steps |= ScriptFunction::kStepPreparesLookups;
  if ((flags & kPreloads) != 0) steps |= ScriptFunction::kStepRegisterPreloads;
  // Without a preload super, when wanted, goes into the local object.
  if (appendable && !reserved && allNamed && (flags & kPreloads) == 0) steps |= ScriptFunction::kStepKeptNamesOnly;
  return steps;
}

}  // namespace

bool ScriptFunction::mayNameParameter(ScriptValue name) const {
  if (m_parameterCount == 0) return false;
  if (m_parameterNames.get() == nullptr) return true;
  for (int32_t index = 0; index < m_parameterCount; ++index) {
    if (atomsEqual(name, m_parameterNames.get()[index].value(), NameComparison::kIgnoreCase)) return true;
  }
  return false;
}

bool ScriptFunction::internParameters(ScriptContext& player, int version) {
  if (m_parameterCount == 0) {
    // No names to intern: the steps alone, with no parameter reserved or
    // appendable.
    m_callSteps = callStepsOf(m_form, m_definitionFlags, version, false, false, false);
    m_parameterVersion = version;
    notePreparedVersion();
    return true;
  }
  Collector& heap = collector();
  const auto count = static_cast<size_t>(m_parameterCount);
  if (m_parameterNames.get() == nullptr) {
    ValueSlot* names = ValueStack::allocateValueArray(heap, count);
    if (names == nullptr) return false;
    m_parameterNames = names;
  }
  if (m_parameterRegisters.get() == nullptr) {
    auto* registers = static_cast<uint8_t*>(heap.allocate(count, 0, kDefinitionBlockKind));
    if (registers == nullptr) return false;
    m_parameterRegisters = registers;
  }
  if (m_namedParameterKeys.get() == nullptr) {
    auto* keys = static_cast<uintptr_t*>(heap.allocate(count * sizeof(uintptr_t), 0, kDefinitionBlockKind));
    if (keys == nullptr) return false;
    m_namedParameterKeys = keys;
  }
  FunctionDefinitionReader reader;
  if (!reader.read(m_definition.get(), m_definitionLength, m_form)) return false;
  InterpreterState* state = player.interpreterState();
  int32_t named = 0;
  const NameComparison comparison = nameComparisonForVersion(version);
  bool reserved = false;
  bool appendable = state != nullptr;
  int32_t registerNumber = 0;
  const char* text = nullptr;
  for (int32_t index = 0; reader.nextParameter(&registerNumber, &text); ++index) {
    const ScriptValue name = player.atoms().internBytes(text, version);
    m_parameterNames.get()[index].store(name);
    m_parameterRegisters.get()[index] = static_cast<uint8_t>(registerNumber);
    if (registerNumber == 0) {
      // The key word an object's slot holds for the atom (the names held
      // above keep it alive); only read when every name is appendable.
      m_namedParameterKeys.get()[named++] = reinterpret_cast<uintptr_t>(name.unwrapped().objectPointer());
    }
    if (state != nullptr && registerNumber == 0) {
      const InterpreterState::Names& names = state->names();
      reserved = reserved || atomsEqual(name, names.thisName, comparison) ||
                 atomsEqual(name, names.superName, comparison) ||
                 mayBePrototypeLinkName(name);
      // Names are told apart ignoring case whatever the version: the put
      // they stand in for compares under the caller's rule.
      appendable = appendable && isAppendableParameterName(name) &&
                   !atomsEqual(name, names.argumentsName, NameComparison::kIgnoreCase);
      for (int32_t earlier = 0; appendable && earlier < index; ++earlier) {
        if (m_parameterRegisters.get()[earlier] != 0) continue;
        appendable = !atomsEqual(name, m_parameterNames.get()[earlier].value(), NameComparison::kIgnoreCase);
      }
    }
  }
  // Without the reserved names to compare with, every call binds in the
  // full order.
  m_reservedParameterName = reserved || state == nullptr;
  m_appendableParameterNames = appendable && !m_reservedParameterName;
  m_namedParameterCount = named;
  m_callSteps = callStepsOf(m_form, m_definitionFlags, version, m_reservedParameterName, m_appendableParameterNames,
                            named == m_parameterCount);
  // The parameters' names and keys stay as they are only under the version
  // the definition fixes: a frame in the slot form reads them until its
  // call ends, while another version's call would intern them again.
  if ((m_callSteps & kStepKeptNamesOnly) != 0 && nameComparisonForVersion(version) == NameComparison::kExact &&
      version == m_definingVersion && !parameterNamesHoldPaths() && bodyLeavesLocalsUnseen()) {
    m_callSteps |= kStepSlotLocals;
  }
  m_parameterVersion = version;
  notePreparedVersion();
  return true;
}

void ScriptFunction::notePreparedVersion() {
  const bool fixed = m_definingVersion != 0 && m_parameterVersion == m_definingVersion && m_headerReadable;
  m_preparedVersion = fixed ? m_definingVersion : 0;
}

bool ScriptFunction::makePushedTextSlots() {
  if (m_pushedTextAtoms.get() != nullptr) return true;
  ValueSlot* atoms = ValueStack::allocateValueArray(collector(), kPushedTextCount);
  if (atoms == nullptr) return false;
  m_pushedTextAtoms = atoms;
  return true;
}

void ScriptFunction::keepPushedText(const uint8_t* text, int movieVersion, int runningVersion, ScriptValue atom) {
  const uint8_t* definition = m_definition.get();
  if (text <= definition || text >= definition + m_definitionLength) return;
  if (movieVersion <= 0 || movieVersion > 255 || runningVersion <= 0 || runningVersion > 255) return;
  if (m_pushedTextAtoms.get() == nullptr) return;
  const uint64_t place = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(definition);
  // The place's own entry unless another text holds it and the next is
  // free or already this text's.
  uint32_t index = pushedTextIndex(place);
  const uint32_t after = (index + 1) & (kPushedTextCount - 1);
  const uint64_t key = pushedTextKey(place, movieVersion, runningVersion);
  const auto placeOf = [](uint64_t entry) { return entry & 0xFFFFFFFFull; };
  if (m_pushedTextKeys[index] != 0 && placeOf(m_pushedTextKeys[index]) != place &&
      (m_pushedTextKeys[after] == 0 || placeOf(m_pushedTextKeys[after]) == place)) {
    index = after;
  }
  m_pushedTextAtoms.get()[index].store(atom);
  m_pushedTextKeys[index] = key;
}

KeptDecodeTable* ScriptFunction::noteInlineRunWithoutTable(int32_t end) {
  if (m_inlineRunsWithoutTable == kNoKeptTable) return nullptr;
  if (m_inlineRunsWithoutTable == 0) {
    m_inlineRunsWithoutTable = 1;
    return nullptr;
  }
  m_inlineRunsWithoutTable = kNoKeptTable;
  // The body is the copy's bytes from the body offset on; end never lies
  // past them (the action's end limit of a call's record).
  const uint8_t* body = m_definition.get();
  if (body == nullptr || end > m_definitionLength - m_bodyOffset) return nullptr;
  KeptDecodeTable* table = KeptDecodeTable::create(body + m_bodyOffset, end);
  if (table == nullptr) return nullptr;
  const int32_t valueCount = (table->capacity() + 1) * InlineDecodedInstruction::kMaxItems;
  ValueSlot* values = ValueStack::allocateValueArray(collector(), static_cast<size_t>(valueCount));
  if (values == nullptr) {
    delete table;
    return nullptr;
  }
  m_keptDecodedValues = values;
  m_keptDecodedValueCount = valueCount;
  m_keptDecoded = table;
  return table;
}

void ScriptFunction::dropKeptDecodeTable() {
  delete m_keptDecoded;
  m_keptDecoded = nullptr;
  m_keptCallVersion = 0;
  m_inlineRunsWithoutTable = 0;
  ValueSlot* values = m_keptDecodedValues.get();
  for (int32_t index = 0; values != nullptr && index < m_keptDecodedValueCount; ++index) values[index].clear();
  m_keptDecodedValues = nullptr;
  m_keptDecodedValueCount = 0;
  m_keptDecodedPool = nullptr;
}

void ScriptFunction::changeKeptDecodeContext(const KeptDecodeContext& context, ConstantPool* pool) {
  m_keptDecodedPool = pool;
  m_keptDecoded->empty(context);
  // A call's frame has the function's pool, and a register file of the
  // header's count (none when the count is 0 or the body no version-2 one).
  const int version = static_cast<int>((context.key >> 16) & 0xFFFF);
  const int32_t registers = isVersion2() && m_registerCount > 0 ? m_registerCount : kRunRegisterCount;
  const bool callContext = version != 0 && context.pool == m_constantPool.get() &&
                           context.key == KeptDecodeContext::keyOf(registers, version, version);
  m_keptCallVersion = callContext ? version : 0;
}

void ScriptFunction::holdKeptDecodedValue(int32_t slot, int32_t item, ScriptValue value) {
  const int32_t index = slot * InlineDecodedInstruction::kMaxItems + item;
  if (index >= 0 && index < m_keptDecodedValueCount) m_keptDecodedValues.get()[index].store(value);
}

ScopeLink* ScriptFunction::makeEmptyFrontLink(Collector& collector) {
  ScopeLink* link = ScopeLink::make(collector, nullptr, m_scopeChain.get(), 0, 0);
  // A chain already full gives its own head back: no link of our own.
  if (link == m_scopeChain.get()) return link;
  m_emptyFrontLink = link;
  return link;
}

namespace {

// The opcodes of a body whose local object nothing sees but reads and
// stores by name and lookups of calls by name: values on the stack,
// arithmetic, comparisons, branches, members of values, calls and
// returns. Each such read, store or lookup builds the object first unless
// the unbuilt object would miss the name; a native call builds it first
// (see CallFrame::bindSlotLocals). Anything else (definitions, with and try
// blocks, enumerations, deletes, targets, paths, constant pools, clip
// properties) may see the frame's chain or local object some other way.
constexpr bool leavesLocalsUnseen(uint8_t code) {
  switch (static_cast<ActionOpcode>(code)) {
    case ActionOpcode::kEnd:
    case ActionOpcode::kAdd:
    case ActionOpcode::kSubtract:
    case ActionOpcode::kMultiply:
    case ActionOpcode::kDivide:
    case ActionOpcode::kNumericEquals:
    case ActionOpcode::kNumericLess:
    case ActionOpcode::kLogicalAnd:
    case ActionOpcode::kLogicalOr:
    case ActionOpcode::kNot:
    case ActionOpcode::kStringEquals:
    case ActionOpcode::kStringLength:
    case ActionOpcode::kPop:
    case ActionOpcode::kToInteger:
    case ActionOpcode::kGetVariable:
    case ActionOpcode::kSetVariable:
    case ActionOpcode::kStringConcat:
    case ActionOpcode::kStringLess:
    case ActionOpcode::kThrow:
    case ActionOpcode::kCallFunction:
    case ActionOpcode::kReturn:
    case ActionOpcode::kModulo:
    case ActionOpcode::kNewObject:
    case ActionOpcode::kInitArray:
    case ActionOpcode::kInitObject:
    case ActionOpcode::kTypeOf:
    case ActionOpcode::kAdd2:
    case ActionOpcode::kLess2:
    case ActionOpcode::kEquals2:
    case ActionOpcode::kToNumber:
    case ActionOpcode::kToString:
    case ActionOpcode::kPushDuplicate:
    case ActionOpcode::kSwap:
    case ActionOpcode::kGetMember:
    case ActionOpcode::kSetMember:
    case ActionOpcode::kIncrement:
    case ActionOpcode::kDecrement:
    case ActionOpcode::kCallMethod:
    case ActionOpcode::kNewMethod:
    case ActionOpcode::kInstanceOf:
    case ActionOpcode::kBitAnd:
    case ActionOpcode::kBitOr:
    case ActionOpcode::kBitXor:
    case ActionOpcode::kShiftLeft:
    case ActionOpcode::kShiftRight:
    case ActionOpcode::kShiftRightUnsigned:
    case ActionOpcode::kStrictEquals:
    case ActionOpcode::kGreater:
    case ActionOpcode::kStringGreater:
    case ActionOpcode::kStoreRegister:
    case ActionOpcode::kPush:
    case ActionOpcode::kJump:
    case ActionOpcode::kBranchIfTrue:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ScriptFunction::bodyLeavesLocalsUnseen() const {
  const uint8_t* body = m_definition.get() + m_bodyOffset;
  int32_t size = m_codeSize;
  if (size > m_definitionLength - m_bodyOffset) size = m_definitionLength - m_bodyOffset;
  for (int32_t position = 0; position < size;) {
    const uint8_t code = body[position];
    if (!leavesLocalsUnseen(code)) return false;
    position += 1;
    if (code >= kFirstOpcodeWithOperands) {
      // An operand cut off by the body's end leaves the rest unread: no
      // instruction runs from it.
      if (position + 2 > size) return false;
      position += 2 + static_cast<int32_t>(readUnsigned16(body + position));
    }
  }
  return true;
}

bool ScriptFunction::parameterNamesHoldPaths() const {
  for (int32_t index = 0; index < m_parameterCount; ++index) {
    const ScriptValue key = parameterName(index).unwrapped();
    if (!key.isAtom() || key.objectPointer() == nullptr ||
        static_cast<ScriptString*>(key.objectPointer())->hasPathCharacter()) {
      return true;
    }
  }
  return false;
}

// A call needs a local object when a name may be stored or looked up in
// the frame: always for the plain form; for the register form unless this,
// arguments and super are all settled by flags, no parameter lives outside
// the registers and the body has no opcode that reaches frame variables
// (local variable definitions, function definitions, with-style lookups).
bool ScriptFunction::needsLocalObject() const {
  if (m_form == FunctionDefinitionReader::Form::kPlain) return true;
  FunctionDefinitionReader reader;
  if (!reader.read(m_definition.get(), m_definitionLength, m_form)) return true;
  const uint32_t flags = reader.flags();
  const bool settled = (flags & 0x03) != 0 && (flags & 0x0C) != 0 && (flags & 0x30) != 0;
  if (!settled) return true;
  int32_t registerNumber = 0;
  const char* name = nullptr;
  while (reader.nextParameter(&registerNumber, &name)) {
    if (registerNumber == 0) return true;
  }
  const uint8_t* body = m_definition.get() + m_bodyOffset;
  int32_t size = reader.codeSize();
  if (size > m_definitionLength - m_bodyOffset) size = m_definitionLength - m_bodyOffset;
  for (int32_t position = 0; position < size;) {
    const uint8_t code = body[position];
    if (code == ActionOpcode::kEnd) return false;
    if (opensLocalObject(code)) return true;
    position += 1;
    if (code >= kFirstOpcodeWithOperands) {
      if (position + 2 > size) return false;
      position += 2 + static_cast<int32_t>(readUnsigned16(body + position));
    }
  }
  return false;
}
