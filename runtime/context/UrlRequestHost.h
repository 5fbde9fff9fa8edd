// UrlRequestHost: what the URL-request opcodes (queueing stream requests) ask of the layer that owns clips. The player answers it.
#pragma once

#include <cstdint>

#include "runtime/text/ByteString.h"

class MovieInstance;
class SecurityContext;

// A URL request as the request opcodes build it, before the player makes
// it a queued stream request.
struct UrlRequestDraft {
  // The kind bits of a request that the opcodes set.
  static constexpr uint32_t kMethodMask = 0x03;        //!< 0 no variables, 1 in the URL, 2 as a post body
  static constexpr uint32_t kLoadIntoTarget = 0x40;    //!< the target is a clip or level to load a movie into
  static constexpr uint32_t kLoadVariables = 0x80;     //!< the target receives loaded variables
  static constexpr uint32_t kMethodInUrl = 1;
  static constexpr uint32_t kMethodPostBody = 2;

  ByteString url;
  ByteString target;
  ByteString body;  //!< the post body; unset: none
  uint32_t flags = 0;
  SecurityContext* context = nullptr;  //!< the requesting code's context; not owned
};

class UrlRequestHost {
 public:
  // ---- URL requests ----
  // The URL begins (letter case ignored) with one of the two print prefixes.
  virtual bool isPrintUrl(const char* url) const = 0;
  // The URL begins (letter case ignored) with one of the player's own
  // prefixes, which name no file or network resource.
  virtual bool isPlayerUrl(const char* url) const = 0;
  // The URL's scheme (the text before the first ':' after leading blanks
  // and control characters) is the one that never takes a post body.
  virtual bool hasNoBodyScheme(const char* url) const = 0;
  // The security context a request records: the requesting code's.
  virtual SecurityContext* requestSecurityContext() const = 0;
  // The context runs in the local sandbox that may read files (and so
  // may send nothing of its own to the network).
  virtual bool isLocalWithFileAccess(const SecurityContext* context) const = 0;
  // The later revision's test before a request loads into a level: the
  // current security context may reach the root movie's.
  virtual bool mayLoadIntoLevel() const = 0;
  // The level or clip target of a load request's target text from clip's
  // code, as a new allocMemory text; flag kLoadIntoTarget is cleared in
  // *flags when it names a level. Null when it names no target. Root locks
  // are ignored on the way unless clip's root movie, or the movie that root
  // is shown in, is of version 8 or later.
  [[nodiscard]] virtual char* resolveLoadTarget(const char* text, MovieInstance* clip, uint32_t* flags) = 0;
  // Appends the clip's variables to text, URL-encoded (ByteString::
  // appendUrlVariables with the clip's script object and movie version).
  // False when memory fails.
  [[nodiscard]] virtual bool appendClipVariables(MovieInstance& clip, ByteString& text, QuestionMark mark) = 0;
  // Whether loaded variables may go to the clip that path names from clip
  // (null: the root movie). The path is walked past the access test that
  // lookups make; a clip found that the running code may not reach refuses,
  // a path that names no clip does not.
  virtual bool mayLoadVariablesInto(MovieInstance* clip, const char* path) = 0;
  // Takes the draft's texts into a stream request on behalf of requester
  // (the clip whose code asked; null: none) and queues it for the next
  // tick. Nothing is queued when memory fails or the queue refuses it.
  virtual void queueUrlRequest(UrlRequestDraft& draft, MovieInstance* requester) = 0;

 protected:
  ~UrlRequestHost() = default;
};
