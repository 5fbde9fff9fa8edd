// ClipHost: what the script runtime asks of the layer that owns clips,
// text fields and security contexts. The player answers it.
#pragma once

#include <cstdint>

#include "runtime/values/ScriptValue.h"

class CountedObject;
class MovieInstance;
class PropertySlot;
class ScriptObject;
class SecurityContext;

// Whether targetPathOf may answer from a clip's path cache; kRebuild also
// stops the ancestor walk at a node whose flags word is negative.
enum class TargetPathCache : uint8_t { kUse, kRebuild };
// Whether a call gives way to the privacy settings panel (callWithArguments).
enum class PrivacyCheck : uint8_t { kSkip, kCheck };
// Which line of a bound text field a read asks for.
enum class TextFieldLine : uint8_t { kScroll, kMaximumScroll };
// Whether resolving a reference asks the current security context first.
enum class ReferenceAccess : uint8_t { kCheck, kSkip };

// The runtime holds clips only as opaque MovieInstance pointers; every
// question about one, about the text fields bound to clip variables, and
// about the security contexts of objects goes through this interface.
class ClipHost {
 public:
  // ---- Security ----
  // Access levels: 2 always passes; 0 also lets a clip's root timeline pass.
  // With the access flag set every object passes.
  virtual bool canScriptAccess(const ScriptObject* object, int level) const = 0;
  // The current context is the object's or shares its owner; else canScriptAccess.
  virtual bool isSameDomainAsNode(const ScriptObject* object, int level) const = 0;
  // The check a value runs before it takes an object (ScriptValue::setObject).
  virtual bool isSameDomainAsNode(const CountedObject* object) const = 0;
  // Whether two security contexts belong to the same owner.
  virtual bool sameSecurityOwner(const SecurityContext* first, const SecurityContext* second) const = 0;
  // Whether a security context is the one of code built into the engine.
  virtual bool isBuiltInSecurityContext(const SecurityContext* context) const = 0;
  // Whether code entering context keeps running under current: both share
  // an owner and both movies are of version 6 or below (one sandbox).
  virtual bool sharesLegacySandbox(const SecurityContext* current, const SecurityContext* context) const = 0;
  // Whether a security context holds data only (its own code may not run).
  virtual bool isDataOnlySecurityContext(const SecurityContext* context) const = 0;
  // The movie version of a security context's movie.
  virtual int securityContextVersion(const SecurityContext& context) const = 0;

  // ---- Clip values ----
  // The clip a value stands for: a clip reference resolved (null when it
  // resolves to none, or to an object the running code may not reach), or
  // the clip of an object's face; null for anything else.
  virtual MovieInstance* clipOfValue(ScriptValue value) const = 0;
  // A clip value of a clip's script face: its reference record with the clip
  // tag; undefined when no record can be had.
  virtual ScriptValue clipReferenceValue(ScriptObject& clipFace) = 0;
  // The face a clip value's record was made for while it lives, without
  // the access check or the path; null when it is gone.
  virtual ScriptObject* liveClipFace(ScriptValue value) const = 0;
  // The script face of the clip a clip value resolves to; null when none
  // (with kCheck, also when the running code may not reach it).
  virtual ScriptObject* resolveClipValue(ScriptValue value, ReferenceAccess access) = 0;
  // The clip is a button or a text field, which scripts see as objects.
  virtual bool isClipOfObjectKind(ScriptValue value) const = 0;

  // ---- Clips ----
  // The target path of a clip, a new allocMemory text the caller frees
  // (null only when memory fails).
  [[nodiscard]] virtual char* targetPathOf(const MovieInstance& clip, char separator, TargetPathCache cache) = 0;
  // The movie version of the movie that defines a clip.
  virtual int clipVersion(const MovieInstance& clip) const = 0;
  // The clip is the hidden movie that holds the globals.
  virtual bool isGlobalsMovie(const MovieInstance& clip) const = 0;
  // The script object of the clip's parent clip; null at the top or when
  // the parent has none.
  virtual ScriptObject* parentClipObject(const MovieInstance& clip) const = 0;
  // The clip is the root clip of the running code's movie.
  virtual bool isCurrentContextRoot(const MovieInstance& clip) const = 0;
  // A display property of a clip by index into *out; false when it is not available.
  [[nodiscard]] virtual bool getDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue* out) = 0;
  virtual void setDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue value) = 0;
  // The display-property index of a name, or -1.
  virtual int32_t displayPropertyIndexOfName(ScriptValue name) const = 0;
  // The clip-event index of a handler name, or -1; and the reserved
  // handler-name atom of an index (undefined for any other index).
  virtual int32_t clipEventIndexForName(ScriptValue name) = 0;
  virtual ScriptValue clipEventHandlerName(int32_t index) = 0;
  // Gives a placed sprite's face its class.
  virtual void constructClipByClass(MovieInstance& clip) = 0;
  // Calls the dispatch method of object with the message and arguments.
  [[nodiscard]] virtual bool callWithArguments(ScriptObject& object, ScriptValue message,
                                               const ScriptValue* arguments, int32_t count, PrivacyCheck check) = 0;

  // ---- Text fields bound to clip variables ----
  // Whether any text field is bound to a variable.
  virtual bool hasBoundTextFields() const = 0;
  virtual PropertySlot* noteClipVariableStored(ScriptObject& object, PropertySlot* slot, ScriptValue name) = 0;
  virtual void noteClipVariableDeleted(ScriptObject& object, ScriptValue name, ScriptValue bindingTag) = 0;
  virtual PropertySlot* tagClipVariable(ScriptObject& object, PropertySlot* slot, ScriptValue name) = 0;
  [[nodiscard]] virtual bool readBoundTextFieldLine(ScriptValue bindingTag, TextFieldLine line, ScriptValue* out) = 0;
  [[nodiscard]] virtual bool scrollBoundTextField(ScriptValue bindingTag, ScriptValue value) = 0;
  // The recorded variable changes go to their fields (the end of every
  // outermost interpreter run calls it).
  virtual void flushBoundEditableTexts() = 0;

 protected:
  ~ClipHost() = default;
};
