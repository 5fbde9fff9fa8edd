// ActionRun's inline loop: the common stack, register, branch, small-number
// and member-read instructions, run without the full instruction cycle, and
// in a function body's loop the calls and returns between bodies.
#include <cassert>
#include <cstring>

#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterParts.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/text/AtomTable.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/interpreter/KeptDecodeTable.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/values/Numeric.h"
#include "runtime/values/ValueStack.h"

namespace {

// The tables the decoding loop runs on, each a small value that the loop
// keeps in machine registers. find gives the entry of a position (one
// whose case decodes it while it is undecoded) or null for a position
// outside the action, which starts at base and ends before end.

// The state's table of one run of the loop: direct-mapped by position, an
// entry counting only when its key has the run's epoch. Positions count
// from the action's start.
class RunDecodeTable {
 public:
  static constexpr bool kKept = false;
  RunDecodeTable(InlineDecodeTable& table, uint64_t runKey) : m_entries(table.entries), m_runKey(runKey) {}
  static bool contains(int32_t position, int32_t end, int32_t base) {
    (void)base;
    return static_cast<uint32_t>(position) < static_cast<uint32_t>(end);
  }
  const InlineDecodedInstruction* find(int32_t position, int32_t end, int32_t base) const {
    (void)end;
    (void)base;
    const InlineDecodedInstruction* entry = &m_entries[indexOf(position)];
    return entry->key == (m_runKey | static_cast<uint32_t>(position)) ? entry : nullptr;
  }
  // A position's entry is its own or undecoded: no entry stands for all.
  void setDecodeLabel(const void* label) { (void)label; }
  InlineDecodedInstruction* entryToDecode(int32_t position) { return &m_entries[indexOf(position)]; }
  uint64_t runKey() const { return m_runKey; }

 private:
  static uint32_t indexOf(int32_t position) {
    return static_cast<uint32_t>(position) & (InlineDecodeTable::kEntryCount - 1);
  }
  InlineDecodedInstruction* m_entries;
  uint64_t m_runKey;
};

// A function body's kept table: the slot of each position, whose entry 0
// is the case that decodes. Positions count from the body's start.
class KeptBodyTable {
 public:
  static constexpr bool kKept = true;
  explicit KeptBodyTable(KeptDecodeTable& table) : m_entries(table.entries()), m_slots(table.slots()) {}
  static bool contains(int32_t position, int32_t end, int32_t base) {
    return static_cast<uint32_t>(position - base) < static_cast<uint32_t>(end - base);
  }
  [[gnu::always_inline]] const InlineDecodedInstruction* find(int32_t position, int32_t end, int32_t base) const {
    if (!contains(position, end, base)) return nullptr;
    const InlineDecodedInstruction* entry = &m_entries[m_slots[position]];
    // An entry of the block is never null: the loop's test of the answer
    // then only asks whether the position is the body's.
    if (entry == nullptr) __builtin_unreachable();
    return entry;
  }
  void setDecodeLabel(const void* label) { m_entries[0].label = label; }
  uint64_t runKey() const { return 0; }

 private:
  InlineDecodedInstruction* m_entries;
  const uint16_t* m_slots;
};

}  // namespace

// The full cycle tests, before every instruction, whether a try block or a
// with-block needs the position, whether the this-target went stale and
// whether a wait-for-frame skip is pending; runInstructions enters this loop
// only when none of them can apply. The loop then runs the instructions
// whose work it can finish inline: each one moves values between the stack,
// the registers and the constant pool, computes on small integers and
// doubles, branches, or reads a plain own member or a variable from plain
// scope entries. None runs script or changes a frame, record, scope chain
// or try block, so none can make a per-instruction check apply again; only
// a number allocation that fails can set the abort flag, and the loop
// tests it after those. Anything else
// (another opcode, other operand types, a value stack that has to grow...)
// stops the loop before the instruction has changed anything, and the full
// cycle runs it.
//
// The one exception is the loop over a function body's kept decoded
// instructions, which runs the call and return opcodes itself as the full
// cycle runs them (runCallStep: the step guard, the handler, the counter).
// The run's cursor then moves to the callee's or the caller's body as the
// cycle's end would move it (ActionRun::continueInline); the loop goes on
// there when no per-instruction check applies and that body's kept table
// serves, taking up its fields again as a new loop would (reseat), and
// else hands the run back, the cycle's end done.
//
// The value stack's array, top and capacity, the instruction counter, the
// cursor and the register file in use live in this object, which the
// compiler keeps in machine registers; stop() writes the top, the counter
// and the position back, and so does every call into other code that could
// look at them.
//
// Every member is forced inline into execute, so that nothing takes this
// object's address and the compiler can keep its fields in registers.
class InlineRun {
 public:
  // base: where the action's code starts in the code the loop runs, which
  // starts that many bytes before it (a function body's kept table counts
  // positions from the body's start, and a call resumes the action past
  // what has run); positions are the code's, and stop() gives the
  // action's position back.
  // end: where the action ends in the code the loop runs.
  InlineRun(ActionRun& run, int32_t position, int32_t base, int32_t end)
      : m_run(run),
        m_code(run.m_code - base),
        m_end(end),
        m_base(base),
        m_position(base + position),
        m_countdown(kCounterPeriod - run.m_state.instructionCounter) {
    start();
  }
  // Takes up the run's cursor again after a call or a return that the loop
  // ran (another frame's action, or this one's after other code ran), as
  // a new loop would: a number cell made before may have reached anything.
  [[gnu::always_inline]] void reseat(int32_t position, int32_t base, int32_t end) {
    m_code = m_run.m_code - base;
    m_end = end;
    m_base = base;
    m_position = base + position;
    m_countdown = kCounterPeriod - m_run.m_state.instructionCounter;
    m_madeCell = 0;
    start();
  }
  // reseat for the caller's part that a plain return started: the return
  // (which returnPlainly counted) left the value stack as it was, and the
  // loop's copy of its fields stands.
  // The part's code lies in the table's body from base, and ends where
  // the body does (readyKeptTable).
  [[gnu::always_inline]] void takeUpCaller(KeptDecodeTable& kept) {
    assert(m_items == stack().items() && m_top == stack().top() && m_capacity == stack().capacity());
    m_code = kept.body();
    m_end = kept.end();
    m_base = static_cast<int32_t>(m_run.m_code - m_code);
    m_position = m_base;
    assert(m_base + m_run.m_end == m_end);
    m_countdown -= 1;
    assert(m_countdown == kCounterPeriod - m_run.m_state.instructionCounter);
    m_madeCell = 0;
    takeUpFrame();
  }
  [[gnu::always_inline]] void start() {
    load();
    takeUpFrame();
  }
  // start past the value stack's fields.
  [[gnu::always_inline]] void takeUpFrame() {
    ActionRun& run = m_run;
    m_plainLocal = kLocalUnknown;
    if (run.m_state.disabledGuard != InterpreterState::DisabledGuard::kInlineReadsKept) {
      // Each read is found by its key alone, and none of these is a key
      // that a read tests for: a text's place, an object's value word, a
      // name's atom.
      ActionRun::InlineReads& reads = run.m_inlineReads;
      reads.text = nullptr;
      reads.memberObject = 0;
      reads.variableName = ScriptValue::undefined();
    }
    const CallFrame& frame = *run.m_frame;
    if (frame.hasRegisterFile()) {
      // A ValueSlot is a standard-layout wrapper of one value word, so the
      // file reads as an array of values; every store goes through its slots.
      m_registerFile = frame.registerFile();
      m_registerWords = reinterpret_cast<const ScriptValue*>(m_registerFile);
      m_registerCount = frame.registerCount;
    } else {
      m_registerFile = nullptr;
      m_registerWords = run.m_localRegisters;
      m_registerCount = ActionRun::kLocalRegisterCount;
    }
  }

  // The end of the action that the undecoded loop and the run's table
  // keep to. A function body's kept table is never used with the guard
  // off, and keeps to the action's end limit.
  static int32_t actionEnd(const ActionRun& run) {
    return run.m_state.disabledGuard == InterpreterState::DisabledGuard::kInlineActionEnd ? run.m_record->available()
                                                                                          : run.m_end;
  }

  // The loop itself: it makes its InlineRun as a local, so that the fields
  // stay in machine registers, and it cannot be inlined (its jump table
  // holds label addresses).
  static ActionRun::InlineStop execute(ActionRun& owner, int32_t* position);
  // The loop over decoded instructions, which execute hands the run to at
  // its second step back, on the state's table, and which a function body
  // with a kept table runs from its start, on that table. A function of its
  // own, so that each loop's fields get the machine registers.
  // base: where the action starts in the table's positions.
  template <typename Table>
  static ActionRun::InlineStop executeDecoded(ActionRun& owner, int32_t* position, Table table, int32_t base);
  // The function's kept table when the run may use it: the frame runs the
  // function's body to its end limit, and the table's entries are emptied
  // first when they were decoded in another context. Made at the body's
  // second run; null before, and when the body keeps none.
  // base receives where the action starts in the body.
  static KeptDecodeTable* keptTableOf(ActionRun& run, ScriptFunction& function, int32_t* base);
  // The running function's kept table when it is made and serves the
  // running action as it is (runInline's inline test); base receives where
  // the action starts in the body.
  [[gnu::always_inline]] static KeptDecodeTable* readyKeptTable(const ActionRun& run, int32_t* base);
  // readyKeptTable for a run whose action's version and running version
  // are known to the caller.
  [[gnu::always_inline]] static KeptDecodeTable* readyKeptTableFor(const ActionRun& run, int32_t* base, int version,
                                                                    int runningVersion);
  // readyKeptTable for the rarer steps, out of the loop's code.
  [[gnu::noinline]] static KeptDecodeTable* readyKeptTableOutOfLine(const ActionRun& run, int32_t* base) {
    return readyKeptTable(run, base);
  }

 private:
  using Stop = ActionRun::InlineStop;

  static int32_t readSigned16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }
  static int32_t readSigned32(const uint8_t* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
  }
  // Small integers and specials (undefined, null, booleans): words with no
  // address, which neither revision counts.
  static bool isPlainWord(ScriptValue value) { return (value.word() & 5) == 0; }
  static bool isSmallInteger(ScriptValue value) { return value.tag() == ValueTag::kInteger; }
  static bool isInlineNumber(ScriptValue value) {
    return value.tag() == ValueTag::kInteger || value.tag() == ValueTag::kDouble;
  }
  // The truth of a small integer or a special word (only true has the truth bit).
  static bool truthOfPlainWord(ScriptValue value) {
    return value.tag() == ValueTag::kInteger ? value.word() != 0 : (value.word() & ScriptValue::kTruthBit) != 0;
  }

  // ---- The value stack ----
  [[gnu::always_inline]] ValueStack& stack() const { return m_run.m_context.valueStack(); }
  [[gnu::always_inline]] void load() {
    ValueStack& values = stack();
    m_items = values.items();
    m_top = values.top();
    m_capacity = values.capacity();
  }
  [[gnu::always_inline]] void commit() { stack().setTop(m_top); }
  // Room for count more values without growing the array.
  [[gnu::always_inline]] bool hasRoom(int32_t count) const { return count <= m_capacity - m_top; }
  // Pushes where hasRoom said there is room.
  [[gnu::always_inline]] void pushValue(ScriptValue value) {
    assert(m_top < m_capacity);
    m_items[m_top++] = value;
  }
  // The top value, its place reset to undefined; undefined on an empty stack.
  [[gnu::always_inline]] ScriptValue popValue() {
    if (m_top <= 0) return ScriptValue::undefined();
    const ScriptValue value = m_items[--m_top];
    m_items[m_top] = ScriptValue::undefined();
    return value;
  }
  // A popped value that carries an address joins the run's ring of recent
  // pops, as every pop of a handler does; words without one hold nothing
  // that the ring would keep alive.
  [[gnu::always_inline]] void retire(ScriptValue value) {
    if (value.carriesPointer()) m_run.m_recentPops[m_run.m_recentPopNext++ & (ActionRun::kRecentPopCount - 1)] = value;
  }
  [[gnu::always_inline]] ScriptValue topValue() const { return m_top > 0 ? m_items[m_top - 1] : ScriptValue::undefined(); }
  // The top two values, where there are two, by one load each. A push has
  // just stored them a word at a time, and the one wider load the compiler
  // would merge the two reads into cannot take its bytes from two stores:
  // it waits until they reach the cache, a stall of some 15 cycles. The
  // empty statement between the loads keeps them apart.
  [[gnu::always_inline]] void readTopTwo(ScriptValue* top, ScriptValue* below) const {
    *top = m_items[m_top - 1];
    asm volatile("" ::: "memory");
    *below = m_items[m_top - 2];
  }

  // ---- Registers ----
  [[gnu::always_inline]] ScriptValue readRegister(int32_t number) const {
    return number < m_registerCount ? m_registerWords[number] : ScriptValue::undefined();
  }
  [[gnu::always_inline]] void writeRegister(int32_t number, ScriptValue value) {
    // A store of a plain word over an uncounted one is a word write; the
    // others count and may release, so the stack is written back first.
    commit();
    if (m_registerFile != nullptr) {
      m_registerFile[number].store(value);
    } else {
      m_run.m_localRegisters[number].assign(value);
    }
  }

  // ---- Instructions ----
  // What a step did: declined (nothing changed; the full cycle runs the
  // instruction), done, or done with an allocation that may have failed.
  enum class Step : uint8_t { kDeclined, kDone, kAllocated };
  // The operand of an opcode 0x80 or above at the position: false when its
  // length field is cut off by the end of the code.
  [[gnu::always_inline]] bool readOperand(const uint8_t** operand, int32_t* length, int32_t* next) const {
    const int32_t start = m_position + 3;
    if (start > m_end) return false;
    const int32_t declared = m_code[m_position + 1] | (m_code[m_position + 2] << 8);
    *operand = m_code + start;
    *length = declared < m_end - start ? declared : m_end - start;
    *next = start + declared;
    return true;
  }
  // The push of a list that did not decode (one that allocates numbers,
  // or is longer than a decoded list), read item by item.
  [[gnu::always_inline]] Step push(int32_t* next);
  [[gnu::always_inline]] void pushPoolEntry(int32_t index);
  [[gnu::always_inline]] Step pushItems(const InlineDecodedInstruction& entry);
  [[gnu::always_inline]] Step directStoreRegister(int32_t* next);
  [[gnu::always_inline]] Step directBranchIfTrue(int32_t* next);
  [[gnu::always_inline]] Step directJump(int32_t* next);
  [[gnu::always_inline]] Step directCompare(uint8_t opcode, int32_t* next);
  [[gnu::always_inline]] void directPushComparison(int result, int32_t* next);
  [[gnu::always_inline]] Step branchIfTrue(const InlineDecodedInstruction& entry, int32_t* next);
  [[gnu::always_inline]] Step logicalNot();
  // storeRegister: the register of a store-and-pop after the instruction,
  // -1 for none, or kStoreRegisterUnread when it is read from the code if needed.
  static constexpr int32_t kStoreRegisterUnread = -2;
  [[gnu::always_inline]] Step arithmetic(uint8_t opcode, int32_t storeRegister);
  // A sum or difference of two small integers on the stack's top that
  // stays a small integer, done; false (nothing changed) for any other.
  [[gnu::always_inline]] bool sumIntegersOnTop(uint8_t opcode);
  // Where a sum's operands are: on the value stack, or read straight from
  // their push items by a fused entry, which leaves them off it.
  enum class Operands : uint8_t { kOnStack, kOffStack };
  // b op a for two inline numbers (a the top one), as the value word made.
  [[gnu::always_inline]] ScriptValue combine(uint8_t opcode, ScriptValue a, ScriptValue b, int32_t storeRegister,
                                             Operands operands, Step* done);
  [[gnu::always_inline]] Step increment(uint8_t opcode);
  [[gnu::always_inline]] Step compare(const InlineDecodedInstruction& entry, int32_t* next);
  [[gnu::always_inline]] Step getMember();
  [[gnu::always_inline]] Step getVariable();
  // The value of a decoded push of a name and the variable read after it,
  // from the local object's slot that the decoding found the name in;
  // false when the slot holds another key now, or the local object may
  // not be read as it stands.
  [[gnu::always_inline]] bool readLocalSlot(const InlineDecodedInstruction& entry, ScriptValue* value);

  // ---- Number cells made by this loop ----
  // A number cell that this loop made can only have reached the registers
  // and the value stack: every instruction that could store it anywhere
  // else is the full cycle's, which ends the loop. A sum stored back into
  // the register that holds such a cell may then overwrite the cell
  // instead of taking a new one (a loop's running total that left the
  // small integers would otherwise take a cell per pass), when that
  // register and the operand are its only holders.
  [[gnu::always_inline]] ScriptValue numberResult(double number, ScriptValue a, ScriptValue b, int32_t storeRegister,
                                                  Operands operands, Step* done);
  // The register of a store-register and pop pair at the position, or -1.
  static int32_t storeAndPopRegisterAt(const uint8_t* code, int32_t end, int32_t registerCount, int32_t position);
  // Whether the register and one stack place alone hold the word. Static,
  // so that the loop's fields stay in machine registers across the call.
  static bool heldOnlyBy(uintptr_t word, int32_t registerNumber, const ScriptValue* items, int32_t top,
                         int32_t copiesOffStack, const ScriptValue* registers, int32_t registerCount);

  // ---- Decoding ----
  // The cases of decoded instructions. ORDER: DecodedCase
  enum class DecodedCase : uint8_t {
    kFullCycle,  // the full cycle's instruction, or one whose operand is cut off before its length
    kPushList,   // a push that did not decode, run by push()
    kPushItems,
    kPop,
    kStore,
    kStoreAndPop,
    kMove,  // no work: a store to no register, a jump, a branch without its offset
    kBranch,
    kNot,
    kArithmetic,
    kIncrement,
    kCompare,
    kGetMember,
    kGetVariable,
    // A push of two items, a sum and a store-and-pop: a register takes b op a.
    kPushAndSum,
    // A push of one item, an increment or decrement and a store-and-pop.
    kPushAndStep,
    // A push of two items and a compare that folds into a branch.
    kPushAndCompare,
    // A push of one register, and of one other item.
    kPushRegister,
    kPushWord,
    // A push and the push after it, together two or three items.
    kPushPair,
    // A push of two items and an arithmetic instruction without a store.
    kPushAndArithmetic,
    // The fused forms of two pushes of one item each.
    kPairAndSum,
    kPairAndCompare,
    kPairAndArithmetic,
    // A push of one name and the variable read of it, which the frame's
    // local object answers: the read takes the slot the name held when
    // the push decoded.
    kPushVariable,
    // The fused forms of a push of one name, the variable read of it that
    // kPushVariable's slot answers, and a push of one item.
    kReadAndSum,
    kReadAndCompare,
    kReadAndArithmetic,
    // A push of two items that read no register, such as a call's
    // argument count and name.
    kPushTwoWords,
    // The fused forms of a push of two items (one push or two), or of a
    // name's read and a push of one item, an arithmetic instruction without
    // a store, and a push of a small integer and a word that reads no
    // register, such as the argument and the count and name of a call.
    kPushArithmeticAndWords,
    kPairArithmeticAndWords,
    kReadArithmeticAndWords,
    // In a function body's table, the forms of a variable (a register, or
    // kPushVariable's read) and a small integer constant pushed after it:
    // the sum or difference of the two and the call's words after it
    // (kPushArithmeticAndWords and its pair and read forms, for a variable
    // that holds a small integer), and a compare that folds into a branch,
    // as the test value < items[2] with kInverted adjusted to it
    // (kPushAndCompare's forms, for a less or greater than).
    kPushConstantAndWords,
    kPairConstantAndWords,
    kReadConstantAndWords,
    kPushCompareConstant,
    kPairCompareConstant,
    kReadCompareConstant,
    // In a function body's table, an instruction followed by a return,
    // which runs without a dispatch of its own: a push of one register or
    // of one other item, kPushVariable's read, and an arithmetic
    // instruction (whose opcode fusedOpcode takes; opcode is the return's).
    kPushRegisterAndReturn,
    kPushWordAndReturn,
    kPushVariableAndReturn,
    kArithmeticAndReturn,
    // A call opcode and the return opcode, which a function body's loop runs
    // as the full cycle would (runCallStep) and the state's table's loop
    // hands to the full cycle.
    kCall,
    kReturn,
    // The compare forms of a variable and a constant whose branch is taken
    // when the test value is at least items[2] (kInverted set): the test's
    // direction is the case's, not a flag read at each run.
    kPushCompareAtLeast,
    kPairCompareAtLeast,
    kReadCompareAtLeast,
    // kArithmeticAndReturn for an addition, whose sum of two small integers
    // on the stack's top is the case's own.
    kAddAndReturn,
  };
  // Decodes the instruction at the position, which lies inside the action,
  // into the entry: the operand readings of the undecoded handlers, done
  // once. True when it interned a pushed text, an allocation that may
  // have failed. Static, so that the loop's fields stay in machine
  // registers across the call.
  // kept: the entry is a function body's kept table's, whose loop runs
  // calls and returns.
  static bool decode(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount, int32_t position,
                     uint64_t runKey, bool kept, const void* const* caseLabels, InlineDecodedInstruction* entry);
  // The case of a decoded instruction that a return follows, when the
  // return runs with it: one of the four forms ending in a return, else decoded.
  static DecodedCase decodeReturnFusion(const uint8_t* code, int32_t end, DecodedCase decoded,
                                        InlineDecodedInstruction* entry);
  // Whether a push list with a text decodes (interning the text) or not.
  // kKept: a text decodes only as an atom that the running function keeps
  // already, which takes no allocation.
  enum class Texts : uint8_t { kInterned, kRefused, kKept };
  static bool decodePush(ActionRun& run, const uint8_t* operand, int32_t length, int32_t registerCount, Texts texts,
                         InlineDecodedInstruction* entry);
  // Joins the push after a decoded push to its group when it decodes
  // without texts and the two have kMaxItems items at most.
  // at: the position after the first push (and the instructions fused into it).
  static void decodeFollowingPush(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount, int32_t at,
                                  InlineDecodedInstruction* entry);
  // The case of decodeVariablePush's entry: a fused form of the push of
  // one item after the read and what follows, else kPushVariable.
  static DecodedCase decodeReadFusion(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount, bool kept,
                                      InlineDecodedInstruction* entry);
  static void decodeCompare(const uint8_t* code, int32_t end, InlineDecodedInstruction* entry);
  // Whether a decoded push of one item is the name of a variable read
  // right after it that the frame's local object holds now; localSlot
  // then receives the name's slot position, fusedEnd the position after the read.
  static bool decodeVariablePush(ActionRun& run, const uint8_t* code, int32_t end, InlineDecodedInstruction* entry);
  // The fused case of a decoded push (its group) whose following
  // instructions make one of the fused forms; kPushItems otherwise.
  // kept: the kept table's forms count too (decode's kept).
  static DecodedCase decodeFusion(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount, bool kept,
                                  InlineDecodedInstruction* entry);
  // Whether the instruction at the position is a push of a small integer
  // and a word that reads no register, and allocates nothing to decode:
  // target then receives the integer's word (which fits 32 bits), items[2]
  // the word, groupCount 3 and fusedEnd the position after the push. The
  // entry's group is two items.
  // A push that would be such but for a text whose atom the function does
  // not keep yet sets kWordsPending.
  static bool decodeFollowingWords(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount,
                                   int32_t at, InlineDecodedInstruction* entry);
  // Whether a fused arithmetic's group pushes a small integer constant as
  // its second item and the arithmetic is a sum or a difference: the
  // constant forms then serve it while its first item is one.
  static bool constantStep(const InlineDecodedInstruction& entry);
  // For a compare folded into a branch whose group pushes a small integer
  // constant as its second item: true for a less or greater than, whose
  // test then becomes the constant forms' (see DecodedCase).
  static bool decodeCompareBound(InlineDecodedInstruction* entry);
  // For a compare of a variable with a constant decoded at the position:
  // sets kReturnsWhenNotTaken when the instructions after the branch push
  // the compared variable again (the register, or the name and its read)
  // and return it.
  static void decodeReturnAfterCompare(const uint8_t* code, int32_t end, int32_t position, bool read,
                                       InlineDecodedInstruction* entry);
  // A compare-with-a-constant case for its entry's direction: its
  // at-least form when kInverted is set, else the case as it is.
  static DecodedCase compareDirection(DecodedCase decoded, const InlineDecodedInstruction& entry);
  // For a kept fused arithmetic entry with kWordsPending: true when the
  // push after it fuses now, so that the entry decodes again; else the
  // run counts against the entry's retries, and the last one clears the flag.
  [[gnu::noinline]] static bool wordsFuseNow(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount,
                                             InlineDecodedInstruction* entry);
  // A decoded push's item.
  [[gnu::always_inline]] ScriptValue itemValue(const InlineDecodedInstruction& entry, int32_t item) const {
    return (entry.registerItems >> item) & 1 ? m_registerWords[entry.items[item]]
                                             : ScriptValue::fromWord(entry.items[item]);
  }
  // The opcodes that the call case runs besides the return.
  static bool isCallOpcode(uint8_t opcode) {
    return opcode == ActionOpcode::kCallFunction || opcode == ActionOpcode::kNewObject ||
           opcode == ActionOpcode::kCallMethod || opcode == ActionOpcode::kNewMethod;
  }
  // The compare opcodes on two small integers, second below first on the stack.
  static bool compareIntegers(uint8_t opcode, int32_t first, int32_t second) {
    switch (static_cast<ActionOpcode>(opcode)) {
      case ActionOpcode::kNumericLess:
      case ActionOpcode::kLess2: return second < first;
      case ActionOpcode::kGreater: return first < second;
      default: return first == second;
    }
  }

  [[gnu::always_inline]] Stop stop(Stop why, int32_t* position) {
    commit();
    m_run.m_state.instructionCounter = static_cast<uint16_t>(kCounterPeriod - m_countdown);
    *position = m_position - m_base;
    return why;
  }

  ActionRun& m_run;
  const uint8_t* m_code;  //!< see reseat
  int32_t m_end;
  int32_t m_base;
  int32_t m_position;
  // The instruction counter counts up to its wrap at kCounterPeriod; the
  // loop counts the instructions left until then, down to 0.
  static constexpr int32_t kCounterPeriod = 65536;
  int32_t m_countdown;
  ScriptValue* m_items = nullptr;
  int32_t m_top = 0;
  int32_t m_capacity = 0;
  ValueSlot* m_registerFile = nullptr;  //!< the frame's file, or null for the run's four registers
  const ScriptValue* m_registerWords = nullptr;  //!< the words of the registers in use
  int32_t m_registerCount = 0;
  uintptr_t m_madeCell = 0;  //!< the value word of the last number cell this loop made, 0 for none
  // The frame's local object as plainLocalObject gives it, asked at the
  // first read that needs it after start: nothing this loop runs between
  // two calls changes the answer.
  static inline ScriptObject* const kLocalUnknown = reinterpret_cast<ScriptObject*>(alignof(ScriptObject));
  ScriptObject* m_plainLocal = kLocalUnknown;
};

[[gnu::always_inline]] inline bool ActionRun::returnsPlainly() const {
  const InterpreterState& state = m_state;
  const CallFrame& callee = *m_frame;
  // Without a try block or an unwind the return handler only marks the
  // return; a function's frame (not a constructor's) leaves the value as it
  // is; a frame above its caller's, in this run, takes the caller's part next.
  // A frame other than the entry frame that the loop runs in was entered
  // inline above it, and the entry frame lies above the run's outer frame:
  // its caller is the entry frame or another such frame.
  const bool function = callee.kind == FrameKind::kFunction ||
                        state.disabledGuard == InterpreterState::DisabledGuard::kPlainReturnFrameKind;
  const bool plain = function && callee.tryRecords.get() == nullptr && state.unwindState == 0 &&
                     state.topFrame() == &callee && &callee != m_entryFrame &&
                     state.instructionCounter != 0xFFFF && m_record->hasCode() && !m_recordPurged &&
                     !m_context.scriptAborted();
  assert(!plain || (callee.next.get() != nullptr && callee.next.get() != m_outerFrame));
  return plain;
}

// The call and return opcodes of a function body's kept instructions come
// here from the inline loop, one step of the full cycle each. The plain
// return has a case and a function of its own (returnPlainly), so that
// neither path pays for the other's registers; so has the call by name
// (runCallByName).
[[gnu::always_inline]] inline ActionRun::CallStep ActionRun::runCallStep(uint8_t opcode, int32_t position, int32_t* after, InlineStop* stop) {
  if (opcode == ActionOpcode::kCallFunction) return runCallByName(position, after, stop);
  return runCallStepInCycle(opcode, position, after, stop);
}

ActionRun::InlineStop ActionRun::runInline(int32_t* position) {
  // A function frame's record runs the body in the function's own copy,
  // from its start or, resumed after a call, from further on: the kept
  // table serves when it covers the body to the action's end limit and
  // was decoded in this run's context (the test inline, the rest, and
  // making the table, in runInlineWithoutKeptTest).
  int32_t base = 0;
  if (KeptDecodeTable* kept = InlineRun::readyKeptTable(*this, &base)) {
    return InlineRun::executeDecoded(*this, position, KeptBodyTable(*kept), base);
  }
  return runInlineWithoutKeptTest(position);
}

inline KeptDecodeTable* InlineRun::readyKeptTable(const ActionRun& run, int32_t* base) {
  return readyKeptTableFor(run, base, run.m_version, run.m_context.runningVersion());
}

inline KeptDecodeTable* InlineRun::readyKeptTableFor(const ActionRun& run, int32_t* base, int version,
                                                     int runningVersion) {
  const auto* function = static_cast<const ScriptFunction*>(run.m_frame->function.get());
  KeptDecodeTable* kept = function != nullptr ? function->keptDecodeTable() : nullptr;
  if (kept == nullptr || run.m_state.disabledGuard != InterpreterState::DisabledGuard::kNone) return nullptr;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(run.m_code) - reinterpret_cast<uintptr_t>(kept->body());
  const CallFrame& frame = *run.m_frame;
  const uint64_t key = KeptDecodeContext::keyOf(
      frame.hasRegisterFile() ? frame.registerCount : ActionRun::kLocalRegisterCount, version, runningVersion);
  if (offset <= static_cast<uintptr_t>(kept->end()) && static_cast<int32_t>(offset) + run.m_end == kept->end() &&
      kept->context().key == key && kept->context().pool == frame.constantPool.get()) {
    *base = static_cast<int32_t>(offset);
    return kept;
  }
  return nullptr;
}

KeptDecodeTable* ActionRun::returnPlainly(int32_t position) {
  InterpreterState& state = m_state;
  // The loop runs in frames it entered inline (see the null answer).
  assert(!m_leftInlineFrames);
  // The step guard's position is set on the way out below: nothing on the
  // way reads it (no script runs, and the part's start sets its own).
  state.instructionCounter = static_cast<uint16_t>(state.instructionCounter + 1);
  // returnInline and finishFrame, less what cannot apply: the record stays
  // in its queue and goes with its frame, which pushes no value.
  CallFrame& callee = *m_frame;
  CallFrame* caller = callee.next.get();
  const MovieInstance* calleeTarget = m_record->target();
  const bool calleeBody = m_record->codeHolder() == ActionRecord::CodeHolder::kFunctionCopy;
  // No return handler ran in the part (its step leaves the loop when it
  // sets the flag, and finishFrame clears it).
  assert(!m_returned);
  // The frame's record ran to this return from the front of its queue,
  // which holds it alone (a call's queue never holds another).
  assert(!callee.isCallFrame() || (callee.queue()->front() == m_record && callee.queue()->count() == 1));
  state.popReturnedFrame(callee, *caller);
  // The caller's part starts as after finishFrame, whose flag its start
  // clears again (the part running up to here had it clear); a caller
  // left for the frame loop has both flags set, as returnInline leaves it.
  assert(!m_frameJustEnded);
  if (!resumeCallerInline(caller, calleeTarget, calleeBody)) {
    m_position = position + 1;
    m_frameJustEnded = true;
    m_leftInlineFrames = true;
    return nullptr;
  }
  // The caller's part runs in the loop that ran the return when no
  // per-instruction check of the cycle applies and its function's kept
  // table serves it; it starts at its record's first byte with no skip
  // pending (prepareAction).
  assert(m_position == 0 && m_skipCount == 0);
  int32_t base = 0;
  KeptDecodeTable* kept = nullptr;
  if (!m_context.scriptAborted() && caller->kind != FrameKind::kTimeline && !needsPositionChecks(*caller, state)) {
    // The part's start gave the run the caller's version, a function's,
    // which is never 0: it is the running version too.
    const int version = caller->version;
    assert(version != 0 && m_version == version && m_context.runningVersion() == version);
    kept = InlineRun::readyKeptTableFor(*this, &base, version, version);
  }
  return kept;
}

ActionRun::InlineStop ActionRun::runInlineWithoutKeptTest(int32_t* position) {
  if (auto* function = static_cast<ScriptFunction*>(m_frame->function.get())) {
    int32_t base = 0;
    if (KeptDecodeTable* kept = InlineRun::keptTableOf(*this, *function, &base)) {
      return InlineRun::executeDecoded(*this, position, KeptBodyTable(*kept), base);
    }
  }
  return InlineRun::execute(*this, position);
}

KeptDecodeTable* InlineRun::keptTableOf(ActionRun& run, ScriptFunction& function, int32_t* base) {
  const uint8_t* body = function.definition() + function.bodyOffset();
  const uintptr_t offset = reinterpret_cast<uintptr_t>(run.m_code) - reinterpret_cast<uintptr_t>(body);
  const int32_t bodyLength = function.definitionLength() - function.bodyOffset();
  if (function.definition() == nullptr || offset > static_cast<uintptr_t>(bodyLength)) return nullptr;
  // A run to the end of the code, past the action's limit, keeps nothing.
  if (run.m_state.disabledGuard == InterpreterState::DisabledGuard::kInlineActionEnd) return nullptr;
  *base = static_cast<int32_t>(offset);
  const int32_t end = *base + run.m_end;
  KeptDecodeTable* table = function.keptDecodeTable();
  if (table == nullptr) table = function.noteInlineRunWithoutTable(end);
  if (table == nullptr || end != table->end()) return nullptr;
  if (run.m_state.disabledGuard == InterpreterState::DisabledGuard::kKeptDecodeContext) return table;
  const CallFrame& frame = *run.m_frame;
  KeptDecodeContext context;
  ConstantPool* pool = frame.constantPool.get();
  context.pool = pool;
  context.key = KeptDecodeContext::keyOf(frame.hasRegisterFile() ? frame.registerCount : ActionRun::kLocalRegisterCount,
                                         run.m_version, run.m_context.runningVersion());
  return function.keptDecodeTableFor(context, pool);
}

ScriptValue ActionRun::pushedTextAtom(const uint8_t* text, int32_t byteCount, bool* allocated) {
  // A function frame's code is its function's body. The function keeps the
  // atoms under the atom table's code-text key: a place in its own copy of
  // the definition, which never changes while the function lives, stands
  // for the address and the bytes; the two versions are compared.
  auto* function = static_cast<ScriptFunction*>(m_frame->function.get());
  const int runningVersion = m_context.runningVersion();
  if (function != nullptr) {
    const ScriptValue kept = function->pushedTextAtom(text, m_version, runningVersion);
    if (!kept.isUndefined()) return kept;
  }
  *allocated = true;
  const bool keeps = function != nullptr && function->makePushedTextSlots();
  AtomTable& atoms = m_context.atoms();
  const ScriptValue atom = atoms.internCodeText(reinterpret_cast<const char*>(text), byteCount, m_version);
  // A failed interning gives the empty atom for a text that is not empty;
  // it is not kept, so the next push tries again.
  if (keeps && !(atom == atoms.emptyAtom() && text[0] != 0)) {
    function->keepPushedText(text, m_version, runningVersion, atom);
  }
  return atom;
}

namespace {

// The opcodes the inline loop knows, as dense case numbers, so that its
// dispatch is two table loads and one jump. ORDER: InlineCase
enum class InlineCase : uint8_t {
  kNone,
  kPush,
  kPop,
  kStoreRegister,
  kBranchIfTrue,
  kJump,
  kNot,
  kArithmetic,
  kIncrement,
  kCompare,
  kGetMember,
  kGetVariable,
};

struct InlineCaseTable {
  InlineCase cases[256] = {};
  constexpr InlineCaseTable() {
    cases[static_cast<uint8_t>(ActionOpcode::kPush)] = InlineCase::kPush;
    cases[static_cast<uint8_t>(ActionOpcode::kPop)] = InlineCase::kPop;
    cases[static_cast<uint8_t>(ActionOpcode::kStoreRegister)] = InlineCase::kStoreRegister;
    cases[static_cast<uint8_t>(ActionOpcode::kBranchIfTrue)] = InlineCase::kBranchIfTrue;
    cases[static_cast<uint8_t>(ActionOpcode::kJump)] = InlineCase::kJump;
    cases[static_cast<uint8_t>(ActionOpcode::kNot)] = InlineCase::kNot;
    for (ActionOpcode opcode : {ActionOpcode::kAdd, ActionOpcode::kSubtract, ActionOpcode::kMultiply, ActionOpcode::kAdd2}) {
      cases[static_cast<uint8_t>(opcode)] = InlineCase::kArithmetic;
    }
    cases[static_cast<uint8_t>(ActionOpcode::kIncrement)] = InlineCase::kIncrement;
    cases[static_cast<uint8_t>(ActionOpcode::kDecrement)] = InlineCase::kIncrement;
    for (ActionOpcode opcode : {ActionOpcode::kNumericEquals, ActionOpcode::kNumericLess, ActionOpcode::kLess2,
                                ActionOpcode::kGreater, ActionOpcode::kEquals2, ActionOpcode::kStrictEquals}) {
      cases[static_cast<uint8_t>(opcode)] = InlineCase::kCompare;
    }
    cases[static_cast<uint8_t>(ActionOpcode::kGetMember)] = InlineCase::kGetMember;
    cases[static_cast<uint8_t>(ActionOpcode::kGetVariable)] = InlineCase::kGetVariable;
  }
};
constexpr InlineCaseTable kInlineCases;

// The case label of every opcode byte, so that a dispatch is one table
// load and one jump. Label addresses are known only inside the loop's
// function, which builds its table once from its labels of the cases.
struct InlineOpcodeLabels {
  const void* labels[256] = {};
  explicit InlineOpcodeLabels(const void* const* caseLabels) {
    for (int opcode = 0; opcode < 256; ++opcode) {
      labels[opcode] = caseLabels[static_cast<uint8_t>(kInlineCases.cases[opcode])];
    }
  }
};

}  // namespace

// Threaded dispatch: every case ends with its own copy of the checks and
// of the jump to the next instruction's case, so that the processor
// predicts each jump from the instruction before it rather than all of
// them from one shared jump. The jump goes through a table of label
// addresses, an extension that both compilers the build uses (GCC and
// Clang) accept in ISO mode.
//
// The loop starts undecoded: each case reads its operand from the code,
// which costs least for instructions that run once, as most do between two
// calls. The second branch or jump back to an earlier position (a loop
// that went round once without leaving this run; a loop whose body calls
// out goes back once per run) turns on decoding for the rest of the run:
// from there on each instruction is decoded once into the state's table,
// and a loop's later passes run on its decoded entries.
//
// DIRECT_DISPATCH jumps to the undecoded case of the instruction at the
// position, DECODED_DISPATCH finds the instruction's entry (decoding it
// first when this run has not) and jumps to its case; a position outside
// the action, and the end opcode, are the full cycle's. *_FINISH ends a
// case by its step: a declined instruction goes back to the full cycle
// unchanged, the counter may call for the time check, and only a step that
// allocated can have set the abort flag. DECODED_NEXT ends a case that
// cannot decline or allocate.
#define DIRECT_DISPATCH()                                                                              \
  do {                                                                                                 \
    if (static_cast<uint32_t>(run.m_position) >= static_cast<uint32_t>(run.m_end)) {                  \
      return run.stop(Stop::kFullCycle, position);                                                    \
    }                                                                                                  \
    opcode = run.m_code[run.m_position];                                                               \
    next = run.m_position + 1;                                                                         \
    goto* kOpcodeLabels.labels[opcode];                                                                \
  } while (false)
#define DECODED_DISPATCH()                                                                             \
  do {                                                                                                 \
    entry = table.find(run.m_position, run.m_end, run.m_base);                                         \
    if (entry == nullptr) goto decodeEntry;                                                            \
    goto* entry->label;                                                                                \
  } while (false)
#define INLINE_FINISH(DISPATCH)                                                                        \
  do {                                                                                                 \
    if (step == Step::kDeclined) return run.stop(Stop::kFullCycle, position);                          \
    run.m_position = next;                                                                             \
    if (--run.m_countdown == 0) return run.stop(Stop::kTimeCheck, position);                           \
    if (step == Step::kAllocated && run.m_run.m_context.scriptAborted()) {                             \
      return run.stop(Stop::kEndAction, position);                                                     \
    }                                                                                                  \
    DISPATCH();                                                                                        \
  } while (false)
#define DIRECT_FINISH() INLINE_FINISH(DIRECT_DISPATCH)
#define DECODED_FINISH() INLINE_FINISH(DECODED_DISPATCH)
// A direct case whose step moved back for the second time: the rest of
// the run decodes.
#define DIRECT_FINISH_OR_DECODE()                                                                      \
  do {                                                                                                 \
    if (step == Step::kDone && next <= run.m_position) {                                               \
      if (movedBack) goto beginDecoding;                                                               \
      movedBack = true;                                                                                \
    }                                                                                                  \
    DIRECT_FINISH();                                                                                   \
  } while (false)
#define DECODED_NEXT(to)                                                                               \
  do {                                                                                                 \
    run.m_position = (to);                                                                             \
    if (--run.m_countdown == 0) return run.stop(Stop::kTimeCheck, position);                           \
    DECODED_DISPATCH();                                                                                \
  } while (false)

ActionRun::InlineStop InlineRun::execute(ActionRun& owner, int32_t* position) {
  InlineRun run(owner, *position, 0, actionEnd(owner));
  // ORDER: InlineCase
  static const void* const kDirectLabels[] = {
      &&directNone, &&directPush,       &&directPop,       &&directStoreRegister, &&directBranch,    &&directJump,
      &&directNot,  &&directArithmetic, &&directIncrement, &&directCompare,       &&directGetMember, &&directGetVariable};
  static_assert(sizeof kDirectLabels / sizeof kDirectLabels[0] == static_cast<size_t>(InlineCase::kGetVariable) + 1,
                "one label per inline case");
  static const InlineOpcodeLabels kOpcodeLabels(kDirectLabels);
  uint8_t opcode = 0;
  int32_t next = 0;
  Step step = Step::kDeclined;
  bool movedBack = false;
  DIRECT_DISPATCH();
directNone:
  return run.stop(Stop::kFullCycle, position);
directPush:
  step = run.push(&next);
  DIRECT_FINISH();
directPop:
  run.retire(run.popValue());
  step = Step::kDone;
  DIRECT_FINISH();
directStoreRegister:
  step = run.directStoreRegister(&next);
  DIRECT_FINISH();
directBranch:
  step = run.directBranchIfTrue(&next);
  DIRECT_FINISH_OR_DECODE();
directJump:
  step = run.directJump(&next);
  DIRECT_FINISH_OR_DECODE();
directNot:
  step = run.logicalNot();
  DIRECT_FINISH();
directArithmetic:
  step = run.arithmetic(opcode, kStoreRegisterUnread);
  DIRECT_FINISH();
directIncrement:
  step = run.increment(opcode);
  DIRECT_FINISH();
directCompare:
  step = run.directCompare(opcode, &next);
  DIRECT_FINISH_OR_DECODE();
directGetMember:
  step = run.getMember();
  DIRECT_FINISH();
directGetVariable:
  step = run.getVariable();
  DIRECT_FINISH();
beginDecoding:
  // The step moved back without allocating; the instruction is counted
  // here, as DIRECT_FINISH would, and the decoding loop takes over with
  // the stack, counter and position written back.
  run.m_position = next;
  if (--run.m_countdown == 0) return run.stop(Stop::kTimeCheck, position);
  (void)run.stop(Stop::kFullCycle, position);
  InlineDecodeTable& table = owner.m_state.inlineDecoded;
  const uint64_t runKey = owner.m_state.disabledGuard == InterpreterState::DisabledGuard::kDecodedInstructionsKept
                              ? table.currentRun()
                              : table.beginRun();
  return executeDecoded(owner, position, RunDecodeTable(table, runKey), 0);
}

template <typename Table>
ActionRun::InlineStop InlineRun::executeDecoded(ActionRun& owner, int32_t* position, Table table, int32_t base) {
  InlineRun run(owner, *position, base, Table::kKept ? base + owner.m_end : actionEnd(owner));
  // ORDER: DecodedCase
  static const void* const kDecodedLabels[] = {
      &&caseFullCycle,   &&casePushList, &&casePushItems, &&casePop,  &&caseStore,
      &&caseStoreAndPop, &&caseMove,     &&caseBranch,    &&caseNot,  &&caseArithmetic,
      &&caseIncrement,   &&caseCompare,  &&caseGetMember, &&caseGetVariable, &&casePushAndSum,
      &&casePushAndStep, &&casePushAndCompare, &&casePushRegister, &&casePushWord, &&casePushPair,
      &&casePushAndArithmetic, &&casePairAndSum, &&casePairAndCompare, &&casePairAndArithmetic,
      // The reads of a function's local object, in a function body's loop
      // only: in the state's table's loop each push runs alone, and the
      // variable read's own entry after it.
      Table::kKept ? &&casePushVariable : &&casePushItems, Table::kKept ? &&caseReadAndSum : &&casePushItems,
      Table::kKept ? &&caseReadAndCompare : &&casePushItems, Table::kKept ? &&caseReadAndArithmetic : &&casePushItems,
      Table::kKept ? &&casePushTwoWords : &&casePushItems,
      Table::kKept ? &&casePushArithmeticAndWords : &&casePushItems,
      Table::kKept ? &&casePairArithmeticAndWords : &&casePushItems,
      Table::kKept ? &&caseReadArithmeticAndWords : &&casePushItems,
      Table::kKept ? &&casePushConstantAndWords : &&casePushItems,
      Table::kKept ? &&casePairConstantAndWords : &&casePushItems,
      Table::kKept ? &&caseReadConstantAndWords : &&casePushItems,
      Table::kKept ? &&casePushCompareConstant : &&casePushItems,
      Table::kKept ? &&casePairCompareConstant : &&casePushItems,
      Table::kKept ? &&caseReadCompareConstant : &&casePushItems,
      // Decoded in a function body's table only.
      Table::kKept ? &&casePushRegisterAndReturn : &&caseFullCycle,
      Table::kKept ? &&casePushWordAndReturn : &&caseFullCycle,
      Table::kKept ? &&casePushVariableAndReturn : &&caseFullCycle,
      Table::kKept ? &&caseArithmeticAndReturn : &&caseFullCycle,
      // A call and a return take one case, in a function body's loop only:
      // the state's table leaves them to the full cycle, and its loop has no
      // code for them (which would cost its hot cases their machine registers).
      Table::kKept ? &&caseCall : &&caseFullCycle, Table::kKept ? &&caseReturn : &&caseFullCycle,
      Table::kKept ? &&casePushCompareAtLeast : &&casePushItems,
      Table::kKept ? &&casePairCompareAtLeast : &&casePushItems,
      Table::kKept ? &&caseReadCompareAtLeast : &&casePushItems,
      Table::kKept ? &&caseAddAndReturn : &&caseFullCycle};
  static_assert(sizeof kDecodedLabels / sizeof kDecodedLabels[0] ==
                    static_cast<size_t>(DecodedCase::kAddAndReturn) + 1,
                "one label per decoded case");
  InterpreterState& state = owner.m_state;
  table.setDecodeLabel(&&decodeEntry);
  const InlineDecodedInstruction* entry = nullptr;
  int32_t next = 0;
  Step step = Step::kDeclined;
  // The counter's room a fused push of two to four instructions needs, so
  // that it does not step over the time check.
#define SHORT_OF_ROOM(count) \
  (run.m_countdown < (count) && state.disabledGuard != InterpreterState::DisabledGuard::kFusedCounterRoom)
  DECODED_DISPATCH();
decodeEntry:
  if (!Table::contains(run.m_position, run.m_end, run.m_base)) return run.stop(Stop::kFullCycle, position);
  {
    InlineDecodedInstruction* writable = nullptr;
    int32_t slot = 0;
    ScriptFunction* function = nullptr;
    if constexpr (Table::kKept) {
      function = static_cast<ScriptFunction*>(owner.m_frame->function.get());
      writable = function->keptDecodeTable()->entryToDecode(run.m_position, &slot);
      // A kept table whose entries are all taken leaves the rest to the full cycle.
      if (writable == nullptr) return run.stop(Stop::kFullCycle, position);
    } else {
      writable = table.entryToDecode(run.m_position);
    }
    run.commit();
    const bool decodingAllocated = decode(owner, run.m_code, run.m_end, run.m_registerCount, run.m_position,
                                          table.runKey(), Table::kKept, kDecodedLabels, writable);
    if constexpr (Table::kKept) {
      // The function holds what the entry's items push from now on: they
      // outlive this run.
      for (int32_t item = 0; item < writable->groupCount; ++item) {
        const ScriptValue value = ScriptValue::fromWord(writable->items[item]);
        if (((writable->registerItems >> item) & 1) == 0 && value.carriesPointer()) {
          function->holdKeptDecodedValue(slot, item, value);
        }
      }
    }
    run.load();
    entry = writable;
    // Only a push's decoding interns, an allocation that may have failed:
    // the push then runs alone, and the abort flag is tested after it. A
    // push that did not decode interns its texts again itself, and says so
    // in its step.
    if (decodingAllocated) {
      if (entry->label == kDecodedLabels[static_cast<uint8_t>(DecodedCase::kPushList)]) goto casePushList;
      step = run.pushItems(*entry);
      if (step != Step::kDeclined) step = Step::kAllocated;
      next = entry->next;
      DECODED_FINISH();
    }
  }
  goto* entry->label;
caseFullCycle:
  return run.stop(Stop::kFullCycle, position);
casePushList:
  next = run.m_position + 1;
  step = run.push(&next);
  DECODED_FINISH();
casePushItems:
  step = run.pushItems(*entry);
  next = entry->next;
  DECODED_FINISH();
casePushRegister:
  if (!run.hasRoom(1)) return run.stop(Stop::kFullCycle, position);
  run.pushValue(run.m_registerWords[entry->items[0]]);
  DECODED_NEXT(entry->next);
casePushWord:
  if (!run.hasRoom(1)) return run.stop(Stop::kFullCycle, position);
  run.pushValue(ScriptValue::fromWord(entry->items[0]));
  DECODED_NEXT(entry->next);
casePop:
  run.retire(run.popValue());
  DECODED_NEXT(entry->next);
caseStore:
  run.writeRegister(entry->target, run.topValue());
  DECODED_NEXT(entry->next);
caseStoreAndPop: {
  const ScriptValue value = run.popValue();
  run.retire(value);
  run.writeRegister(entry->target, value);
  DECODED_NEXT(entry->next);
}
caseMove:
  DECODED_NEXT(entry->next);
caseBranch:
  step = run.branchIfTrue(*entry, &next);
  DECODED_FINISH();
caseNot:
  step = run.logicalNot();
  next = entry->next;
  DECODED_FINISH();
caseArithmetic:
  if (run.sumIntegersOnTop(entry->opcode)) DECODED_NEXT(entry->next);
  step = run.arithmetic(entry->opcode, entry->target);
  next = entry->next;
  DECODED_FINISH();
caseIncrement:
  step = run.increment(entry->opcode);
  next = entry->next;
  DECODED_FINISH();
caseCompare:
  step = run.compare(*entry, &next);
  DECODED_FINISH();
caseGetMember:
  step = run.getMember();
  next = entry->next;
  DECODED_FINISH();
caseGetVariable:
  step = run.getVariable();
  next = entry->next;
  DECODED_FINISH();

  // ---- Fused pushes ----
  // Each runs its instructions without the stack round trip when all of
  // them would finish inline and the counter has room for them, doing
  // what they would do to the stack's contents, the ring of recent pops
  // (but for a read's name, see FUSED_RETIRE_NAME) and the counter; else
  // the push runs alone and the entries of the instructions after it run
  // them.
// The group's first item: LOCAL when the first push is of a name that the
// variable read after it takes from the frame's local object, which runs
// alone when the name's slot does not serve.
// (LOCAL is the token true or false, which picks the macro.)
#define FUSED_FIRST_ITEM(LOCAL) FUSED_FIRST_ITEM_##LOCAL
#define FUSED_FIRST_ITEM_false const ScriptValue below = run.itemValue(*entry, 0)
#define FUSED_FIRST_ITEM_true \
  ScriptValue below;          \
  if (!run.readLocalSlot(*entry, &below)) goto casePushItems
// The read's pop of the name, before the pops of the instruction after it.
// The name is an atom of a kept table's entry, which its function or the
// frame's constant pool holds as long as the table serves (else the entry
// itself could not hold it from one call to the next): the ring of recent
// pops, which only keeps popped values alive, need not take it.
#define FUSED_RETIRE_NAME(LOCAL) FUSED_RETIRE_NAME_##LOCAL
#define FUSED_RETIRE_NAME_false (void)0
#define FUSED_RETIRE_NAME_true (void)0
// The sum of the group's two items into the register of the store-and-pop
// after it: PUSHES pushes (and reads), the sum and the store.
#define FUSED_SUM(PUSHES, ROOM, LOCAL)                                                                          \
  do {                                                                                                 \
    if (SHORT_OF_ROOM(ROOM) || !run.hasRoom(2)) goto casePushItems;                               \
    FUSED_FIRST_ITEM(LOCAL);                                                                           \
    const ScriptValue top = run.itemValue(*entry, 1);                                                  \
    if (!isInlineNumber(top) || !isInlineNumber(below)) goto casePushItems;                            \
    FUSED_RETIRE_NAME(LOCAL);                                                                          \
    step = Step::kDone;                                                                                \
    const ScriptValue sum = run.combine(entry->fusedOpcode, top, below, entry->target, Operands::kOffStack, &step); \
    run.retire(top);                                                                                   \
    run.retire(below);                                                                                 \
    /* The pushes and the sum; the store is counted below. */                                          \
    run.m_countdown -= (PUSHES) + 1;                                                                   \
    if (step == Step::kAllocated && run.m_run.m_context.scriptAborted()) {                             \
      /* As the sum alone would end: its value on the stack, before the store. */                      \
      run.pushValue(sum);                                                                              \
      run.m_position = entry->groupNext + 1;                                                           \
      return run.stop(Stop::kEndAction, position);                                                     \
    }                                                                                                  \
    run.retire(sum);                                                                                   \
    run.writeRegister(entry->target, sum);                                                             \
    DECODED_NEXT(entry->fusedEnd);                                                                     \
  } while (false)
// The compare of the group's two small integers and the branch folded
// into it, which leave the stack as it was: the room for the items is the
// pushes' own test, when they run alone.
#define FUSED_COMPARE(PUSHES, ROOM, LOCAL)                                                                      \
  do {                                                                                                 \
    if (SHORT_OF_ROOM(ROOM)) goto casePushItems;                                                       \
    FUSED_FIRST_ITEM(LOCAL);                                                                           \
    const ScriptValue top = run.itemValue(*entry, 1);                                                  \
    if (!isSmallInteger(top) || !isSmallInteger(below)) goto casePushItems;                            \
    FUSED_RETIRE_NAME(LOCAL);                                                                          \
    const bool result = compareIntegers(entry->fusedOpcode, top.smallIntegerValue(), below.smallIntegerValue()); \
    const bool taken = result != ((entry->flags & InlineDecodedInstruction::kInverted) != 0);          \
    run.m_countdown -= (PUSHES);                                                                       \
    DECODED_NEXT(taken ? entry->target : entry->fusedEnd);                                             \
  } while (false)
// The group's two numbers combined by its arithmetic and the result
// pushed; step says whether the result allocated. Items that are not both
// inline numbers run as plain pushes.
#define FUSED_COMBINE_AND_PUSH(LOCAL)                                                                  \
    FUSED_FIRST_ITEM(LOCAL);                                                                           \
    const ScriptValue top = run.itemValue(*entry, 1);                                                  \
    if (!isInlineNumber(top) || !isInlineNumber(below)) goto casePushItems;                            \
    FUSED_RETIRE_NAME(LOCAL);                                                                          \
    step = Step::kDone;                                                                                \
    const ScriptValue result = run.combine(entry->fusedOpcode, top, below, -1, Operands::kOffStack, &step); \
    run.retire(top);                                                                                   \
    run.retire(below);                                                                                 \
    run.pushValue(result)
// The group's two items combined and pushed.
#define FUSED_ARITHMETIC(PUSHES, ROOM, LOCAL)                                                                   \
  do {                                                                                                 \
    if constexpr (Table::kKept) {                                                                      \
      if ((entry->flags & InlineDecodedInstruction::kWordsPending) != 0) {                             \
        run.commit();                                                                                  \
        const bool fuses = wordsFuseNow(owner, run.m_code, run.m_end, run.m_registerCount,             \
                                        const_cast<InlineDecodedInstruction*>(entry));                 \
        run.load();                                                                                    \
        /* The entry decodes again in its place. */                                                    \
        if (fuses) goto decodeEntry;                                                                   \
      }                                                                                                \
    }                                                                                                  \
    if (SHORT_OF_ROOM(ROOM) || !run.hasRoom(2)) goto casePushItems;                               \
    FUSED_COMBINE_AND_PUSH(LOCAL);                                                                     \
    /* The pushes; the arithmetic is counted as its own finish would, the abort test after it. */      \
    run.m_countdown -= (PUSHES);                                                                       \
    next = entry->fusedEnd;                                                                            \
    DECODED_FINISH();                                                                                  \
  } while (false)
casePushAndSum:
  FUSED_SUM(1, 3, false);
casePairAndSum:
  FUSED_SUM(2, 4, false);
caseReadAndSum:
  if constexpr (Table::kKept) FUSED_SUM(3, 5, true);
  goto casePushItems;
casePushAndCompare:
  FUSED_COMPARE(1, 2, false);
casePairAndCompare:
  FUSED_COMPARE(2, 3, false);
caseReadAndCompare:
  if constexpr (Table::kKept) FUSED_COMPARE(3, 4, true);
  goto casePushItems;
casePushAndArithmetic:
  FUSED_ARITHMETIC(1, 2, false);
casePairAndArithmetic:
  FUSED_ARITHMETIC(2, 3, false);
caseReadAndArithmetic:
  if constexpr (Table::kKept) FUSED_ARITHMETIC(3, 4, true);
  goto casePushItems;
// The instruction, counted, then the given case at the position: the call
// case for the opcode that the entry holds, or the return's case.
#define COUNTED_CASE_NEXT(to, label)                                                                   \
  do {                                                                                                 \
    run.m_position = (to);                                                                             \
    if (--run.m_countdown == 0) return run.stop(Stop::kTimeCheck, position);                           \
    goto label;                                                                                        \
  } while (false)
#define CALL_CASE_NEXT(to) COUNTED_CASE_NEXT(to, caseCall)
#define RETURN_NEXT(to) COUNTED_CASE_NEXT(to, caseReturn)
// The small integer and the word of the push after a fused arithmetic,
// the group's instructions counted (the last push below), then the call
// case when a call follows, else the entry after the form.
#define FUSED_CALL_WORDS_NEXT(PUSHES)                                                                  \
  do {                                                                                                 \
    run.pushValue(ScriptValue::fromWord(static_cast<uintptr_t>(static_cast<intptr_t>(entry->target))));   \
    run.pushValue(ScriptValue::fromWord(entry->items[2]));                                             \
    run.m_countdown -= (PUSHES) + 1;                                                                   \
    if ((entry->flags & InlineDecodedInstruction::kCallFollows) != 0) CALL_CASE_NEXT(entry->fusedEnd); \
    DECODED_NEXT(entry->fusedEnd);                                                                     \
  } while (false)
// The group's two items combined and pushed, then the small integer and the
// word of the push after the arithmetic. A result that allocated ends the
// form as the arithmetic's own finish would: the push runs from its entry.
#define FUSED_ARITHMETIC_AND_WORDS(PUSHES, LOCAL)                                                       \
  do {                                                                                                 \
    if (SHORT_OF_ROOM((PUSHES) + 2) || !run.hasRoom(3)) goto casePushItems;                            \
    FUSED_COMBINE_AND_PUSH(LOCAL);                                                                     \
    if (step == Step::kAllocated) {                                                                    \
      run.m_countdown -= (PUSHES);                                                                     \
      next = entry->groupNext + 1;                                                                     \
      DECODED_FINISH();                                                                                \
    }                                                                                                  \
    FUSED_CALL_WORDS_NEXT(PUSHES);                                                                     \
  } while (false)
casePushArithmeticAndWords:
  if constexpr (Table::kKept) FUSED_ARITHMETIC_AND_WORDS(1, false);
  goto casePushItems;
casePairArithmeticAndWords:
  if constexpr (Table::kKept) FUSED_ARITHMETIC_AND_WORDS(2, false);
  goto casePushItems;
caseReadArithmeticAndWords:
  if constexpr (Table::kKept) FUSED_ARITHMETIC_AND_WORDS(3, true);
  goto casePushItems;
// The variable of a group whose first item is a register, or the name of
// a read (LOCAL), and whose second is a small integer constant: its value
// when it is a small integer, else the form goes to OTHER. With the guard
// off a value of another kind counts as 0. The read's pop of the name is
// the form's to retire once it runs.
#define FUSED_SMALL_VARIABLE(LOCAL, OTHER)                                                             \
  FUSED_VARIABLE_ITEM_##LOCAL;                                                                         \
  if (!isSmallInteger(below)) {                                                                        \
    if (state.disabledGuard != InterpreterState::DisabledGuard::kConstantOperandTags) goto OTHER;       \
    below = ScriptValue::smallInteger(0);                                                              \
  }
#define FUSED_VARIABLE_ITEM_false ScriptValue below = run.m_registerWords[entry->items[0]]
#define FUSED_VARIABLE_ITEM_true FUSED_FIRST_ITEM_true
// The variable and the constant summed or subtracted on their words (a
// small integer's is the value times 8: the sum is another's while it fits
// 32 bits), and pushed with the call's words. A sum outside the small
// integers goes to the general form, which makes its double.
#define FUSED_CONSTANT_AND_WORDS(PUSHES, LOCAL, GENERAL)                                               \
  do {                                                                                                 \
    if (SHORT_OF_ROOM((PUSHES) + 2) || !run.hasRoom(3)) goto casePushItems;                            \
    FUSED_SMALL_VARIABLE(LOCAL, GENERAL);                                                              \
    const intptr_t sum = static_cast<intptr_t>(below.word()) + static_cast<intptr_t>(entry->step);     \
    if (sum != static_cast<int32_t>(sum)) goto GENERAL;                                                \
    FUSED_RETIRE_NAME(LOCAL);                                                                          \
    run.pushValue(ScriptValue::fromWord(static_cast<uintptr_t>(sum)));                                 \
    FUSED_CALL_WORDS_NEXT(PUSHES);                                                                     \
  } while (false)
casePushConstantAndWords:
  if constexpr (Table::kKept) FUSED_CONSTANT_AND_WORDS(1, false, casePushArithmeticAndWords);
  goto casePushItems;
casePairConstantAndWords:
  if constexpr (Table::kKept) FUSED_CONSTANT_AND_WORDS(2, false, casePairArithmeticAndWords);
  goto casePushItems;
caseReadConstantAndWords:
  if constexpr (Table::kKept) FUSED_CONSTANT_AND_WORDS(3, true, caseReadArithmeticAndWords);
  goto casePushItems;
// The compare of the variable with the constant and the branch folded
// into it, on their words, which keep the order of the integers: taken
// when the variable is below the bound, or (AT_LEAST) when it is not. Not
// taken, with kReturnsWhenNotTaken, the push of the variable (and its
// read, LOCAL) after the branch run too, and the return's case: the value
// pushed is the one compared, which nothing between the two can change.
#define FUSED_COMPARE_CONSTANT(PUSHES, ROOM, LOCAL, AT_LEAST)                                          \
  do {                                                                                                 \
    if (SHORT_OF_ROOM(ROOM)) goto casePushItems;                                                       \
    FUSED_SMALL_VARIABLE(LOCAL, casePushItems);                                                        \
    FUSED_RETIRE_NAME(LOCAL);                                                                          \
    const bool less = static_cast<intptr_t>(below.word()) < static_cast<intptr_t>(entry->items[2]);   \
    const bool taken = (AT_LEAST) ? !less : less;                                                      \
    run.m_countdown -= (PUSHES);                                                                       \
    constexpr int32_t kReturnedPushes = (LOCAL) ? 2 : 1;                                               \
    if (!taken && (entry->flags & InlineDecodedInstruction::kReturnsWhenNotTaken) != 0 &&              \
        !SHORT_OF_ROOM(kReturnedPushes + 1) && run.hasRoom(1)) {                                       \
      FUSED_RETIRE_NAME(LOCAL);                                                                        \
      run.pushValue(below);                                                                            \
      /* The compare and the push; the read, or the push, is counted below. */                        \
      run.m_countdown -= kReturnedPushes;                                                              \
      RETURN_NEXT(entry->groupNext);                                                                   \
    }                                                                                                  \
    DECODED_NEXT(taken ? entry->target : entry->fusedEnd);                                             \
  } while (false)
casePushCompareConstant:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(1, 2, false, false);
  goto casePushItems;
casePairCompareConstant:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(2, 3, false, false);
  goto casePushItems;
caseReadCompareConstant:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(3, 4, true, false);
  goto casePushItems;
casePushCompareAtLeast:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(1, 2, false, true);
  goto casePushItems;
casePairCompareAtLeast:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(2, 3, false, true);
  goto casePushItems;
caseReadCompareAtLeast:
  if constexpr (Table::kKept) FUSED_COMPARE_CONSTANT(3, 4, true, true);
  goto casePushItems;
casePushAndStep: {
  // The step's value goes to the register: the stack stays as it was.
  if (SHORT_OF_ROOM(3)) goto casePushItems;
  const ScriptValue value = run.itemValue(*entry, 0);
  if (!isSmallInteger(value)) goto casePushItems;
  const int32_t result = value.smallIntegerValue() + (entry->fusedOpcode == ActionOpcode::kIncrement ? 1 : -1);
  if (!ScriptValue::fitsSmallInteger(result)) goto casePushItems;
  run.m_countdown -= 2;
  run.writeRegister(entry->target, ScriptValue::smallInteger(result));
  DECODED_NEXT(entry->fusedEnd);
}
caseCall:
  if constexpr (Table::kKept) {
    // The opcode runs here as the full cycle would run it: the stack, the
    // counter and the position go back to the run first.
    int32_t actionPosition = 0;
    (void)run.stop(Stop::kFullCycle, &actionPosition);
    int32_t after = 0;
    Stop stopped = Stop::kFullCycle;
    const ActionRun::CallStep called = owner.runCallStep(entry->opcode, actionPosition, &after, &stopped);
    if (called == ActionRun::CallStep::kStop) {
      *position = after;
      return stopped;
    }
    if (called == ActionRun::CallStep::kSamePart) {
      // A native call may have run this function's body in another
      // context (another pool, version or register count), which re-keys
      // the table and decodes its entries for that run, or dropped the
      // table: the part goes on here only in a table that serves it now.
      if (state.disabledGuard == InterpreterState::DisabledGuard::kNativeCallKeptTable) {
        run.reseat(after, run.m_base, run.m_end);
        DECODED_DISPATCH();
      }
      int32_t sameBase = 0;
      KeptDecodeTable* const same = readyKeptTableOutOfLine(owner, &sameBase);
      if (same == nullptr) {
        run.reseat(after, run.m_base, run.m_end);
        return run.stop(Stop::kFullCycle, position);
      }
      table = Table(*same);
      table.setDecodeLabel(&&decodeEntry);
      run.reseat(after, sameBase, sameBase + owner.m_end);
      DECODED_DISPATCH();
    }
    // Another part: its frame runs here when no per-instruction check of
    // the cycle applies and its function's kept table serves it. The part
    // starts at its record's first byte with no skip pending (prepareAction).
    assert(owner.m_position == 0 && owner.m_skipCount == 0);
    int32_t newBase = 0;
    KeptDecodeTable* kept = nullptr;
    if (called == ActionRun::CallStep::kKeptPart) {
      // The step asked the questions below already, the part's code
      // starting where the table's body does among them.
      kept = static_cast<const ScriptFunction*>(owner.m_frame->function.get())->keptDecodeTable();
      assert(owner.m_code == kept->body());
      assert(!owner.m_context.scriptAborted() && owner.m_frame->kind != FrameKind::kTimeline &&
             !ActionRun::needsPositionChecks(*owner.m_frame, state));
#ifndef NDEBUG
      if (state.disabledGuard == InterpreterState::DisabledGuard::kNone) {
        int32_t readyBase = 0;
        assert(readyKeptTable(owner, &readyBase) == kept && readyBase == newBase);
      }
#endif
    } else if (!owner.m_context.scriptAborted() && owner.m_frame->kind != FrameKind::kTimeline &&
               !ActionRun::needsPositionChecks(*owner.m_frame, state)) {
      kept = readyKeptTable(owner, &newBase);
    }
    if (kept == nullptr) return Stop::kNewPart;
    table = Table(*kept);
    table.setDecodeLabel(&&decodeEntry);
    run.reseat(0, newBase, newBase + owner.m_end);
    DECODED_DISPATCH();
  } else {
    return run.stop(Stop::kFullCycle, position);
  }
caseReturn:
  if constexpr (Table::kKept) {
    // The plain return, else the call case's steps for the opcode.
    int32_t actionPosition = 0;
    (void)run.stop(Stop::kFullCycle, &actionPosition);
    if (!owner.returnsPlainly()) goto caseCall;
    KeptDecodeTable* const kept = owner.returnPlainly(actionPosition);
    if (kept == nullptr) {
      *position = actionPosition + 1;
      return owner.m_leftInlineFrames ? Stop::kLeft : Stop::kNewPart;
    }
#ifndef NDEBUG
    int32_t checkedBase = 0;
    assert(readyKeptTable(owner, &checkedBase) == kept);
#endif
    table = Table(*kept);
    table.setDecodeLabel(&&decodeEntry);
    run.takeUpCaller(*kept);
    DECODED_DISPATCH();
  } else {
    return run.stop(Stop::kFullCycle, position);
  }
  // A name pushed and read from the local object's kept slot, counted as
  // the push; else the push runs alone, and the read's own entry after it.
#define PUSH_LOCAL_READ()                                                                              \
  ScriptValue value;                                                                                   \
  if (SHORT_OF_ROOM(2) || !run.hasRoom(1) || !run.readLocalSlot(*entry, &value)) goto casePushWord;   \
  /* The read pops the name, which the ring need not take (FUSED_RETIRE_NAME). */                      \
  run.pushValue(value);                                                                                \
  run.m_countdown -= 1
casePushVariable:
  if constexpr (Table::kKept) {
    PUSH_LOCAL_READ();
    DECODED_NEXT(entry->fusedEnd);
  }
  goto casePushItems;
casePushTwoWords:
  if constexpr (Table::kKept) {
    if (!run.hasRoom(2)) return run.stop(Stop::kFullCycle, position);
    run.pushValue(ScriptValue::fromWord(entry->items[0]));
    run.pushValue(ScriptValue::fromWord(entry->items[1]));
    DECODED_NEXT(entry->next);
  }
  goto casePushItems;
  // ---- Instructions that a return follows ----
casePushRegisterAndReturn:
  if constexpr (Table::kKept) {
    if (!run.hasRoom(1)) return run.stop(Stop::kFullCycle, position);
    run.pushValue(run.m_registerWords[entry->items[0]]);
    RETURN_NEXT(entry->next);
  }
  return run.stop(Stop::kFullCycle, position);
casePushWordAndReturn:
  if constexpr (Table::kKept) {
    if (!run.hasRoom(1)) return run.stop(Stop::kFullCycle, position);
    run.pushValue(ScriptValue::fromWord(entry->items[0]));
    RETURN_NEXT(entry->next);
  }
  return run.stop(Stop::kFullCycle, position);
casePushVariableAndReturn:
  if constexpr (Table::kKept) {
    PUSH_LOCAL_READ();
    RETURN_NEXT(entry->fusedEnd);
  }
  return run.stop(Stop::kFullCycle, position);
caseArithmeticAndReturn:
  if constexpr (Table::kKept) {
    if (run.sumIntegersOnTop(entry->fusedOpcode)) RETURN_NEXT(entry->next);
    step = run.arithmetic(entry->fusedOpcode, entry->target);
    next = entry->next;
    DECODED_FINISH();
  }
  return run.stop(Stop::kFullCycle, position);
caseAddAndReturn:
  if constexpr (Table::kKept) {
    if (run.sumIntegersOnTop(codeByte(ActionOpcode::kAdd2))) RETURN_NEXT(entry->next);
    step = run.arithmetic(entry->fusedOpcode, entry->target);
    next = entry->next;
    DECODED_FINISH();
  }
  return run.stop(Stop::kFullCycle, position);
casePushPair: {
  if (SHORT_OF_ROOM(2) || !run.hasRoom(entry->groupCount)) goto casePushItems;
  for (int32_t item = 0; item < entry->groupCount; ++item) run.pushValue(run.itemValue(*entry, item));
  run.m_countdown -= 1;
  DECODED_NEXT(entry->groupNext);
}
}

#undef RETURN_NEXT
#undef COUNTED_CASE_NEXT
#undef CALL_CASE_NEXT
#undef PUSH_LOCAL_READ
#undef FUSED_COMPARE_CONSTANT
#undef FUSED_CONSTANT_AND_WORDS
#undef FUSED_SMALL_VARIABLE
#undef FUSED_VARIABLE_ITEM_true
#undef FUSED_VARIABLE_ITEM_false
#undef FUSED_ARITHMETIC_AND_WORDS
#undef FUSED_CALL_WORDS_NEXT
#undef FUSED_ARITHMETIC
#undef FUSED_COMBINE_AND_PUSH
#undef FUSED_RETIRE_NAME_true
#undef FUSED_RETIRE_NAME_false
#undef FUSED_RETIRE_NAME
#undef FUSED_FIRST_ITEM_true
#undef FUSED_FIRST_ITEM_false
#undef FUSED_FIRST_ITEM
#undef FUSED_COMPARE
#undef FUSED_SUM
#undef SHORT_OF_ROOM
#undef DECODED_NEXT
#undef DIRECT_FINISH_OR_DECODE
#undef DECODED_FINISH
#undef DIRECT_FINISH
#undef INLINE_FINISH
#undef DECODED_DISPATCH
#undef DIRECT_DISPATCH

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

bool InlineRun::decode(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount, int32_t position,
                       uint64_t runKey, bool kept, const void* const* caseLabels, InlineDecodedInstruction* entry) {
  const uint8_t opcode = code[position];
  DecodedCase decoded = DecodedCase::kFullCycle;
  bool allocated = false;
  *entry = InlineDecodedInstruction();
  entry->opcode = opcode;
  entry->next = position + 1;
  // The operand of an opcode 0x80 or above: cut to the bytes that exist;
  // next lies after the declared length.
  const uint8_t* operand = code + position + 3;
  int32_t length = 0;
  const InlineCase inlineCase = kInlineCases.cases[opcode];
  const bool hasOperand = opcode >= kFirstOpcodeWithOperands;
  if (hasOperand && position + 3 <= end) {
    const int32_t declared = code[position + 1] | (code[position + 2] << 8);
    length = declared < end - (position + 3) ? declared : end - (position + 3);
    entry->next = position + 3 + declared;
  }
  const bool operandCut = hasOperand && position + 3 > end;
  switch (operandCut ? InlineCase::kNone : inlineCase) {
    case InlineCase::kNone: break;
    case InlineCase::kPush: {
      const bool decodedItems = decodePush(run, operand, length, registerCount, Texts::kInterned, entry);
      allocated = entry->flags != 0;
      entry->flags = 0;
      entry->groupCount = entry->count;
      entry->groupNext = entry->next;
      if (!decodedItems) {
        decoded = DecodedCase::kPushList;
        break;
      }
      if (decodeVariablePush(run, code, end, entry)) {
        decoded = decodeReadFusion(run, code, end, registerCount, kept, entry);
        if (decoded == DecodedCase::kReadCompareConstant) {
          decodeReturnAfterCompare(code, end, position, true, entry);
          decoded = compareDirection(decoded, *entry);
        }
        break;
      }
      decodeFollowingPush(run, code, end, registerCount, entry->next, entry);
      decoded = decodeFusion(run, code, end, registerCount, kept, entry);
      if (decoded == DecodedCase::kPushCompareConstant || decoded == DecodedCase::kPairCompareConstant) {
        decodeReturnAfterCompare(code, end, position, false, entry);
        decoded = compareDirection(decoded, *entry);
      }
      if (decoded == DecodedCase::kPushItems && entry->groupCount > entry->count) {
        decoded = DecodedCase::kPushPair;
      } else if (decoded == DecodedCase::kPushItems && entry->count == 1) {
        decoded = (entry->registerItems & 1) != 0 ? DecodedCase::kPushRegister : DecodedCase::kPushWord;
      } else if (decoded == DecodedCase::kPushItems && entry->count == 2 && entry->registerItems == 0) {
        decoded = DecodedCase::kPushTwoWords;
      }
      break;
    }
    case InlineCase::kPop: decoded = DecodedCase::kPop; break;
    case InlineCase::kStoreRegister:
      // A store followed by a pop moves the value and skips the pop.
      decoded = DecodedCase::kMove;
      if (length >= 1 && operand[0] < registerCount) {
        entry->target = operand[0];
        decoded = DecodedCase::kStore;
        if (entry->next < end && code[entry->next] == ActionOpcode::kPop) {
          decoded = DecodedCase::kStoreAndPop;
          entry->next += 1;
        }
      }
      break;
    case InlineCase::kBranchIfTrue:
      decoded = length < 2 ? DecodedCase::kMove : DecodedCase::kBranch;
      if (length >= 2) entry->target = entry->next + readSigned16(operand);
      break;
    case InlineCase::kJump:
      // A target before the action's start ends it in the full cycle.
      decoded = DecodedCase::kMove;
      if (length >= 2) entry->next += readSigned16(operand);
      break;
    case InlineCase::kNot: decoded = DecodedCase::kNot; break;
    case InlineCase::kArithmetic:
      decoded = DecodedCase::kArithmetic;
      entry->target = storeAndPopRegisterAt(code, end, registerCount, position + 1);
      break;
    case InlineCase::kIncrement: decoded = DecodedCase::kIncrement; break;
    case InlineCase::kCompare:
      decoded = DecodedCase::kCompare;
      decodeCompare(code, end, entry);
      break;
    case InlineCase::kGetMember: decoded = DecodedCase::kGetMember; break;
    case InlineCase::kGetVariable: decoded = DecodedCase::kGetVariable; break;
  }
  if (decoded == DecodedCase::kFullCycle) {
    if (isCallOpcode(opcode)) decoded = DecodedCase::kCall;
    if (opcode == ActionOpcode::kReturn) decoded = DecodedCase::kReturn;
  }
  if (kept) decoded = decodeReturnFusion(code, end, decoded, entry);
  entry->label = caseLabels[static_cast<uint8_t>(decoded)];
  entry->key = runKey | static_cast<uint32_t>(position);
  if (kept && (decoded == DecodedCase::kPushConstantAndWords || decoded == DecodedCase::kPairConstantAndWords ||
               decoded == DecodedCase::kReadConstantAndWords)) {
    // A kept entry, found by its slot: the field takes the step instead.
    const auto constant = static_cast<int64_t>(static_cast<intptr_t>(entry->items[1]));
    entry->step = entry->fusedOpcode == ActionOpcode::kSubtract ? -constant : constant;
  }
  return allocated;
}

InlineRun::DecodedCase InlineRun::decodeReturnFusion(const uint8_t* code, int32_t end, DecodedCase decoded,
                                                     InlineDecodedInstruction* entry) {
  DecodedCase fused = decoded;
  int32_t at = entry->next;
  switch (decoded) {
    case DecodedCase::kPushRegister: fused = DecodedCase::kPushRegisterAndReturn; break;
    case DecodedCase::kPushWord: fused = DecodedCase::kPushWordAndReturn; break;
    case DecodedCase::kPushVariable:
      fused = DecodedCase::kPushVariableAndReturn;
      at = entry->fusedEnd;
      break;
    case DecodedCase::kArithmetic: fused = DecodedCase::kArithmeticAndReturn; break;
    default: return decoded;
  }
  if (at < 0 || at >= end || code[at] != ActionOpcode::kReturn) return decoded;
  // The call case runs the opcode of its entry.
  if (decoded == DecodedCase::kArithmetic) {
    entry->fusedOpcode = entry->opcode;
    if (entry->opcode == ActionOpcode::kAdd || entry->opcode == ActionOpcode::kAdd2) fused = DecodedCase::kAddAndReturn;
  }
  entry->opcode = codeByte(ActionOpcode::kReturn);
  return fused;
}

// Registers, small integers, pool entries, texts and the constants decode;
// the floating-point forms and large integers, which allocate at every
// push, and lists of more than kMaxItems items do not (false). A payload
// cut off by the operand's end ends the list there, as in the handlers'
// item decoder. entry->flags is set when a text was interned.
bool InlineRun::decodePush(ActionRun& run, const uint8_t* bytes, int32_t length, int32_t registerCount, Texts texts,
                           InlineDecodedInstruction* entry) {
  int32_t at = 0;
  int32_t count = 0;
  auto add = [&](bool isRegister, uintptr_t item) {
    if (count == InlineDecodedInstruction::kMaxItems) return false;
    entry->items[count] = item;
    if (isRegister) entry->registerItems |= static_cast<uint8_t>(1u << count);
    ++count;
    return true;
  };
  while (at < length) {
    const uint8_t type = bytes[at];
    bool added = false;
    if (type == PushItemType::kRegister) {
      if (at + 2 > length) break;
      // A register beyond the file in use reads as undefined.
      const uint8_t number = bytes[at + 1];
      added = number < registerCount ? add(true, number) : add(false, ScriptValue::undefined().word());
      at += 2;
    } else if (type == PushItemType::kInteger) {
      if (at + 5 > length) break;
      const int32_t integer = readSigned32(bytes + at + 1);
      if (!ScriptValue::fitsSmallInteger(integer)) return false;
      added = add(false, ScriptValue::smallInteger(integer).word());
      at += 5;
    } else if (type == PushItemType::kConstant8 || type == PushItemType::kConstant16) {
      const int32_t itemEnd = at + (type == PushItemType::kConstant8 ? 2 : 3);
      if (itemEnd > length) break;
      const int32_t index = type == PushItemType::kConstant8 ? bytes[at + 1] : bytes[at + 1] | (bytes[at + 2] << 8);
      at = itemEnd;
      // Without a pool nothing is pushed; an index beyond it gives undefined.
      const ConstantPool* pool = run.m_frame->constantPool.get();
      if (pool == nullptr) continue;
      ScriptValue value;
      (void)pool->entry(index, &value);
      added = add(false, value.word());
    } else if (type == PushItemType::kNull || type == PushItemType::kUndefined) {
      added = add(false, (type == PushItemType::kNull ? ScriptValue::null() : ScriptValue::undefined()).word());
      at += 1;
    } else if (type == PushItemType::kBoolean) {
      if (at + 2 > length) break;
      added = add(false, ScriptValue::boolean(bytes[at + 1] != 0).word());
      at += 2;
    } else if (type == PushItemType::kString) {
      // A text pushes its atom; a text without its terminator inside the
      // operand ends the list.
      int32_t terminator = at + 1;
      while (terminator < length && bytes[terminator] != 0) ++terminator;
      if (terminator >= length) break;
      if (count == InlineDecodedInstruction::kMaxItems || texts == Texts::kRefused) return false;
      bool allocated = false;
      const auto* function = static_cast<const ScriptFunction*>(run.m_frame->function.get());
      const ScriptValue atom =
          texts == Texts::kKept
              ? (function != nullptr ? function->pushedTextAtom(bytes + at + 1, run.m_version, run.m_context.runningVersion())
                                     : ScriptValue::undefined())
              : run.pushedTextAtom(bytes + at + 1, terminator - at, &allocated);
      if (atom.isUndefined()) {
        entry->flags = InlineDecodedInstruction::kWordsPending;
        return false;
      }
      if (allocated) entry->flags = 1;
      // A failed interning gives the empty atom for a text that is not
      // empty: the push then runs undecoded, which tries again each time.
      if (atom == run.m_context.atoms().emptyAtom() && bytes[at + 1] != 0) return false;
      added = add(false, atom.word());
      at = terminator + 1;
    } else {
      return false;
    }
    if (!added) return false;
  }
  entry->count = static_cast<uint8_t>(count);
  return true;
}

// The compare's result folds into a following not (a double not keeps it)
// and a following branch-if-true whose whole operand is there; otherwise
// it is pushed and the nots run as instructions.
void InlineRun::decodeCompare(const uint8_t* code, int32_t end, InlineDecodedInstruction* entry) {
  int32_t position = entry->next;
  bool inverted = false;
  if (position < end && code[position] == ActionOpcode::kNot) {
    position += 1;
    if (position < end && code[position] == ActionOpcode::kNot) {
      position += 1;
    } else {
      inverted = true;
    }
  }
  if (position + 5 <= end && code[position] == ActionOpcode::kBranchIfTrue) {
    const int32_t offset = readSigned16(code + position + 3);
    position += 5;
    entry->flags = static_cast<uint8_t>(InlineDecodedInstruction::kFoldedBranch |
                                        (inverted ? InlineDecodedInstruction::kInverted : 0));
    entry->next = position;
    entry->target = position + offset;
  }
}

bool InlineRun::decodeVariablePush(ActionRun& run, const uint8_t* code, int32_t end, InlineDecodedInstruction* entry) {
  const int32_t at = entry->next;
  if (entry->count != 1 || entry->registerItems != 0 || at < 0 || at >= end ||
      code[at] != ActionOpcode::kGetVariable) {
    return false;
  }
  const int32_t slot = run.plainLocalSlotPosition(ScriptValue::fromWord(entry->items[0]));
  if (slot < 0 || slot > UINT8_MAX) return false;
  entry->localSlot = static_cast<uint8_t>(slot);
  entry->fusedEnd = at + 1;
  return true;
}

InlineRun::DecodedCase InlineRun::decodeReadFusion(ActionRun& run, const uint8_t* code, int32_t end,
                                                   int32_t registerCount, bool kept, InlineDecodedInstruction* entry) {
  const int32_t readEnd = entry->fusedEnd;
  decodeFollowingPush(run, code, end, registerCount, readEnd, entry);
  if (entry->groupCount == 2) {
    switch (decodeFusion(run, code, end, registerCount, kept, entry)) {
      case DecodedCase::kPairAndSum: return DecodedCase::kReadAndSum;
      case DecodedCase::kPairAndCompare:
        return kept && decodeCompareBound(entry) ? DecodedCase::kReadCompareConstant : DecodedCase::kReadAndCompare;
      case DecodedCase::kPairAndArithmetic: return DecodedCase::kReadAndArithmetic;
      case DecodedCase::kPairArithmeticAndWords:
        return constantStep(*entry) ? DecodedCase::kReadConstantAndWords : DecodedCase::kReadArithmeticAndWords;
      default: break;
    }
  }
  // The read alone: the group's fields as a push of one item has them.
  for (int32_t item = 1; item < InlineDecodedInstruction::kMaxItems; ++item) entry->items[item] = 0;
  entry->registerItems = 0;
  entry->groupCount = entry->count;
  entry->groupNext = entry->next;
  entry->flags = 0;
  entry->fusedOpcode = 0;
  entry->target = 0;
  entry->fusedEnd = readEnd;
  return DecodedCase::kPushVariable;
}

void InlineRun::decodeFollowingPush(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount,
                                    int32_t at, InlineDecodedInstruction* entry) {
  // A push with texts joins no group: interning its texts here would come
  // before the first push, and could fail there.
  if (at < 0 || at + 3 > end || code[at] != ActionOpcode::kPush || entry->count == 0) return;
  const int32_t declared = code[at + 1] | (code[at + 2] << 8);
  const int32_t length = declared < end - (at + 3) ? declared : end - (at + 3);
  InlineDecodedInstruction second;
  if (!decodePush(run, code + at + 3, length, registerCount, Texts::kRefused, &second)) return;
  if (second.count == 0 || entry->count + second.count > InlineDecodedInstruction::kMaxItems) return;
  for (int32_t item = 0; item < second.count; ++item) {
    entry->items[entry->count + item] = second.items[item];
    if (((second.registerItems >> item) & 1) != 0) entry->registerItems |= static_cast<uint8_t>(1u << (entry->count + item));
  }
  entry->groupCount = static_cast<uint8_t>(entry->count + second.count);
  entry->groupNext = at + 3 + declared;
}

InlineRun::DecodedCase InlineRun::decodeFusion(ActionRun& run, const uint8_t* code, int32_t end,
                                               int32_t registerCount, bool kept, InlineDecodedInstruction* entry) {
  const int32_t at = entry->groupNext;
  if (at < 0 || at >= end) return DecodedCase::kPushItems;
  const uint8_t opcode = code[at];
  const InlineCase following = kInlineCases.cases[opcode];
  const bool pair = entry->groupCount > entry->count;
  entry->fusedOpcode = opcode;
  if (following == InlineCase::kCompare && entry->groupCount == 2) {
    // The compare's own decoding says whether it folds into a branch.
    InlineDecodedInstruction compare;
    compare.next = at + 1;
    decodeCompare(code, end, &compare);
    if ((compare.flags & InlineDecodedInstruction::kFoldedBranch) == 0) return DecodedCase::kPushItems;
    entry->flags = compare.flags;
    entry->target = compare.target;
    entry->fusedEnd = compare.next;
    if (kept && (entry->registerItems & 1) != 0 && decodeCompareBound(entry)) {
      return pair ? DecodedCase::kPairCompareConstant : DecodedCase::kPushCompareConstant;
    }
    return pair ? DecodedCase::kPairAndCompare : DecodedCase::kPushAndCompare;
  }
  const bool sum = following == InlineCase::kArithmetic && entry->groupCount == 2;
  const bool step = following == InlineCase::kIncrement && entry->groupCount == 1;
  if (!sum && !step) return DecodedCase::kPushItems;
  // The store's reading: a store-and-pop into a register of the file.
  const int32_t store = storeAndPopRegisterAt(code, end, registerCount, at + 1);
  if (store < 0) {
    if (!sum) return DecodedCase::kPushItems;
    entry->fusedEnd = at + 1;
    if (kept && decodeFollowingWords(run, code, end, registerCount, at + 1, entry)) {
      if ((entry->registerItems & 1) != 0 && constantStep(*entry)) {
        return pair ? DecodedCase::kPairConstantAndWords : DecodedCase::kPushConstantAndWords;
      }
      return pair ? DecodedCase::kPairArithmeticAndWords : DecodedCase::kPushArithmeticAndWords;
    }
    return pair ? DecodedCase::kPairAndArithmetic : DecodedCase::kPushAndArithmetic;
  }
  entry->target = store;
  entry->fusedEnd = at + 1 + 3 + (code[at + 2] | (code[at + 3] << 8)) + 1;
  if (step) return DecodedCase::kPushAndStep;
  return pair ? DecodedCase::kPairAndSum : DecodedCase::kPushAndSum;
}

bool InlineRun::constantStep(const InlineDecodedInstruction& entry) {
  return ((entry.registerItems >> 1) & 1) == 0 && isSmallInteger(ScriptValue::fromWord(entry.items[1])) &&
         entry.fusedOpcode != ActionOpcode::kMultiply;
}

bool InlineRun::decodeCompareBound(InlineDecodedInstruction* entry) {
  if (((entry->registerItems >> 1) & 1) != 0 || !isSmallInteger(ScriptValue::fromWord(entry->items[1]))) return false;
  const ActionOpcode opcode = static_cast<ActionOpcode>(entry->fusedOpcode);
  if (opcode == ActionOpcode::kLess2 || opcode == ActionOpcode::kNumericLess) {
    entry->items[2] = entry->items[1];
    return true;
  }
  if (opcode != ActionOpcode::kGreater) return false;
  // value > constant is !(value < constant + 1); the bound is the next
  // integer's word, which a word of 64 bits holds past the small ones.
  entry->items[2] = entry->items[1] + (uintptr_t{1} << ScriptValue::kTagBits);
  entry->flags = static_cast<uint8_t>(entry->flags ^ InlineDecodedInstruction::kInverted);
  return true;
}

InlineRun::DecodedCase InlineRun::compareDirection(DecodedCase decoded, const InlineDecodedInstruction& entry) {
  if ((entry.flags & InlineDecodedInstruction::kInverted) == 0) return decoded;
  switch (decoded) {
    case DecodedCase::kPushCompareConstant: return DecodedCase::kPushCompareAtLeast;
    case DecodedCase::kPairCompareConstant: return DecodedCase::kPairCompareAtLeast;
    case DecodedCase::kReadCompareConstant: return DecodedCase::kReadCompareAtLeast;
    default: return decoded;
  }
}

void InlineRun::decodeReturnAfterCompare(const uint8_t* code, int32_t end, int32_t position, bool read,
                                         InlineDecodedInstruction* entry) {
  // The variable's item in the compare's first push: a register's two
  // bytes, or the whole push of a name. The same bytes push the same value.
  const int32_t itemBytes = read ? entry->next - (position + 3) : 2;
  const int32_t at = entry->fusedEnd;
  const int32_t pushEnd = at + 3 + itemBytes;
  const int32_t returnAt = read ? pushEnd + 1 : pushEnd;
  if (returnAt >= end || code[at] != ActionOpcode::kPush || (code[at + 1] | (code[at + 2] << 8)) != itemBytes ||
      std::memcmp(code + at + 3, code + position + 3, static_cast<size_t>(itemBytes)) != 0 ||
      (read && code[pushEnd] != ActionOpcode::kGetVariable) || code[returnAt] != ActionOpcode::kReturn) {
    return;
  }
  entry->flags |= InlineDecodedInstruction::kReturnsWhenNotTaken;
  entry->groupNext = returnAt;
  // The call case runs the opcode of its entry.
  entry->opcode = codeByte(ActionOpcode::kReturn);
}

bool InlineRun::decodeFollowingWords(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount,
                                     int32_t at, InlineDecodedInstruction* entry) {
  if (at < 0 || at + 3 > end || code[at] != ActionOpcode::kPush || entry->groupCount != 2) return false;
  const int32_t declared = code[at + 1] | (code[at + 2] << 8);
  const int32_t length = declared < end - (at + 3) ? declared : end - (at + 3);
  InlineDecodedInstruction second;
  if (!decodePush(run, code + at + 3, length, registerCount, Texts::kKept, &second)) {
    // The push's own entry keeps its texts' atoms when it decodes.
    if (second.flags == InlineDecodedInstruction::kWordsPending) entry->flags |= InlineDecodedInstruction::kWordsPending;
    return false;
  }
  if (second.count != 2 || second.registerItems != 0) return false;
  const ScriptValue count = ScriptValue::fromWord(second.items[0]);
  if (!isSmallInteger(count)) return false;
  // The count's word, which a small integer's fits in 32 bits.
  entry->target = static_cast<int32_t>(static_cast<intptr_t>(count.word()));
  entry->items[2] = second.items[1];
  entry->groupCount = 3;
  entry->fusedEnd = at + 3 + declared;
  // The call the words are pushed for runs from this entry too.
  const int32_t call = entry->fusedEnd;
  if (call < end && (isCallOpcode(code[call]) ||
                     run.m_state.disabledGuard == InterpreterState::DisabledGuard::kFusedCallFollows)) {
    entry->flags |= InlineDecodedInstruction::kCallFollows;
    entry->opcode = code[call];
  }
  return true;
}

bool InlineRun::wordsFuseNow(ActionRun& run, const uint8_t* code, int32_t end, int32_t registerCount,
                             InlineDecodedInstruction* entry) {
  InlineDecodedInstruction probe = *entry;
  probe.flags = 0;
  if (decodeFollowingWords(run, code, end, registerCount, entry->groupNext + 1, &probe)) return true;
  if (++entry->retries >= InlineDecodedInstruction::kMaxRetries) {
    entry->flags = static_cast<uint8_t>(entry->flags & ~InlineDecodedInstruction::kWordsPending);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Push items, registers and branches
// ---------------------------------------------------------------------------

inline InlineRun::Step InlineRun::push(int32_t* next) {
  Step done = Step::kDone;
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (!readOperand(&bytes, &length, next)) return Step::kDeclined;
  // A push of one register, the most common list, needs room for one value
  // and none of the list loop's bookkeeping.
  if (length == 2 && bytes[0] == PushItemType::kRegister && hasRoom(1)) {
    pushValue(readRegister(bytes[1]));
    return Step::kDone;
  }
  // So is a push of two registers, the operands of most sums and compares.
  if (length == 4 && bytes[0] == PushItemType::kRegister && bytes[2] == PushItemType::kRegister && hasRoom(2)) {
    pushValue(readRegister(bytes[1]));
    pushValue(readRegister(bytes[3]));
    return Step::kDone;
  }
  // Every item takes a byte at least, so room for length values covers the
  // list; a stack that must grow first is the full cycle's.
  if (!hasRoom(length)) return Step::kDeclined;
  // Registers, small integers, pool entries, texts and the constants are
  // decoded here; the floating-point forms and large integers, which
  // allocate, go through the handlers' item decoder. A payload cut off
  // by the operand's end ends the list there, as in the decoder.
  int32_t at = 0;
  while (at < length) {
    const uint8_t type = bytes[at];
    if (type == PushItemType::kRegister) {
      if (at + 2 > length) break;
      pushValue(readRegister(bytes[at + 1]));
      at += 2;
      continue;
    }
    if (type == PushItemType::kInteger) {
      if (at + 5 > length) break;
      if (const int32_t integer = readSigned32(bytes + at + 1); ScriptValue::fitsSmallInteger(integer)) {
        pushValue(ScriptValue::smallInteger(integer));
        at += 5;
        continue;
      }
    } else if (type == PushItemType::kConstant8 || type == PushItemType::kConstant16) {
      const int32_t end = at + (type == PushItemType::kConstant8 ? 2 : 3);
      if (end > length) break;
      pushPoolEntry(type == PushItemType::kConstant8 ? bytes[at + 1] : bytes[at + 1] | (bytes[at + 2] << 8));
      at = end;
      continue;
    } else if (type == PushItemType::kNull || type == PushItemType::kUndefined) {
      pushValue(type == PushItemType::kNull ? ScriptValue::null() : ScriptValue::undefined());
      at += 1;
      continue;
    } else if (type == PushItemType::kBoolean) {
      if (at + 2 > length) break;
      pushValue(ScriptValue::boolean(bytes[at + 1] != 0));
      at += 2;
      continue;
    } else if (type == PushItemType::kString) {
      // A text pushes its atom, as in the decoder; a text without its
      // terminator inside the operand ends the list.
      int32_t terminator = at + 1;
      while (terminator < length && bytes[terminator] != 0) ++terminator;
      if (terminator >= length) break;
      ActionRun::InlineReads& reads = m_run.m_inlineReads;
      if (reads.text != bytes + at + 1) {
        // The running function's kept atom, else the full lookup.
        const auto* function = static_cast<const ScriptFunction*>(m_run.m_frame->function.get());
        reads.textAtom = function != nullptr ? function->pushedTextAtom(bytes + at + 1, m_run.m_version,
                                                                        m_run.m_context.runningVersion())
                                             : ScriptValue::undefined();
        if (reads.textAtom.isUndefined()) {
          bool allocated = false;
          commit();
          reads.textAtom = m_run.pushedTextAtom(bytes + at + 1, terminator - at, &allocated);
          load();
          if (allocated) done = Step::kAllocated;
        }
        reads.text = bytes + at + 1;
      }
      pushValue(reads.textAtom);
      at = terminator + 1;
      continue;
    }
    // The decoder pushes one value at most, so the room still covers the
    // rest of the list.
    commit();
    at = m_run.pushItem(bytes, at, length);
    load();
    done = Step::kAllocated;
    if (at < 0) break;
  }
  return done;
}

inline void InlineRun::pushPoolEntry(int32_t index) {
  // Without a pool nothing is pushed; an index beyond it gives undefined.
  if (const ConstantPool* pool = m_run.m_frame->constantPool.get()) {
    ScriptValue entry;
    (void)pool->entry(index, &entry);
    pushValue(entry);
  }
}

inline InlineRun::Step InlineRun::pushItems(const InlineDecodedInstruction& entry) {
  if (!hasRoom(entry.count)) return Step::kDeclined;
  for (int32_t item = 0; item < entry.count; ++item) {
    pushValue((entry.registerItems >> item) & 1 ? m_registerWords[entry.items[item]]
                                                : ScriptValue::fromWord(entry.items[item]));
  }
  return Step::kDone;
}

inline InlineRun::Step InlineRun::branchIfTrue(const InlineDecodedInstruction& entry, int32_t* next) {
  // Strings, objects and doubles convert in the full cycle; an empty stack
  // pops undefined, which is false.
  const ScriptValue condition = topValue();
  if (!isPlainWord(condition)) return Step::kDeclined;
  (void)popValue();
  *next = truthOfPlainWord(condition) ? entry.target : entry.next;
  return Step::kDone;
}

// The undecoded forms, which read the operand from the code at each run.

inline InlineRun::Step InlineRun::directStoreRegister(int32_t* next) {
  const uint8_t* operand = nullptr;
  int32_t length = 0;
  if (!readOperand(&operand, &length, next)) return Step::kDeclined;
  if (length < 1 || operand[0] >= m_registerCount) return Step::kDone;
  // A store followed by a pop moves the value and skips the pop.
  if (*next < m_end && m_code[*next] == ActionOpcode::kPop) {
    const ScriptValue value = popValue();
    retire(value);
    writeRegister(operand[0], value);
    *next += 1;
    return Step::kDone;
  }
  writeRegister(operand[0], topValue());
  return Step::kDone;
}

inline InlineRun::Step InlineRun::directBranchIfTrue(int32_t* next) {
  const uint8_t* operand = nullptr;
  int32_t length = 0;
  if (!readOperand(&operand, &length, next)) return Step::kDeclined;
  if (length < 2) return Step::kDone;
  // Strings, objects and doubles convert in the full cycle; an empty stack
  // pops undefined, which is false.
  const ScriptValue condition = topValue();
  if (!isPlainWord(condition)) return Step::kDeclined;
  (void)popValue();
  if (truthOfPlainWord(condition)) *next += readSigned16(operand);
  return Step::kDone;
}

inline InlineRun::Step InlineRun::directJump(int32_t* next) {
  const uint8_t* operand = nullptr;
  int32_t length = 0;
  if (!readOperand(&operand, &length, next)) return Step::kDeclined;
  // A target before the action's start ends it in the full cycle.
  if (length >= 2) *next += readSigned16(operand);
  return Step::kDone;
}


inline InlineRun::Step InlineRun::logicalNot() {
  // An empty stack (whose array may not exist yet) is the full cycle's.
  if (m_top == 0) return Step::kDeclined;
  const ScriptValue value = m_items[m_top - 1];
  if (!isPlainWord(value)) return Step::kDeclined;
  m_items[m_top - 1] = ScriptValue::boolean(!truthOfPlainWord(value));
  return Step::kDone;
}

// ---------------------------------------------------------------------------
// Numbers and comparisons
// ---------------------------------------------------------------------------

inline InlineRun::Step InlineRun::arithmetic(uint8_t opcode, int32_t storeRegister) {
  if (m_top < 2) return Step::kDeclined;
  const ScriptValue a = m_items[m_top - 1];
  const ScriptValue b = m_items[m_top - 2];
  if (!isInlineNumber(a) || !isInlineNumber(b)) return Step::kDeclined;
  Step done = Step::kDone;
  const ScriptValue result = combine(opcode, a, b, storeRegister, Operands::kOnStack, &done);
  retire(popValue());
  retire(popValue());
  pushValue(result);
  return done;
}

inline bool InlineRun::sumIntegersOnTop(uint8_t opcode) {
  // Such as the sum of two calls' results: exact in 64 bits, and no pop
  // needs retiring.
  if (m_top < 2 || opcode == ActionOpcode::kMultiply) return false;
  ScriptValue* const top = m_items + m_top;
  ScriptValue a = top[-1];
  ScriptValue b = top[-2];
  if (((a.word() | b.word()) & ScriptValue::kTagMask) != 0 &&
      m_run.m_state.disabledGuard == InterpreterState::DisabledGuard::kStackIntegerSumTags) {
    // The tag test left out: an operand of another kind counts as 0.
    if (!isSmallInteger(a)) a = ScriptValue::smallInteger(0);
    if (!isSmallInteger(b)) b = ScriptValue::smallInteger(0);
  }
  if (((a.word() | b.word()) & ScriptValue::kTagMask) != 0) return false;
  // On the words, each the value times 8: their sum or difference is the
  // result's word, exact in 64 bits, and a small integer's while it fits
  // 32 bits.
  const intptr_t first = static_cast<intptr_t>(a.word());
  const intptr_t second = static_cast<intptr_t>(b.word());
  const intptr_t exact = opcode == ActionOpcode::kSubtract ? second - first : second + first;
  if (exact != static_cast<int32_t>(exact)) return false;
  m_top -= 1;
  top[-1] = ScriptValue::undefined();
  top[-2] = ScriptValue::fromWord(static_cast<uintptr_t>(exact));
  return true;
}

inline ScriptValue InlineRun::combine(uint8_t opcode, ScriptValue a, ScriptValue b, int32_t storeRegister,
                                      Operands operands, Step* done) {
  if (isSmallInteger(a) && isSmallInteger(b)) {
    // Sums and differences of 29-bit integers are exact in 32 bits, and a
    // product in 64; a result outside the small range becomes a double
    // with the same value.
    const int64_t first = a.smallIntegerValue();
    const int64_t second = b.smallIntegerValue();
    const int64_t exact = opcode == ActionOpcode::kSubtract   ? second - first
                          : opcode == ActionOpcode::kMultiply ? second * first
                                                              : second + first;
    if (exact >= ScriptValue::kSmallIntegerMin && exact <= ScriptValue::kSmallIntegerMax) {
      return ScriptValue::smallInteger(static_cast<int32_t>(exact));
    }
    return numberResult(static_cast<double>(exact), a, b, storeRegister, operands, done);
  }
  const double first = a.numberValue();
  const double second = b.numberValue();
  const double exact = opcode == ActionOpcode::kSubtract   ? second - first
                       : opcode == ActionOpcode::kMultiply ? second * first
                                                           : second + first;
  return numberResult(exact, a, b, storeRegister, operands, done);
}

int32_t InlineRun::storeAndPopRegisterAt(const uint8_t* code, int32_t end, int32_t registerCount, int32_t position) {
  // The same reading as the store's decoding: a store whose operand is cut
  // off or names no register stores nothing.
  const int32_t start = position + 3;
  if (start >= end || code[position] != ActionOpcode::kStoreRegister) return -1;
  const int32_t declared = code[position + 1] | (code[position + 2] << 8);
  const int32_t following = start + declared;
  if (declared < 1 || code[start] >= registerCount) return -1;
  if (following >= end || code[following] != ActionOpcode::kPop) return -1;
  return code[start];
}

// The scan is for loops over a few registers and values: past
// kMaxScannedWords the sum takes a new cell. Counting every copy, with no
// early way out, keeps the scan free of branches: the operand is one copy
// on the stack and the register another, so two in all leave no other.
bool InlineRun::heldOnlyBy(uintptr_t word, int32_t registerNumber, const ScriptValue* items, int32_t top,
                           int32_t copiesOffStack, const ScriptValue* registers, int32_t registerCount) {
  constexpr int32_t kMaxScannedWords = 64;
  if (top + registerCount > kMaxScannedWords || registers[registerNumber].word() != word) return false;
  int32_t copies = copiesOffStack;
  for (int32_t index = 0; index < top; ++index) copies += items[index].word() == word ? 1 : 0;
  for (int32_t index = 0; index < registerCount; ++index) copies += registers[index].word() == word ? 1 : 0;
  return copies == 2;
}

inline ScriptValue InlineRun::numberResult(double number, ScriptValue a, ScriptValue b, int32_t storeRegister,
                                           Operands operands, Step* done) {
  // A number with a small-integer word takes no cell (numberValue's test).
  const int32_t cut = shiftLeft32(roundToInt(number), ScriptValue::kTagBits) >> ScriptValue::kTagBits;
  if (static_cast<double>(cut) == number) return ScriptValue::smallInteger(cut);
  // The store must run in this loop too: not when the time check, which
  // may end the action, comes first.
  if (m_madeCell != 0 && (a.word() == m_madeCell || b.word() == m_madeCell) && m_countdown > 1) {
    const int32_t target = storeRegister == kStoreRegisterUnread
                               ? storeAndPopRegisterAt(m_code, m_end, m_registerCount, m_position + 1)
                               : storeRegister;
    const bool guarded = m_run.m_state.disabledGuard != InterpreterState::DisabledGuard::kMadeCellHolders;
    // Operands off the stack are copies that the stack would hold.
    const int32_t copiesOffStack =
        operands == Operands::kOffStack ? (a.word() == m_madeCell ? 1 : 0) + (b.word() == m_madeCell ? 1 : 0) : 0;
    const bool alone = target >= 0 && (guarded ? heldOnlyBy(m_madeCell, target, m_items, m_top, copiesOffStack,
                                                            m_registerWords, m_registerCount)
                                               : m_registerWords[target].word() == m_madeCell);
    if (alone) {
      // The operand leaves the stack now and the store that follows
      // overwrites the register: nothing can read the old number again.
      std::memcpy(reinterpret_cast<void*>(m_madeCell & ~ScriptValue::kTagMask), &number, sizeof number);
      return ScriptValue::fromWord(m_madeCell);
    }
  }
  const ScriptValue made = m_run.m_context.numberValue(number);
  *done = Step::kAllocated;
  if (made.tag() == ValueTag::kDouble) m_madeCell = made.word();
  return made;
}

inline InlineRun::Step InlineRun::increment(uint8_t opcode) {
  if (m_top < 1) return Step::kDeclined;
  const ScriptValue value = m_items[m_top - 1];
  if (!isSmallInteger(value)) return Step::kDeclined;
  const int32_t result = value.smallIntegerValue() + (opcode == ActionOpcode::kIncrement ? 1 : -1);
  // The step out of the small range takes a double in the full cycle.
  if (!ScriptValue::fitsSmallInteger(result)) return Step::kDeclined;
  m_items[m_top - 1] = ScriptValue::smallInteger(result);
  return Step::kDone;
}

inline InlineRun::Step InlineRun::compare(const InlineDecodedInstruction& entry, int32_t* next) {
  if (m_top < 2) return Step::kDeclined;
  const ScriptValue a = m_items[m_top - 1];
  const ScriptValue b = m_items[m_top - 2];
  if (!isSmallInteger(a) || !isSmallInteger(b)) return Step::kDeclined;
  const int32_t first = a.smallIntegerValue();
  const int32_t second = b.smallIntegerValue();
  const int result = compareIntegers(entry.opcode, first, second) ? 1 : 0;
  (void)popValue();
  (void)popValue();
  if ((entry.flags & InlineDecodedInstruction::kFoldedBranch) != 0) {
    const bool taken = (result != 0) != ((entry.flags & InlineDecodedInstruction::kInverted) != 0);
    *next = taken ? entry.target : entry.next;
    return Step::kDone;
  }
  pushValue(ScriptValue::boolean(result != 0));
  *next = entry.next;
  return Step::kDone;
}

// The undecoded form.
inline InlineRun::Step InlineRun::directCompare(uint8_t opcode, int32_t* next) {
  if (m_top < 2) return Step::kDeclined;
  const ScriptValue a = m_items[m_top - 1];
  const ScriptValue b = m_items[m_top - 2];
  if (!isSmallInteger(a) || !isSmallInteger(b)) return Step::kDeclined;
  const int32_t first = a.smallIntegerValue();
  const int32_t second = b.smallIntegerValue();
  int result = 0;
  switch (static_cast<ActionOpcode>(opcode)) {
    case ActionOpcode::kNumericLess:
    case ActionOpcode::kLess2: result = second < first; break;
    case ActionOpcode::kGreater: result = first < second; break;
    default: result = first == second; break;
  }
  (void)popValue();
  (void)popValue();
  directPushComparison(result, next);
  return Step::kDone;
}

inline void InlineRun::directPushComparison(int result, int32_t* next) {
  // The result folds into a following not (a double not keeps it) and a
  // following branch-if-true whose whole operand is there; otherwise it is
  // pushed and the nots run as instructions.
  int32_t position = *next;
  int folded = result;
  if (position < m_end && m_code[position] == ActionOpcode::kNot) {
    position += 1;
    if (position < m_end && m_code[position] == ActionOpcode::kNot) {
      position += 1;
    } else {
      folded = folded != 0 ? 0 : 1;
    }
  }
  if (position + 5 <= m_end && m_code[position] == ActionOpcode::kBranchIfTrue) {
    const int32_t offset = readSigned16(m_code + position + 3);
    position += 5;
    *next = folded != 0 ? position + offset : position;
    return;
  }
  pushValue(ScriptValue::boolean(result != 0));
}


// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

inline InlineRun::Step InlineRun::getMember() {
  if (m_top < 2) return Step::kDeclined;
  ScriptValue name;
  ScriptValue object;
  readTopTwo(&name, &object);
  if (name.tag() != ValueTag::kAtom || object.tag() != ValueTag::kObject) return Step::kDeclined;
  ActionRun::InlineReads& reads = m_run.m_inlineReads;
  if (object.word() != reads.memberObject || name != reads.memberName) {
    commit();
    ScriptValue value;
    if (!m_run.readPlainOwnMember(static_cast<ScriptObject*>(object.countedObject()), name, &value)) {
      return Step::kDeclined;
    }
    reads.memberObject = object.word();
    reads.memberName = name;
    reads.memberValue = value;
  }
  const ScriptValue value = reads.memberValue;
  retire(popValue());
  retire(popValue());
  pushValue(value);
  return Step::kDone;
}

inline bool InlineRun::readLocalSlot(const InlineDecodedInstruction& entry, ScriptValue* value) {
  const CallFrame& frame = *m_run.m_frame;
  if (frame.hasSlotLocals()) {
    // A frame in the slot form: the decoded position is the parameter's
    // (plainLocalSlotPosition), shown by its key as a slot's would be.
    const uintptr_t atom = entry.items[0] & ~ScriptValue::kTagMask;
    if (!frame.slotLocalKeyIs(entry.localSlot, atom) || !m_run.slotLocalsReadable()) return false;
    *value = frame.slotLocalValue(entry.localSlot);
    return true;
  }
  if (m_plainLocal == kLocalUnknown) m_plainLocal = m_run.plainLocalObject();
  const ScriptObject* local = m_plainLocal;
  if (local == nullptr) return false;
  // The slot shows the name when its key word is the atom's address with
  // the box bit clear (only the two low attribute bits may be set): an
  // object holds a name in one slot at most.
  const uint32_t position = entry.localSlot;
  if (position >= local->slotCount()) return false;
  const PropertySlot& slot = local->slots()[position];
  // The decoding took an atom: its address is the word without the tag.
  const uintptr_t atom = entry.items[0] & ~ScriptValue::kTagMask;
  constexpr uintptr_t kAttributeBits = PropertySlot::kKeyBitsMask & ~PropertySlot::kBoxedBit;
  if ((slot.keyWord() & ~kAttributeBits) != atom &&
      m_run.m_state.disabledGuard != InterpreterState::DisabledGuard::kLocalSlotPositionKey) {
    return false;
  }
  const ScriptValue held = slot.value();
  *value = held.tag() == ValueTag::kIndirectCell ? held.unwrapped() : held;
  return true;
}

inline InlineRun::Step InlineRun::getVariable() {
  if (m_top < 1) return Step::kDeclined;
  const ScriptValue name = m_items[m_top - 1];
  if (name.tag() != ValueTag::kAtom) return Step::kDeclined;
  ActionRun::InlineReads& reads = m_run.m_inlineReads;
  if (name != reads.variableName) {
    commit();
    ScriptValue value;
    if (!m_run.readPlainVariable(name, &value)) return Step::kDeclined;
    reads.variableName = name;
    reads.variableValue = value;
  }
  const ScriptValue value = reads.variableValue;
  retire(popValue());
  pushValue(value);
  return Step::kDone;
}
