// InterpreterState: what the action interpreter keeps between runs beyond the
// player's stacks, nesting and limits: the frame list, the stage's queues and
// the host hooks.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InlineDecodeTable.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/memory/Memory.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/interpreter/SlotHints.h"
#include "runtime/values/ValueStack.h"

class MovieInstance;
class ScriptObject;
class StageView;

// What the interpreter asks of its host. The player answers through its
// script host; tests inject a clock and scripted answers.
class InterpreterHost {
 public:
  // The frames-loaded count that means all of a movie is there.
  static constexpr int32_t kAllFramesLoaded = ScriptHost::kAllFramesLoaded;

  virtual ~InterpreterHost() = default;
  // The millisecond tick count.
  virtual uint32_t tickCount() = 0;
  // Asked when a run passes the time limit: non-zero stops all script.
  virtual int askStopScript() = 0;
  // Frames loaded of the movie that defines an instruction's target clip
  // (the root movie's for null).
  virtual int32_t framesLoaded(const MovieInstance* target) {
    (void)target;
    return kAllFramesLoaded;
  }
};

// The host used until one is attached: the system clock, and the player's
// answers (ScriptHost) to the time-limit question and the frames loaded.
class SystemInterpreterHost final : public InterpreterHost {
 public:
  explicit SystemInterpreterHost(ScriptContext& context) : m_context(context) {}
  uint32_t tickCount() override;
  int askStopScript() override { return m_context.askStopScript(); }
  int32_t framesLoaded(const MovieInstance* target) override;

 private:
  ScriptContext& m_context;
};

// The queues of the stage, in the order the scheduler serves them.
enum class StageQueue : uint8_t { kUrgent = 0, kInit = 1, kNormal = 2, kLate = 3 };
inline constexpr int kStageQueueCount = 4;

// The interpreter's share of the player's state. The player makes and owns
// one when its stage is made (ScriptContext::ensureInterpreterState); a state made
// beside the player before that (as tests do) attaches itself and serves
// instead.
class InterpreterState : public EngineObject {
 public:
  // Collected blocks in use below which the collection at the last frame pop
  // is left to the incremental steps: small heaps cost nothing per tick.
  static constexpr size_t kLastPopCollectionFloor = 16384;
  // Collected blocks in use below which a long run does not collect at its
  // safe points: each collection visits every block, so a floor of 1 MB of
  // number cells keeps the collections of a loop that makes one cell per
  // pass to a few percent of its time, and the heap still small.
  static constexpr size_t kRunCollectionFloor = 65536;
  // Call frames kept for reuse after their call ended: as deep as ordinary
  // recursion goes, a few kilobytes in all.
  static constexpr int32_t kFreeFrameLimit = 64;

  // Null when the stacks or the reserved names cannot be had.
  [[nodiscard]] static InterpreterState* create(ScriptContext& player);
  ~InterpreterState();
  InterpreterState(const InterpreterState&) = delete;
  InterpreterState& operator=(const InterpreterState&) = delete;

  ScriptContext& context() const { return m_context; }
  InterpreterHost& host() const { return *m_host; }
  // Attaches a host the caller keeps alive; null goes back to the system host.
  void setHost(InterpreterHost* host) { m_host = host != nullptr ? host : &m_systemHost; }
  // The stage whose deferred clip removals the end of the outermost run
  // carries out; none (null) until set. Not owned.
  StageView* stage() const { return m_stage; }
  void setStage(StageView* stage) { m_stage = stage; }

  // The player's operand and exception stacks.
  ValueStack& valueStack() { return m_context.valueStack(); }
  ValueStack& exceptionStack() { return m_context.exceptionStack(); }
  [[nodiscard]] bool push(ScriptValue value) { return valueStack().push(value); }
  ScriptValue pop() { return valueStack().pop(); }
  // Pops a value from the exception stack; undefined when it is empty.
  ScriptValue popExceptionValue() { return exceptionStack().pop(); }
  // Drops values until count remain.
  void cutValueStack(int32_t count) {
    while (valueStack().top() > count) (void)valueStack().pop();
  }

  // ---- Frame list (the stage's) ----
  CallFrame* topFrame() const { return m_roots.frameHead; }
  int32_t frameCount() const { return m_frameCount; }
  // Inline, as newCallFrame and popCallFrame are: every call takes them.
  void pushCallFrame(CallFrame* frame) {
    frame->next = m_roots.frameHead;
    m_roots.frameHead = frame;
    m_frameCount += 1;
    noteTopFrame();
  }
  // pushCallFrame for the frame of a function call, which runs its own
  // record: noteTopFrame's answer is known (nothing goes above it).
  void pushFunctionCallFrame(CallFrame* frame) {
    assert(frame->isCallFrame());
    frame->next = m_roots.frameHead;
    m_roots.frameHead = frame;
    m_frameCount += 1;
    m_topTakesScheduledFrames = false;
  }
  // A call frame as CallFrame::createForCall makes it: one kept from an
  // earlier call, else a new one; null when the collector has no room.
  [[nodiscard]] CallFrame* newCallFrame() {
    if (m_freeFrameCount == 0) return CallFrame::createForCall(m_context);
    CallFrame* frame = m_roots.freeFrames[--m_freeFrameCount];
    m_roots.freeFrames[m_freeFrameCount] = nullptr;
    return frame;
  }
  // Removes the head frame, which is deleted, or for a call frame emptied
  // and kept for a later call (up to kFreeFrameLimit of them); after the
  // last one, the collection of the last frame pop. kReturned: the head is
  // a call frame whose body returned, its record still its queue's one
  // record, which its reset then need not check.
  enum class FramePop : uint8_t { kAny, kReturned };
  void popCallFrame(FramePop pop = FramePop::kAny) {
    CallFrame* frame = m_roots.frameHead;
    if (frame == nullptr) return;
    m_roots.frameHead = frame->next.get();
    m_frameCount -= 1;
    noteTopFrame();
    if (frame->argumentsAccessorPending) pendingArgumentsFrames -= 1;
    if (frame->deferredLocals != 0) pendingLocalFrames -= 1;
    if (frame->isCallFrame() && m_freeFrameCount < kFreeFrameLimit) {
      // The frame lets go of everything now, as a deleted one would (its
      // next field too), and waits on the free stack (a root) for the next call.
      frame->resetForReuse(pop == FramePop::kReturned || disabledGuard == DisabledGuard::kReusedFrameRecord
                               ? CallFrame::RecordCheck::kUnchecked
                               : CallFrame::RecordCheck::kChecked);
      m_roots.freeFrames[m_freeFrameCount++] = frame;
    } else {
      delete frame;
    }
    if (m_roots.frameHead == nullptr) afterLastPop();
  }
  // popCallFrame(kReturned) for a head frame whose body returned to next,
  // the frame below it: the list does not become empty, and above a call
  // frame nothing is scheduled, as above the head before. The head is a
  // function's frame, which a call frame always is (pushFunctionFrame).
  void popReturnedFrame(CallFrame& frame, CallFrame& next) {
    assert(m_roots.frameHead == &frame && frame.next.get() == &next && frame.isCallFrame());
    // The usual return, to another call frame, keeps the frame, and
    // noteTopFrame's answer stays as it was; the rest takes the general
    // pop, which the head frame's next keeps from emptying the list.
    if (!next.isCallFrame() || m_freeFrameCount >= kFreeFrameLimit) [[unlikely]] {
      popCallFrame(FramePop::kReturned);
      return;
    }
    assert(!m_topTakesScheduledFrames);
    m_roots.frameHead = &next;
    m_frameCount -= 1;
    if (frame.argumentsAccessorPending) pendingArgumentsFrames -= 1;
    if (frame.deferredLocals != 0) pendingLocalFrames -= 1;
    frame.resetForReuse(CallFrame::RecordCheck::kUnchecked);
    m_roots.freeFrames[m_freeFrameCount++] = &frame;
  }
  // The collection of a long run, called between two instructions of the
  // outermost run: everything the run holds is then on the frame list, the
  // value stack or the run's register and recent-pop roots. A nested run is
  // left alone, since the native code that started it may hold collected
  // pointers in its own variables.
  void collectDuringRun();
  // A guard of a fast path that a test turns off, one at a time, to show
  // the fault that the guard prevents; players leave every guard on.
  enum class DisabledGuard : uint8_t {
    kNone,
    kOutermostRunCollection,  //!< collectDuringRun collects in nested runs too
    kInlineActionEnd,         //!< the inline loop runs to the end of the code, past the action's limit
    kParameterAppend,         //!< a call appends its named parameters to any local object, unchecked
    kMadeCellHolders,         //!< the inline loop overwrites a number cell it made whatever else holds it
    kReusedFrameRecord,       //!< a reused call frame keeps its queue as it is, whether or not it holds the record
    kInlineReadsKept,         //!< the inline loop keeps what it read from one run of it to the next
    kKeptFrameTargets,        //!< kept call frames hold their last call's target object through collections
    kKeptParameterKeys,       //!< a call stores its named parameters into a kept local object's slots, names unchecked
    kDecodedInstructionsKept,  //!< the inline loop keeps the instructions it decoded from one run of it to the next
    kObjectTagTest,           //!< a call takes its this and target objects with the object tag, whatever their context
    kFusedCounterRoom,         //!< a fused push runs whatever room the instruction counter has left before its wrap
    kRegistrationTargetCheck,  //!< member registration keeps the function class it found for a list even where a put into the target may run script
    kFunctionCodeHolder,       //!< every action's code is taken for a function's own copy, held by no movie
    kKeptDecodeContext,        //!< a function body's kept decoded instructions run whatever context they were decoded in
    kInlineCallContext,        //!< a call or return goes on inside the loop whatever movie and security context its record runs under
    kLocalSlotChainHead,       //!< a variable read takes the frame's local object's slot whatever heads the scope chain
    kPlainReturnFrameKind,     //!< a return in the inline loop takes its short path whatever kind of frame it leaves
    kParameterLookupPreparation,  //!< a call binds every parameter by name without first giving frames their owed entries
    kChainWithoutClip,         //!< a call's frame keeps to the caller's clip whatever clips its function's saved chain holds
    kLocalSlotPositionKey,     //!< a decoded variable read takes the local object's slot it found the name in, whatever key the slot holds now
    kKeptLocalLink,            //!< a call takes its kept frame's spare link as it is, whatever object and chain it holds
    kParkedLocalContexts,      //!< a call takes its kept frame's parked local object with whatever security contexts it kept
    kLookupHooksFlag,          //!< a variable lookup takes every scope entry as plain, whatever proxy target, clip or binding tag it has
    kStackIntegerSumTags,      //!< a decoded sum or difference on the stack's top counts an operand that is no small integer as 0
    kPlainChainCount,          //!< a scope walk takes a link's count of the objects on a plain chain from it as it stands, whether or not that chain is plain
    kKeptNamesBindingShape,    //!< a call whose kept local object holds its parameters' keys binds their values alone, whatever else its function binds
    kContextStoreCount,        //!< a call or return inside the loop takes the player's contexts and movie pair as the action's, whatever stores into them ran
    kSlotLocalsBuild,          //!< a lookup or native call leaves a frame's parameters in their slots, its local object unbuilt, whatever it may see
    kRememberedLookupStamp,    //!< a call by name takes the function its caller's body last found, whatever keys its scope entries took since
    kFusedCallFollows,         //!< a fused arithmetic and push of a call's words runs the call case after them, whatever instruction follows
    kConstantOperandTags,      //!< a fused sum or compare of a variable and a constant counts a variable that is no small integer as 0
    kCalleeKeptContext,        //!< a call inside the loop goes on in its callee's kept decoded instructions whatever context they were decoded in
    kSlotFrameKeptFields,      //!< a call in the slot form takes its kept frame's scope chain and deferred this object as they stand, whatever call left them
    kNativeCallKeptTable,      //!< the loop goes on in its kept decoded instructions after a native call as they stood before it, whatever runs the call made
  };
  DisabledGuard disabledGuard = DisabledGuard::kNone;
  // Whether the last pop takes an incremental collection step. The player
  // skips it for the run that builds a new global object: that run makes
  // almost nothing but what the globals keep, so a step there would mark
  // the whole new heap to free a few blocks. The full collection of a
  // doubled heap still runs.
  enum class LastPopStep : uint8_t { kTaken, kSkipped };
  LastPopStep lastPopStep = LastPopStep::kTaken;
  // How member registration links each new native function to the
  // function class: directly, or through the general lookups and puts (the
  // tests compare the two).
  enum class RegistrationLinks : uint8_t { kDirect, kGeneral };
  RegistrationLinks registrationLinks = RegistrationLinks::kDirect;
  // What the current run of the inline loop decoded (ActionInterpreterInline.cpp).
  InlineDecodeTable inlineDecoded;

  ActionQueue& queue(StageQueue which) { return m_queues[static_cast<int>(which)]; }
  // Pushes frames for waiting init and urgent records above the others;
  // true when a frame was pushed. The loop asks before every record it
  // starts or resumes; above a function's frame, the usual top, the answer
  // is known without a call.
  bool scheduleQueues() { return m_topTakesScheduledFrames && scheduleQueuesAboveTop(); }

  // ---- Run state ----
  int32_t runStart = 0;                 //!< ms, masked to 31 bits
  uint16_t instructionCounter = 0;      //!< wraps at 65,536
  uint32_t bulkWork = 0;               //!< units of bulk work since the last time check
  // Counts units of bulk work an opcode or a native did (text units joined,
  // elements or members stored, pieces made). Once they reach 65,536 since
  // the last check the time check runs at the next instruction: a loop of
  // such work costs more than its instruction count says, whether each step
  // does much or many do just short of much, and would otherwise run its
  // 65,536 instructions before the host is asked.
  void noteBulkWork(size_t units) {
    bulkWork += static_cast<uint32_t>(units < kBulkWorkPerCheck ? units : kBulkWorkPerCheck);
    if (bulkWork >= kBulkWorkPerCheck) {
      bulkWork = 0;
      instructionCounter = 0xFFFF;
    }
  }
  static constexpr uint32_t kBulkWorkPerCheck = 65536;
  int32_t unwindState = 0;              //!< 0 normal, 1 exception, 2 return pending
  bool hostQuestion = false;            //!< the host is being asked about a long run
  bool noTimeLimit = false;
  bool started = true;
  int32_t hostScriptTimeout = 0;               //!< ms; the host context's setting, 0 none
  int32_t runningStartUpCode = 0;
  int32_t pendingArgumentsFrames = 0;          //!< frames on the list still owed an arguments accessor
  int32_t pendingLocalFrames = 0;              //!< frames on the list still owed this or super entries
  // At least the number of frames on the list whose parameters wait in
  // their slots (CallFrame::bindSlotLocals): each such call adds one, a
  // build takes one off, and a native call builds them all and sets 0. A
  // frame that leaves the list unbuilt takes nothing off: the next native
  // call walks the list once more.
  int32_t slotLocalFrames = 0;
  uint32_t startTime = 0;                      //!< ms tick count when the player started
  // Where variable reads last found each name on a scope entry.
  SlotHints variableHints;

  // The millisecond clock masked to 31 bits.
  int32_t maskedTickCount() { return static_cast<int32_t>(m_host->tickCount() & 0x7FFFFFFFu); }

  // ---- Globals and names ----
  // The global object of the running security context's domain, which the
  // player builds on first use; null when memory fails.
  ScriptObject* globalObject() { return m_context.globalObjectOfRunningContext(); }
  struct Names {
    ScriptValue thisName, superName, argumentsName, calleeName, callerName;
    ScriptValue constructorName, prototypeName, superConstructorName;
    ScriptValue functionClassName, objectClassName;
    ScriptValue numberClassName, stringClassName, booleanClassName;
    ScriptValue typeNumber, typeBoolean, typeString, typeObject, typeFunction, typeClip, typeNull, typeUndefined;
    ScriptValue divisionErrorText;
  };
  const Names& names() const { return m_roots.names; }

  // Names that recent lookups found to owe nothing: none of this, super,
  // arguments or a possible prototype link name under the comparison (see
  // prepareArgumentsLookup). The names are atoms kept in the root range,
  // so an address here always names the same text.
  static constexpr uint32_t kPlainNameCount = 4;
  bool isPlainLookupName(ScriptValue name, NameComparison comparison) const {
    for (uint32_t index = 0; index < kPlainNameCount; ++index) {
      if (m_roots.plainNames[index] == name && m_plainComparisons[index] == comparison) return true;
    }
    return false;
  }
  void notePlainLookupName(ScriptValue name, NameComparison comparison) {
    const uint32_t index = m_nextPlainName++ % kPlainNameCount;
    m_roots.plainNames[index] = name;
    m_plainComparisons[index] = comparison;
  }

  // The native getter and setter behind a function frame's arguments name,
  // made on first use (their native data is this state); null when memory
  // fails.
  ScriptObject* argumentsGetter();
  ScriptObject* argumentsSetter();

 private:
  explicit InterpreterState(ScriptContext& player);
  [[nodiscard]] bool initialise();
  void collectAtLastPop();
  // Kept call frames let go of their last call's target object, which only
  // spares the next call a counted store: a collection then sees what the
  // script still holds.
  void releaseKeptFrameTargets();
  ScriptObject* makeArgumentsAccessor(ScriptObject** slot, bool getter);
  bool hasFrameFor(const ActionQueue& queue) const;
  bool scheduleQueuesAboveTop();
  // The frame list changed: whether init and urgent frames may now go
  // above its top (see scheduleQueues).
  void noteTopFrame() {
    // Init and urgent frames go above a frame of the normal or the init
    // queue, or at the bottom; above any other frame (a function's, which
    // runs its own record, or an urgent one) nothing is scheduled. A frame
    // keeps its queue for its life.
    const CallFrame* top = topFrame();
    m_topTakesScheduledFrames =
        top == nullptr || top->queue() == &queue(StageQueue::kNormal) || top->queue() == &queue(StageQueue::kInit);
  }
  // The frame list became empty: kept frames let go of their targets and
  // the collection of the last pop runs.
  void afterLastPop();

  // Collected words the state keeps; scanned as a root range.
  struct Roots {
    CallFrame* frameHead = nullptr;
    // Kept call frames, a stack of freeFrameCount: a frame's next field
    // is left alone while it waits, which spares a barrier at every call.
    CallFrame* freeFrames[kFreeFrameLimit] = {};
    ScriptObject* argumentsGetter = nullptr;  //!< counted
    ScriptObject* argumentsSetter = nullptr;  //!< counted
    Names names;
    ScriptValue plainNames[kPlainNameCount];
  };

  ScriptContext& m_context;
  SystemInterpreterHost m_systemHost{m_context};
  InterpreterHost* m_host = &m_systemHost;
  StageView* m_stage = nullptr;  //!< not owned
  ActionQueue m_queues[kStageQueueCount];  //!< each keeps its links as a root range of its own
  Roots m_roots;
  GcRoot m_rootRange;
  int32_t m_frameCount = 0;
  int32_t m_freeFrameCount = 0;
  bool m_topTakesScheduledFrames = true;  //!< see scheduleQueues; true for an empty list
  NameComparison m_plainComparisons[kPlainNameCount] = {};
  uint32_t m_nextPlainName = 0;
  size_t m_blocksAfterLastCollection = 0;
};
