// ActionInterpreter's URL-request opcodes: requests with inline texts and
// requests from the stack, queued for the player's next tick.
#include <cstring>

#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/PathText.h"

namespace {

// The zero-terminated text at *position of an operand of length bytes; a
// text cut off by the operand's end ends there. *position moves past it.
bool readOperandText(const uint8_t* operand, int32_t length, int32_t* position, ByteString& out) {
  if (operand == nullptr || *position >= length) return out.assign("");
  const int32_t start = *position;
  int32_t end = start;
  while (end < length && operand[end] != 0) ++end;
  *position = end < length ? end + 1 : end;
  return out.assignPrefix(reinterpret_cast<const char*>(operand) + start, end - start);
}

bool isLevelTarget(ScriptContext& context, const ByteString& target) {
  return PathText::parseLevelTarget(target.text(), static_cast<size_t>(target.length()),
                                    context.activeNameComparison()) >= 0;
}

// A print URL names the clip to print by its slash path, so that the
// print finds it from the root whatever clip's code asked. False when
// memory fails.
bool replacePrintTarget(ScriptContext& context, MovieInstance* clip, UrlRequestDraft& request) {
  if (!context.isPrintUrl(request.url.text())) return true;
  MovieInstance* found = context.resolveTargetChecked(clip, request.target.text(), ScriptContext::kValueAccessLevel);
  if (found == nullptr) return true;
  char* path = context.targetPathOf(*found, '/', TargetPathCache::kUse);
  const bool replaced = path != nullptr && request.target.assign(path);
  freeMemory(path);
  return replaced;
}

// Code of the sandbox that may read local files sends nothing of what it
// read: the query and the fragment go, and a URL that is nothing but a
// query or a fragment is not requested. The later revision leaves the
// player's own URLs alone. False when the request is dropped.
bool stripForLocalFiles(ScriptContext& context, UrlRequestDraft& request) {
  if (!context.isLocalWithFileAccess(request.context)) return true;
  const char* url = request.url.text();
  if (isLaterRevision() && context.isPlayerUrl(url)) return true;
  if (url[0] == '?' || url[0] == '#') return false;
  const size_t kept = std::strcspn(url, "?#");
  if (url[kept] != 0) request.url.truncate(static_cast<int32_t>(kept));
  return true;
}

// "scheme://host" with nothing after the host.
bool isBareSchemeAndHost(const char* url) {
  const char* separator = std::strstr(url, "://");
  return separator != nullptr && separator != url && std::strpbrk(separator + 3, "/?#") == nullptr;
}

// Method 1: the clip's variables follow the URL's text; a bare host gets
// the '/' of its path first. False when memory fails.
bool appendVariablesToUrl(ScriptContext& context, MovieInstance& clip, UrlRequestDraft& request) {
  ByteString url;
  if (!url.initCopy(request.url) && request.url.isSet()) return false;
  const bool bare = isBareSchemeAndHost(url.text());
  if (bare && !url.appendChar('/')) return false;
  const int32_t before = url.length();
  if (!context.appendClipVariables(clip, url, QuestionMark::kAdd)) return false;
  // No variable: the URL stays as it was written.
  if (url.length() == before) return true;
  request.url = std::move(url);
  return true;
}

// Method 2: the clip's variables, without a leading '?', are the body.
bool putVariablesInBody(ScriptContext& context, MovieInstance& clip, UrlRequestDraft& request) {
  ByteString body;
  if (!context.appendClipVariables(clip, body, QuestionMark::kOmit)) return false;
  if (body.length() > 0) request.body = std::move(body);
  return true;
}

// The text of a popped value into out; false when memory failed.
bool takeText(ScriptContext& context, ScriptValue value, ByteString& out) {
  context.valueToByteString(value, out);
  return out.isSet() && (out.length() > 0 || ScriptContext::textMayBeEmpty(value));
}

}  // namespace

void ActionRun::opUrlRequestInline(Instruction& instruction) {
  UrlRequestDraft request;
  int32_t position = 0;
  if (!readOperandText(instruction.operand, instruction.length, &position, request.url) ||
      !readOperandText(instruction.operand, instruction.length, &position, request.target)) {
    return;
  }
  if (isLaterRevision() && isLevelTarget(m_context, request.target) && !m_context.mayLoadIntoLevel()) return;
  MovieInstance* clip = targetClip();
  if (!replacePrintTarget(m_context, clip, request)) return;
  request.context = m_context.requestSecurityContext();
  if (!stripForLocalFiles(m_context, request)) return;
  m_context.queueUrlRequest(request, clip);
}

void ActionRun::opUrlRequestFromStack(Instruction& instruction) {
  UrlRequestDraft request;
  request.flags = instruction.length >= 1 ? instruction.operand[0] : 0;
  const ScriptValue target = pop();
  const ScriptValue url = pop();
  // A text that could not be had is not requested as an empty one.
  if (!takeText(m_context, target, request.target) || !takeText(m_context, url, request.url) ||
      m_context.scriptAborted()) {
    return;
  }
  MovieInstance* clip = targetClip();
  if (!replacePrintTarget(m_context, clip, request)) return;
  request.context = m_context.requestSecurityContext();

  uint32_t method = request.flags & 0x7F;
  if ((request.flags & UrlRequestDraft::kLoadIntoTarget) != 0) {
    char* resolved = m_context.resolveLoadTarget(request.target.text(), clip, &request.flags);
    const bool kept = resolved != nullptr && request.target.assign(resolved);
    freeMemory(resolved);
    if (!kept) return;
    const bool level = (request.flags & UrlRequestDraft::kLoadIntoTarget) == 0;
    if (isLaterRevision() && level && !m_context.mayLoadIntoLevel()) return;
    method = request.flags & 0x3F;
  }

  const bool sendsVariables = clip != nullptr && !m_context.isLocalWithFileAccess(request.context);
  if (method == UrlRequestDraft::kMethodInUrl && sendsVariables) {
    if (!appendVariablesToUrl(m_context, *clip, request)) return;
  } else if (method == UrlRequestDraft::kMethodPostBody && sendsVariables) {
    if (!putVariablesInBody(m_context, *clip, request)) return;
  }
  if (!stripForLocalFiles(m_context, request)) return;
  if (m_context.hasNoBodyScheme(request.url.text())) request.body.clear();

  if ((request.flags & UrlRequestDraft::kLoadVariables) != 0 &&
      !m_context.mayLoadVariablesInto(clip, request.target.text())) {
    return;
  }
  m_context.queueUrlRequest(request, clip);
}
