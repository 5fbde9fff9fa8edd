// ScriptFunction: the function objects that the define-function opcodes
// make, and the reader of their definition bytes.
#pragma once

#include <cstdint>

#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/interpreter/KeptDecodeTable.h"
#include "runtime/memory/GcField.h"
#include "runtime/objects/ScriptObject.h"

class MovieInstance;
class ScriptContext;

// The definition of a function, read from the bytes after its name:
//
//   0x9B  parameter count (16), names (zero-terminated), code size (16)
//   0x8E  parameter count (16), register count (8), flags (16),
//         per parameter register (8) and name (zero-terminated), code size (16)
//
// The body (code size bytes) follows. Every text must end inside the
// bytes, and the reader never looks past them.
class FunctionDefinitionReader {
 public:
  enum class Form : uint8_t { kPlain, kVersion2 };

  // False when the header does not fit the bytes (a text runs out or the
  // code size is missing).
  [[nodiscard]] bool read(const uint8_t* bytes, int32_t length, Form form);

  int32_t parameterCount() const { return m_parameterCount; }
  int32_t registerCount() const { return m_registerCount; }
  uint32_t flags() const { return m_flags; }
  int32_t codeSize() const { return m_codeSize; }
  // Bytes from the start up to the body.
  int32_t headerLength() const { return m_headerLength; }
  // The next parameter: its register (0 none) and zero-terminated name.
  // False after the last one.
  bool nextParameter(int32_t* registerNumber, const char** name);

 private:
  const uint8_t* m_bytes = nullptr;
  int32_t m_length = 0;
  Form m_form = Form::kPlain;
  int32_t m_parameterCount = 0;
  int32_t m_registerCount = 0;
  uint32_t m_flags = 0;
  int32_t m_codeSize = 0;
  int32_t m_headerLength = 0;
  int32_t m_parametersStart = 0;
  int32_t m_cursor = 0;
  int32_t m_parametersRead = 0;
};

// The length of the zero-terminated text at bytes[start..length), its
// terminator included; -1 when no terminator lies inside.
int32_t boundedTextLength(const uint8_t* bytes, int32_t start, int32_t length);

// Whether name may be the prototype link's name in some case form: it
// starts with '_'.
bool mayBePrototypeLinkName(ScriptValue name);

// Flags of a version-2 definition.
enum FunctionFlag : uint32_t {
  kFunctionThisInRegister = 0x1,
  kFunctionNoThis = 0x2,
  kFunctionArgumentsInRegister = 0x4,
  kFunctionNoArguments = 0x8,
  kFunctionSuperInRegister = 0x10,
  kFunctionNoSuper = 0x20,
  kFunctionRootInRegister = 0x40,
  kFunctionParentInRegister = 0x80,
  kFunctionGlobalInRegister = 0x100,
};

// A function object is callable and has no native hook: calling it runs its
// body in a new frame. The definition bytes are always a private copy in a
// collected leaf block, so a function outlives the buffer it was read from.
class ScriptFunction : public ScriptObject {
 public:
  // A new function object with the player's security contexts; null when
  // the collector has no room.
  [[nodiscard]] static ScriptFunction* create(ScriptContext& player);
  ~ScriptFunction() override;

  // Keeps a copy of the definition (from the parameter count to the end of
  // the body, which starts bodyOffset bytes in: right after the operand),
  // the defining frame's pool and scope chain. False when the copy cannot
  // be had (the function stays without a definition).
  [[nodiscard]] bool setDefinition(const uint8_t* definition, int32_t length, int32_t bodyOffset, int32_t codeOrigin,
                                   ConstantPool* pool, MovieInstance* definingMovie, int definingVersion,
                                   ScopeLink* scopeChain, FunctionDefinitionReader::Form form);

  const uint8_t* definition() const { return m_definition.get(); }
  int32_t definitionLength() const { return m_definitionLength; }
  int32_t bodyOffset() const { return m_bodyOffset; }
  int32_t codeOrigin() const { return m_codeOrigin; }
  bool isVersion2() const { return m_form == FunctionDefinitionReader::Form::kVersion2; }
  FunctionDefinitionReader::Form form() const { return m_form; }
  bool mayHaveLocalObject() const { return m_mayHaveLocalObject; }
  // Whether a call of the definition may store into or read from its
  // frame's local object (see setDefinition, which records it).
  bool needsLocalObject() const;
  ConstantPool* constantPool() const { return m_constantPool.get(); }
  ScopeLink* scopeChain() const { return m_scopeChain.get(); }
  // Whether no link of the saved chain can ever give a clip: each held, when
  // the definition was set, an object that is no clip's face. A saved
  // chain's links never take another object or next link (only a frame's
  // own link, which no saved chain holds, is bound again), and may only
  // lose theirs.
  bool chainHoldsNoClip() const { return m_chainHoldsNoClip; }
  MovieInstance* owningMovie() const { return m_owningMovie; }
  int definingVersion() const { return m_definingVersion; }

  // The definition's header, read once when the definition is set; calls
  // read these instead of parsing the bytes again. A function whose header
  // cannot be read (no definition) is never called.
  bool hasReadableHeader() const { return m_headerReadable; }
  int32_t registerCount() const { return m_registerCount; }
  uint32_t definitionFlags() const { return m_definitionFlags; }
  int32_t codeSize() const { return m_codeSize; }
  int32_t parameterCount() const { return m_parameterCount; }

  // Interns the parameter names as code of version reads them, and settles
  // the call steps of that version, once: later calls under the same
  // version find them ready. False when memory fails. Inline, since every
  // call asks and nearly every call finds them ready.
  [[nodiscard]] bool prepareParameters(ScriptContext& player, int version) {
    return m_parameterVersion == version || internParameters(player, version);
  }
  // After prepareParameters: what every call under the version binds,
  // decided from the definition alone (bits of CallStep), so that a call
  // tests a few bits in place of the flags, the version and the names.
  enum CallStep : uint32_t {
    // Without a local object the call binds nothing but the parameters
    // that sit in registers: no arguments array, no super, no register
    // preloaded.
    kStepRegistersOnly = 0x1,
    // The local object (when there is one) takes this.
    kStepThisInLocal = 0x2,
    // The call makes super (version 6 on, not suppressed).
    kStepSuperWanted = 0x4,
    // The call needs the real this object: for the local object, super or
    // a register.
    kStepThisWanted = 0x8,
    // The local object's this and super entries may wait (no parameter
    // name would show the order of the stores).
    kStepDeferEntries = 0x10,
    // The call keeps its arguments for an arguments object.
    kStepArgumentsArray = 0x20,
    // The parameters kept by name need the lookup preparation (their names
    // are not all appendable).
    kStepPreparesLookups = 0x40,
    // Some value is preloaded into a register.
    kStepRegisterPreloads = 0x80,
    // The local object (when there is one) takes super.
    kStepSuperInLocal = 0x100,
    // Every parameter is kept by name and appendable, no name is reserved
    // and no value is preloaded into a register: a call whose kept local
    // object holds the parameters' keys binds nothing but their values,
    // the arguments array and the deferred this and super entries.
    kStepKeptNamesOnly = 0x200,
    // kStepKeptNamesOnly under the exact comparison of the version the
    // definition fixes, no parameter's name
    // holds a path character, and the body cannot see its local object
    // but through reads and stores by name and lookups of calls by name
    // (bodyLeavesLocalsUnseen): a call keeps the parameters in the slots of
    // its frame and builds the object when something could see it
    // (CallFrame::bindSlotLocals).
    kStepSlotLocals = 0x400,
  };
  uint32_t callSteps() const { return m_callSteps; }
  // The version of every call, once the parameters are ready for it, when
  // the definition fixes it (a defining version) and its header is
  // readable; 0 otherwise, and the call works the version out and
  // prepares the parameters.
  int preparedVersion() const { return m_preparedVersion; }
  // The body: the copy's bytes from the body offset on.
  const uint8_t* bodyCode() const { return m_definition.get() + m_bodyOffset; }
  int32_t bodyLength() const { return m_definitionLength - m_bodyOffset; }
  // After prepareParameters: parameter index's name (an atom) and register
  // (0 for none).
  ScriptValue parameterName(int32_t index) const { return m_parameterNames.get()[index].value(); }
  int32_t parameterRegister(int32_t index) const { return m_parameterRegisters.get()[index]; }
  // After prepareParameters: a parameter is named like the frame's own
  // this or super entries under the version's case rule (so the order in
  // which a call binds them is seen by the body), or starts with '_' as
  // the prototype link does (which lets inherited setters see the local
  // object).
  bool hasReservedParameterName() const { return m_reservedParameterName; }
  // After prepareParameters: the parameters kept by name can be appended to
  // an empty local object one after another with no search: no two share a
  // name, and none is reserved, the arguments
  // name, or starts with 'o' or '_' (the names whose store has effects
  // beyond the slot). Names are compared ignoring case.
  bool hasAppendableParameterNames() const { return m_appendableParameterNames; }
  // After prepareParameters: the parameters kept by name (the plain form's
  // all; the register form's without a register), and when their names are
  // appendable, the key words that appending them one after another gives
  // an object's slots, in order (null otherwise).
  int32_t namedParameterCount() const { return m_namedParameterCount; }
  const uintptr_t* namedParameterKeys() const {
    return m_appendableParameterNames ? m_namedParameterKeys.get() : nullptr;
  }
  // The permanent link without an object that a call without a local
  // object puts in front of the saved chain (see ActionInterpreterCalls),
  // made once; null when memory fails.
  ScopeLink* emptyFrontLink(Collector& collector) {
    ScopeLink* link = m_emptyFrontLink.get();
    return link != nullptr ? link : makeEmptyFrontLink(collector);
  }
  // emptyFrontLink once made; null before.
  ScopeLink* madeEmptyFrontLink() const { return m_emptyFrontLink.get(); }

  // The atoms of texts the body pushes, kept by their place in the
  // definition copy, which lives and stays unchanged as long as the
  // function: a push of a kept text needs no lookup in the atom table.
  // The atom kept for the text at text under the two versions the atom
  // table interns by, else undefined (also for a place outside the copy).
  [[gnu::always_inline]] ScriptValue pushedTextAtom(const uint8_t* text, int movieVersion, int runningVersion) const {
    const uint8_t* definition = m_definition.get();
    const uint64_t place = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(definition);
    // A place before the copy wraps to a large number.
    if (place >= static_cast<uint64_t>(m_definitionLength) || place == 0) return ScriptValue::undefined();
    const uint64_t key = pushedTextKey(place, movieVersion, runningVersion);
    uint32_t index = pushedTextIndex(place);
    if (m_pushedTextKeys[index] != key) {
      index = (index + 1) & (kPushedTextCount - 1);
      if (m_pushedTextKeys[index] != key) return ScriptValue::undefined();
    }
    return m_pushedTextAtoms.get()[index].value();
  }
  // The slots for kept texts, made at the first call; false when memory
  // fails. Made before the text is interned, so that no allocation comes
  // between the interning and keepPushedText.
  [[nodiscard]] bool makePushedTextSlots();
  // After makePushedTextSlots: keeps the atom of the text at text, which
  // lies inside the definition copy, in place of whatever its entry held.
  // Nothing is kept for a place outside the copy or a version out of the
  // key's range.
  void keepPushedText(const uint8_t* text, int movieVersion, int runningVersion, ScriptValue atom);
  static constexpr int32_t kPushedTextCount = 16;  // a power of two

  // The body's decoded instructions, kept from one run of the inline loop
  // over it to the next (see KeptDecodeTable): the body is the function's
  // own copy, so that only what the entries resolve against the run can
  // differ, and the table's context keys that. Null until made.
  KeptDecodeTable* keptDecodeTable() const { return m_keptDecoded; }
  // The version of a call whose frame may run the body on the table as it
  // stands: the table's context is the one a call's set-up gives its frame
  // under that version (the function's pool, its register file or the run's
  // kRunRegisterCount, that version as the movie's and the running one),
  // 0 for none. The context changes only through the table, and the pool
  // and register count only with the definition, which drops the table.
  int keptCallVersion() const { return m_keptCallVersion; }
  // The registers a frame without a file of its own uses (the run's).
  static constexpr int32_t kRunRegisterCount = 4;
  // The table for a run in context, whose frame's pool is pool: emptied
  // first when its entries were decoded in another context; null when
  // there is no table.
  [[gnu::always_inline]] KeptDecodeTable* keptDecodeTableFor(const KeptDecodeContext& context, ConstantPool* pool) {
    KeptDecodeTable* table = m_keptDecoded;
    if (table != nullptr && table->context() != context) changeKeptDecodeContext(context, pool);
    return table;
  }
  // Called by a run of the inline loop over the body (end bytes of it)
  // while it has no table: the second such run makes it, so that a body
  // run once keeps nothing. Null when none is made (this time or for good:
  // a body of too many instructions, or memory that failed).
  KeptDecodeTable* noteInlineRunWithoutTable(int32_t end);
  // After the table is made: keeps the value word of a decoded item, as
  // slot's item item, alive while the entry may push it (a pushed text's
  // atom, which the entry alone may hold once the pushed-text table gives
  // its place to another text).
  void holdKeptDecodedValue(int32_t slot, int32_t item, ScriptValue value);

  // The last variable lookups of calls by name from this function's body
  // that found their names on the saved chain (see ActionInterpreterCalls),
  // one for each of up to kRememberedLookupCount names: the entry and the slot
  // position that held the name, for the lookup's clip, security context
  // and version, found while the collector's scope entry stamp stood at
  // stamp, with or without an object in the frame's front link
  // (frontHeld). The saved chain's links never change and hold their
  // objects, so that the holder lives as long as the function.
  struct RememberedLookup {
    uint64_t stamp = 0;
    ScriptObject* holder = nullptr;
    const ScriptObject* clipObject = nullptr;
    const SecurityContext* security = nullptr;
    uint32_t position = 0;
    int32_t version = 0;
    bool frontHeld = false;
  };
  static constexpr uint32_t kRememberedLookupCount = 4;  // a power of two
  // The lookup remembered for name (an atom), or null.
  const RememberedLookup* rememberedLookupOf(ScriptValue name) const {
    // The entry's offset straight from the index bits (an entry is 64 bytes).
    const uintptr_t offset = (name.word() & ((kRememberedLookupCount - 1) << 4)) << 2;
    const auto& entry = *reinterpret_cast<const RememberedEntry*>(
        reinterpret_cast<const uint8_t*>(m_rememberedLookups) + offset);
    return entry.name.value() == name ? &entry.lookup : nullptr;
  }
  // Whether name (an atom) may be one of the parameters' names under any
  // version's case rule: a remembered lookup never holds such a name, so
  // that a frame in the slot form, which answers its parameters' names from
  // its slots, needs no test of its own at each read. True while the names
  // are not interned yet.
  bool mayNameParameter(ScriptValue name) const;
  // Remembers the lookup of name (an atom) in place of the one its entry held.
  void rememberLookup(ScriptValue name, const RememberedLookup& lookup) {
    RememberedEntry& entry = m_rememberedLookups[rememberedLookupIndex(name)];
    entry.name.store(name);
    entry.lookup = lookup;
  }

 private:
  // prepareParameters and emptyFrontLink past their ready answers.
  [[nodiscard]] bool internParameters(ScriptContext& player, int version);
  void notePreparedVersion();
  ScopeLink* makeEmptyFrontLink(Collector& collector);
  ScriptFunction();
  void changeKeptDecodeContext(const KeptDecodeContext& context, ConstantPool* pool);
  void dropKeptDecodeTable();
  [[nodiscard]] bool readHeader();
  bool bodyLeavesLocalsUnseen() const;
  bool parameterNamesHoldPaths() const;

  GcField<uint8_t> m_definition;
  int32_t m_definitionLength = 0;
  int32_t m_bodyOffset = 0;  //!< where the body starts in the copy
  int32_t m_codeOrigin = 0;
  FunctionDefinitionReader::Form m_form = FunctionDefinitionReader::Form::kPlain;
  bool m_mayHaveLocalObject = true;
  int m_definingVersion = 0;
  GcField<ConstantPool> m_constantPool;
  GcField<ScopeLink> m_scopeChain;
  bool m_chainHoldsNoClip = false;
  MovieInstance* m_owningMovie = nullptr;  //!< none while definitions are copied
  // The header (see readHeader).
  bool m_headerReadable = false;
  bool m_reservedParameterName = false;
  bool m_appendableParameterNames = false;
  int32_t m_registerCount = 0;
  uint32_t m_definitionFlags = 0;
  int32_t m_codeSize = 0;
  int32_t m_parameterCount = 0;
  // The interned parameters (see prepareParameters); -1 before the first call.
  int m_parameterVersion = -1;
  uint32_t m_callSteps = 0;
  int m_preparedVersion = 0;
  GcField<ValueSlot> m_parameterNames;
  GcField<uint8_t> m_parameterRegisters;
  int32_t m_namedParameterCount = 0;
  GcField<uintptr_t> m_namedParameterKeys;  //!< parameterCount words, the first namedParameterCount in use
  GcField<ScopeLink> m_emptyFrontLink;
  // The kept pushed texts (see pushedTextAtom): a text's entry is the one
  // of its place or the next, its key the place and the two versions, 0
  // for none (place 0 holds the header, never a text).
  static uint64_t pushedTextKey(uint64_t place, int movieVersion, int runningVersion) {
    return place | static_cast<uint64_t>(static_cast<uint32_t>(movieVersion)) << 32 |
           static_cast<uint64_t>(static_cast<uint32_t>(runningVersion) & 0xFF) << 40;
  }
  static uint32_t pushedTextIndex(uint64_t place) {
    // The texts of a body lie a few bytes apart, mostly in different
    // entries; a text whose entry is taken goes to the one after it.
    return static_cast<uint32_t>(place) & (kPushedTextCount - 1);
  }
  uint64_t m_pushedTextKeys[kPushedTextCount] = {};
  GcField<ValueSlot> m_pushedTextAtoms;  //!< kPushedTextCount slots once a text is kept
  // The kept decoded instructions (see keptDecodeTable) and the values
  // their items hold, kMaxItems per entry of the table.
  KeptDecodeTable* m_keptDecoded = nullptr;  //!< allocMemory; owned
  int m_keptCallVersion = 0;  //!< see keptCallVersion
  GcField<ValueSlot> m_keptDecodedValues;
  GcField<ConstantPool> m_keptDecodedPool;  //!< the pool of the table's context
  int32_t m_keptDecodedValueCount = 0;
  // Runs of the inline loop over the body before the table is made;
  // kNoKeptTable once making it failed.
  static constexpr uint8_t kNoKeptTable = 0xFF;
  uint8_t m_inlineRunsWithoutTable = 0;
  // See rememberedLookupOf: an atom's entry is picked by the bits of its
  // address above the alignment of collected blocks. An entry takes 64
  // bytes, so that its index scales by a shift.
  struct RememberedEntry {
    RememberedLookup lookup;
    ValueSlot name;  //!< undefined for none
    uint8_t padding[64 - sizeof(RememberedLookup) - sizeof(ValueSlot)] = {};
  };
  static_assert(sizeof(RememberedEntry) == 64, "a remembered entry is 64 bytes");
  static uint32_t rememberedLookupIndex(ScriptValue name) {
    return static_cast<uint32_t>(name.word() >> 4) & (kRememberedLookupCount - 1);
  }
  RememberedEntry m_rememberedLookups[kRememberedLookupCount];
};
