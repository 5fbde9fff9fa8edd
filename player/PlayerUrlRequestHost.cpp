// Player: what the URL-request opcodes ask of it: the player's own URL
// prefixes, the sandbox of the requesting code, load targets, a clip's
// variables, and the making of the queued request.
#include <cstring>

#include "movie/display/DisplayNode.h"
#include "movie/host/StreamRequest.h"
#include "movie/script/ClipReference.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/TargetPath.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/text/CText.h"
#include "runtime/text/PathText.h"
#include "runtime/text/ReservedNames.h"

namespace {

bool hasPrefixNoCase(const char* text, const char* prefix) {
  return text != nullptr && skipPrefixNoCase(text, prefix) != nullptr;
}

// The scheme of a URL: the text before its first ':', after leading
// blanks and control characters; *length 0 when there is no ':'.
const char* schemeOf(const char* url, size_t* length) {
  while (*url != 0 && static_cast<unsigned char>(*url) <= ' ') ++url;
  const char* colon = std::strchr(url, ':');
  *length = colon != nullptr ? static_cast<size_t>(colon - url) : 0;
  return url;
}

bool isLevelText(const char* text, NameComparison match) {
  return PathText::parseLevelTarget(text, std::strlen(text), match) >= 0;
}

// A clip's root is locked when its node asks for it in a movie (its own or
// its parent's) of version 8 or later.
bool isRootLocked(const MovieInstance* clip) {
  const DisplayNode* node = clip != nullptr ? clip->displayNode() : nullptr;
  if (node == nullptr || !node->hasFlag(DisplayNodeFlag::kScriptOption)) return false;
  const DisplayNode* parent = node->parent.get();
  return node->movieVersion() >= 8 || (parent != nullptr && parent->movieVersion() >= 8);
}

}  // namespace

bool Player::isPrintUrl(const char* url) const {
  return hasPrefixNoCase(url, PlayerNames::kPrintVectorPrefix) || hasPrefixNoCase(url, PlayerNames::kPrintBitmapPrefix);
}

bool Player::isPlayerUrl(const char* url) const {
  return isPrintUrl(url) || hasPrefixNoCase(url, PlayerNames::kMethodCallPrefix);
}

bool Player::hasNoBodyScheme(const char* url) const {
  if (url == nullptr) return false;
  size_t length = 0;
  const char* scheme = schemeOf(url, &length);
  return length == std::strlen(PlayerNames::kNoBodyScheme) &&
         compareStringsNoCaseBounded(scheme, PlayerNames::kNoBodyScheme, static_cast<int32_t>(length)) == 0;
}

SecurityContext* Player::requestSecurityContext() const {
  // The context the running code was entered from when a scope recorded
  // one, else the running one: the code that asked either way.
  SecurityContext* previous = currentOverrideContext();
  return previous != nullptr ? previous : currentSecurityContext();
}

bool Player::isLocalWithFileAccess(const SecurityContext* context) const {
  return context != nullptr && m_securityRegistry.sandboxKind(context) == SandboxKind::kLocalWithFiles;
}

bool Player::mayLoadIntoLevel() const {
  const SecurityContext* current = currentSecurityContext();
  const MovieInstance* root = rootMovie();
  const SecurityContext* rootContext = root != nullptr ? root->securityContext() : nullptr;
  if (current == nullptr || rootContext == nullptr) return true;
  return SecurityContext::canAccess(current, rootContext, AccessPrompt::kSilent);
}

RootLock Player::loadTargetRootLock(const MovieInstance* clip) const {
  // The same rule as the set-target opcode's.
  return clip != nullptr && rootLockHoldsForClip(*clip) ? RootLock::kHonoured : RootLock::kIgnored;
}

char* Player::resolveLoadTarget(const char* text, MovieInstance* clip, uint32_t* flags) {
  if (text == nullptr) text = "";
  MovieInstance* found = nullptr;
  if (text[0] != 0) {
    RootLockScope lock(*this, loadTargetRootLock(clip));
    found = resolveTargetChecked(clip, text, kValueAccessLevel);
  }
  const NameComparison match = activeNameComparison();
  if (isLevelText(text, match)) {
    *flags &= ~StreamRequest::kLoadIntoTarget;
    return duplicateText(text);
  }
  if (std::strcmp(text, "/") == 0 && !isRootLocked(clip)) {
    *flags &= ~StreamRequest::kLoadIntoTarget;
    if (found == nullptr || found->level() <= 0) return duplicateText(ReservedNames::kLevelZeroTarget);
    return targetPathOf(*found, '/', TargetPathCache::kUse);
  }
  if (found == nullptr) return nullptr;
  char* path = targetPathOf(*found, '/', TargetPathCache::kUse);
  if (path == nullptr) return nullptr;
  if (std::strcmp(path, "/") == 0) {
    freeMemory(path);
    *flags &= ~StreamRequest::kLoadIntoTarget;
    return duplicateText(ReservedNames::kLevelZeroTarget);
  }
  if (isLevelText(path, match)) *flags &= ~StreamRequest::kLoadIntoTarget;
  return path;
}

bool Player::appendClipVariables(MovieInstance& clip, ByteString& text, QuestionMark mark) {
  ScriptObject* object = clip.scriptObject();
  if (object == nullptr) return true;
  const UrlCodePage codePage = systemCodePageSwitch() ? UrlCodePage::kConvert : UrlCodePage::kKeepUtf8;
  return text.appendUrlVariables(*this, *object, clipVersion(clip), mark, codePage);
}

bool Player::mayLoadVariablesInto(MovieInstance* clip, const char* path) {
  // A clip-mode walk of the path: unlike the lookups, it passes over the
  // access test, which then decides on the clip it found.
  if (clip == nullptr) clip = rootMovie();
  DisplayNode* start = clip != nullptr ? clip->displayNode() : nullptr;
  const StageView* view = stage();
  if (start == nullptr || path == nullptr || path[0] == 0 || view == nullptr) return true;
  TargetPathContext context;
  context.stageRoot = view->rootNode();
  context.legacy = inLegacyFrame();
  context.version = runningVersion();
  context.match = activeNameComparison();
  context.ignoreRootLock = rootLock() == RootLock::kIgnored;
  context.flags = kPathNoVariableLookups | (context.legacy ? static_cast<uint32_t>(kPathColonsAreText) : 0u);
  const TargetPathStop stop = TargetPath::walk(context, start, path, atoms());
  MovieInstance* found = stop.node != nullptr && stop.rest == nullptr ? stop.node->ownTimeline() : nullptr;
  if (found == nullptr || found->scriptObject() == nullptr) return true;
  return isSameDomainAsNode(found->scriptObject(), kValueAccessLevel);
}

void Player::queueUrlRequest(UrlRequestDraft& draft, MovieInstance* requester) {
  // Everything the request takes is made before the request itself, so
  // that nothing is allocated while it is not yet queued.
  ClipReference* reference = nullptr;
  if (requester != nullptr && requester->scriptObject() != nullptr) {
    reference = weakReferenceOf(*requester->scriptObject());
    if (reference == nullptr) return;
  }
  char* url = draft.url.copyText();
  char* target = draft.target.copyText();
  uint8_t* body = nullptr;
  if (draft.body.length() > 0) body = reinterpret_cast<uint8_t*>(duplicateBytes(draft.body.data(), draft.body.length()));
  StreamRequest* request = url != nullptr && target != nullptr && (body != nullptr || draft.body.length() == 0)
                               ? StreamRequest::create(collector())
                               : nullptr;
  if (request == nullptr) {
    freeMemory(url);
    freeMemory(target);
    freeMemory(body);
    return;
  }
  request->takeUrl(url);
  request->takeTarget(target);
  request->takePostData(body, draft.body.length());
  request->setFlags(draft.flags);
  request->setContext(draft.context);
  request->setRequester(reference);
  (void)queueStreamRequest(request);
}
