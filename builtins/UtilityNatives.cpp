// UtilityNatives: the construct-call test, the redraw request, the
// always-false native, the clipboard write and the privilege test.
#include "builtins/UtilityNatives.h"

#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "net/SecurityContext.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"

// Natives that answer from the player's interpreter state, its security context or its host. The
// redraw, clipboard and privilege natives look the host up with nativeHostOf and pass it to a With
// function, which takes the host as a parameter and copes with a null one. Where a native tests
// the method number, another number returns with call.result untouched.
void isConstructCallNative(NativeCall& call) {
  InterpreterState* state = call.player->interpreterState();
  CallFrame* frame = state != nullptr ? state->topFrame() : nullptr;
  call.result.setBoolean(frame != nullptr && frame->kind == FrameKind::kConstructor);
}

void requestRedrawNative(NativeCall& call) { requestRedrawWith(call, nativeHostOf(*call.player)); }

void requestRedrawWith(NativeCall& call, NativeHost* host) {
  (void)call;
  if (host != nullptr) host->setRedrawRequest();
}

void alwaysFalseNative(NativeCall& call) {
  if (call.methodIndex == 0) call.result.setBoolean(false);
}

void clipboardNative(NativeCall& call) { clipboardWith(call, nativeHostOf(*call.player)); }

void clipboardWith(NativeCall& call, NativeHost* host) {
  if (call.methodIndex != 0 || call.argumentCount != 1 || host == nullptr) return;
  char* text = call.player->valueToCString(call.arguments[0]);
  host->copyTextToClipboard(text, call.player->runningVersion());
  // The converted text is this function's to release, once the host call is back.
  freeMemory(text);
}

void privilegeNative(NativeCall& call) { privilegeWith(call, nativeHostOf(*call.player)); }

void privilegeWith(NativeCall& call, NativeHost* host) {
  if (call.methodIndex != kPrivilegeMethod) return;
  const SecurityContext* context = call.player->currentSecurityContext();
  if (context == nullptr || !context->isPrivileged()) return;
  // An unprivileged context has already returned with the result unset, not false. From here the
  // answer is true unless the page status below takes it back; a null host counts as no page, so
  // it gives false.
  call.result.setBoolean(true);
  // Privilege counts only inside a hosting page whose address is known.
  char* url = nullptr;
  const HostPageStatus status =
      host != nullptr ? host->hostPageContext(HostPageForm::kPrimary, &url) : HostPageStatus::kNoPage;
  freeMemory(url);
  if (status != HostPageStatus::kGiven) call.result.setBoolean(false);
}
