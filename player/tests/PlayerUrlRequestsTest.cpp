// URL requests: what the two request opcodes queue (URL, target, kind
// flags, post body) for each sandbox and revision, load targets, print
// URLs, and the tick's run of the queue: method calls, the hand-over to
// the load dispatcher and the notices of a refused load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/host/StreamRequest.h"
#include "movie/host/StreamRequestQueue.h"
#include "movie/script/ClipReference.h"
#include "movie/timeline/ActionRequests.h"
#include "net/SecurityContext.h"
#include "net/Url.h"
#include "player/UrlLoadDispatcher.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/memory/GcRef.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/NativeMembers.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

constexpr uint16_t kSprite = 10;
constexpr const char* kRemoteMovie = "http://movies.example/m.pmv";
constexpr const char* kLocalMovie = "file:///C|/movies/m.pmv";

// A print as the host was asked for it.
struct PrintCall {
  MovieInstance* clip;
  int32_t mode;
  std::string option;
};

// The player with its print operation watched.
class PrintingHost final : public Player {
 public:
  explicit PrintingHost(HostContext& host) : Player(host) {}
  bool printTarget(MovieInstance* clip, int32_t flags) override {
    const char* option = printOptionText();
    prints.push_back({clip, flags, option != nullptr ? option : ""});
    return true;
  }
  std::vector<PrintCall> prints;
};

// One queued request, read back.
struct Queued {
  std::string url;
  std::string target;
  uint32_t flags;
  std::string body;
  bool operator==(const Queued& other) const {
    return url == other.url && target == other.target && flags == other.flags && body == other.body;
  }
};

std::ostream& operator<<(std::ostream& out, const Queued& queued) {
  return out << "{" << queued.url << ", " << queued.target << ", 0x" << std::hex << queued.flags << std::dec << ", "
             << queued.body << "}";
}

// A root movie loaded from url with one sprite "clip" at depth 1 that
// holds the variables a and b, and code run on either.
class RequestScene {
 public:
  explicit RequestScene(const char* movieUrl = kRemoteMovie, int version = 8) {
    player = Player::createHosted<PrintingHost>(HostContext::process(), version);
    EXPECT_NE(player, nullptr);
    MovieBuilder builder(version);
    TimelineBuilder sprite;
    sprite.showFrame();
    sprite.end();
    builder.defineSprite(kSprite, sprite);
    builder.placeObject2(Placement::of(kSprite, 1, "clip"));
    builder.showFrame();
    m_bytes = builder.build();
    root = player->rootMovie();
    feed(*player, *root, m_bytes, m_bytes.size(), movieUrl);
    DisplayNode* node = root->displayNode()->firstChild.get();
    clip = node != nullptr ? node->ownTimeline() : nullptr;
    EXPECT_NE(clip, nullptr);
    if (clip != nullptr) {
      EXPECT_TRUE(clip->scriptObject()->putStringByCString("a", "1"));
      EXPECT_TRUE(clip->scriptObject()->putStringByCString("b", "x y"));
    }
  }
  ~RequestScene() { delete player; }
  RequestScene(const RequestScene&) = delete;
  RequestScene& operator=(const RequestScene&) = delete;

  // Runs code as an action of target (null: the root) under context (null:
  // the target's own).
  void run(BytecodeAssembler code, MovieInstance* target = nullptr, SecurityContext* context = nullptr) {
    if (target == nullptr) target = root;
    code.end();
    m_codes.push_back(toBytes(code));
    ActionRequest request;
    request.code = m_codes.back().data();
    request.available = static_cast<int32_t>(m_codes.back().size());
    request.target = target;
    request.targetObject = target->scriptObject();
    request.context = context;
    ActionQueue* queue = player->stage()->actionQueue(StageQueue::kNormal);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(enqueueAction(*queue, player, request));
    player->runQueuedActions();
  }

  std::vector<Queued> queued() const {
    std::vector<Queued> out;
    for (StreamRequest* request = player->urlRequests().first(); request != nullptr;
         request = StreamRequestQueue::next(*request)) {
      const char* body = reinterpret_cast<const char*>(request->postData());
      out.push_back({request->url(), request->target(), request->flags(),
                     body != nullptr ? std::string(body, static_cast<size_t>(request->postLength())) : ""});
    }
    return out;
  }
  std::string rootVariable(const char* name) { return member(*player, root->scriptObject(), name); }

  PrintingHost* player = nullptr;
  MovieInstance* root = nullptr;
  MovieInstance* clip = nullptr;

 private:
  ByteVector m_bytes;
  std::vector<ByteVector> m_codes;
};

// 0x83 with its two texts as operand bytes, cut to the bytes given.
BytecodeAssembler inlineRequest(const std::string& url, const std::string& target) {
  std::vector<uint8_t> operand(url.begin(), url.end());
  operand.push_back(0);
  operand.insert(operand.end(), target.begin(), target.end());
  operand.push_back(0);
  BytecodeAssembler code;
  code.op(ActionOpcode::kRequestUrl, operand);
  return code;
}

BytecodeAssembler stackRequest(const std::string& url, const std::string& target, uint8_t flags) {
  BytecodeAssembler code;
  code.pushString(url.c_str()).pushString(target.c_str());
  code.op(ActionOpcode::kRequestUrlFromStack, {flags});
  return code;
}

enum class Sandbox : uint8_t { kRemote, kLocalWithFiles };

const char* movieUrlFor(Sandbox sandbox) { return sandbox == Sandbox::kRemote ? kRemoteMovie : kLocalMovie; }

// ---------------------------------------------------------------------------
// 0x83
// ---------------------------------------------------------------------------

struct InlineCase {
  const char* url;
  const char* target;
  Sandbox sandbox;
  // What is queued in each revision; a null URL: nothing.
  const char* baseUrl;
  const char* laterUrl;
  const char* queuedTarget;
};

TEST(PlayerUrlRequests, TheInlineRequestQueuesItsTextsAsTheSandboxAllows) {
  const InlineCase cases[] = {
      {"http://a.example/x?q=1#f", "_blank", Sandbox::kRemote, "http://a.example/x?q=1#f",
       "http://a.example/x?q=1#f", "_blank"},
      // Code that may read local files sends neither query nor fragment.
      {"http://a.example/x?q=1#f", "_blank", Sandbox::kLocalWithFiles, "http://a.example/x", "http://a.example/x",
       "_blank"},
      {"http://a.example/x#f?q", "w", Sandbox::kLocalWithFiles, "http://a.example/x", "http://a.example/x", "w"},
      {"?q=1", "w", Sandbox::kLocalWithFiles, nullptr, nullptr, ""},
      {"#f", "w", Sandbox::kLocalWithFiles, nullptr, nullptr, ""},
      {"?q=1", "w", Sandbox::kRemote, "?q=1", "?q=1", "w"},
      // The later revision leaves the player's own URLs whole.
      {"callmethod:f,a?b", "", Sandbox::kLocalWithFiles, "callmethod:f,a", "callmethod:f,a?b", ""},
      {"PRINTVECTOR:x#y", "", Sandbox::kLocalWithFiles, "PRINTVECTOR:x", "PRINTVECTOR:x#y", ""},
      // A print URL names its clip by its slash path.
      {"printvector:", "clip", Sandbox::kRemote, "printvector:", "printvector:", "/clip"},
      {"PrintBitmap:", "clip", Sandbox::kRemote, "PrintBitmap:", "PrintBitmap:", "/clip"},
      {"printvector:", "missing", Sandbox::kRemote, "printvector:", "printvector:", "missing"},
      {"http://a.example/", "clip", Sandbox::kRemote, "http://a.example/", "http://a.example/", "clip"},
      {"", "", Sandbox::kRemote, "", "", ""},
  };
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " -> " + c.target);
    RequestScene scene(movieUrlFor(c.sandbox));
    scene.run(inlineRequest(c.url, c.target));
    const char* url = isLaterRevision() ? c.laterUrl : c.baseUrl;
    if (url == nullptr) {
      EXPECT_TRUE(scene.queued().empty());
      continue;
    }
    EXPECT_EQ(scene.queued(), (std::vector<Queued>{{url, c.queuedTarget, 0, ""}}));
  }
}

// Operand texts without their terminators end with the operand; a missing
// operand is two empty texts.
TEST(PlayerUrlRequests, AnInlineRequestCutShortReadsWhatIsThere) {
  struct Cut {
    std::vector<uint8_t> operand;
    Queued expected;
  };
  const Cut cuts[] = {
      {{'a', 'b'}, {"ab", "", 0, ""}},
      {{'a', 0, 'w'}, {"a", "w", 0, ""}},
      {{}, {"", "", 0, ""}},
  };
  for (const Cut& cut : cuts) {
    RequestScene scene;
    BytecodeAssembler code;
    code.op(ActionOpcode::kRequestUrl, cut.operand);
    scene.run(code);
    EXPECT_EQ(scene.queued(), std::vector<Queued>{cut.expected});
  }
}

// The later revision drops a request into a level when the requesting
// code may not reach the root movie.
TEST(PlayerUrlRequests, ALevelRequestOfCodeThatMayNotReachTheRootIsDroppedInTheLaterRevision) {
  TestSecurityContexts contexts;
  SecurityContext* foreign = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(foreign, nullptr);
  RequestScene scene;
  scene.run(inlineRequest("http://a.example/m.pmv", "_layer1"), nullptr, foreign);
  scene.run(stackRequest("http://a.example/m.pmv", "_layer2", 0x40), nullptr, foreign);
  // Clip targets are not levels.
  scene.run(inlineRequest("http://a.example/m.pmv", "clip"), nullptr, foreign);
  std::vector<Queued> expected;
  if (!isLaterRevision()) {
    expected.push_back({"http://a.example/m.pmv", "_layer1", 0, ""});
    expected.push_back({"http://a.example/m.pmv", "_layer2", 0, ""});
  }
  expected.push_back({"http://a.example/m.pmv", "clip", 0, ""});
  EXPECT_EQ(scene.queued(), expected);
  // Code of the root's own context loads into levels in both.
  RequestScene own;
  own.run(inlineRequest("http://a.example/m.pmv", "_layer1"));
  EXPECT_EQ(own.queued().size(), 1u);
}

// ---------------------------------------------------------------------------
// 0x9A
// ---------------------------------------------------------------------------

struct StackCase {
  const char* url;
  const char* target;
  uint8_t flags;
  Sandbox sandbox;
  // What is queued; a null URL: nothing.
  const char* queuedUrl;
  const char* queuedTarget;
  uint32_t queuedFlags;
  const char* body;
};

TEST(PlayerUrlRequests, TheStackRequestSendsTheClipsVariablesByItsMethod) {
  const StackCase cases[] = {
      {"http://a.example/p", "_blank", 0x00, Sandbox::kRemote, "http://a.example/p", "_blank", 0x00, ""},
      {"http://a.example/p", "_blank", 0x01, Sandbox::kRemote, "http://a.example/p?a=1&b=x+y", "_blank", 0x01, ""},
      // A bare host gets its path's '/' before the variables.
      {"http://a.example", "w", 0x01, Sandbox::kRemote, "http://a.example/?a=1&b=x+y", "w", 0x01, ""},
      {"http://a.example/p?z=2", "w", 0x01, Sandbox::kRemote, "http://a.example/p?z=2&a=1&b=x+y", "w", 0x01, ""},
      {"", "w", 0x01, Sandbox::kRemote, "?a=1&b=x+y", "w", 0x01, ""},
      {"http://a.example/p", "w", 0x02, Sandbox::kRemote, "http://a.example/p", "w", 0x02, "a=1&b=x+y"},
      // The no-body scheme drops the body, blanks before it or not.
      {"file:///C|/x.txt", "w", 0x02, Sandbox::kRemote, "file:///C|/x.txt", "w", 0x02, ""},
      {" \tFILE:///C|/x.txt", "w", 0x02, Sandbox::kRemote, " \tFILE:///C|/x.txt", "w", 0x02, ""},
      {"files://a.example/p", "w", 0x02, Sandbox::kRemote, "files://a.example/p", "w", 0x02, "a=1&b=x+y"},
      // Other methods send nothing.
      {"http://a.example/p", "w", 0x03, Sandbox::kRemote, "http://a.example/p", "w", 0x03, ""},
      // Code that may read local files sends no variables, and no query.
      {"http://a.example/p?z=2", "w", 0x01, Sandbox::kLocalWithFiles, "http://a.example/p", "w", 0x01, ""},
      {"http://a.example/p", "w", 0x02, Sandbox::kLocalWithFiles, "http://a.example/p", "w", 0x02, ""},
      {"#top", "w", 0x01, Sandbox::kLocalWithFiles, nullptr, nullptr, 0, nullptr},
      // Load targets: levels lose flag 0x40, clips become slash paths.
      {"http://a.example/m.pmv", "_layer2", 0x40, Sandbox::kRemote, "http://a.example/m.pmv", "_layer2", 0x00, ""},
      {"http://a.example/m.pmv", "/clip", 0x40, Sandbox::kRemote, "http://a.example/m.pmv", "/clip", 0x40, ""},
      {"http://a.example/m.pmv", "_rootClip.clip", 0x40, Sandbox::kRemote, "http://a.example/m.pmv", "/clip", 0x40,
       ""},
      {"http://a.example/m.pmv", "/", 0x40, Sandbox::kRemote, "http://a.example/m.pmv", "_layer0", 0x00, ""},
      {"http://a.example/m.pmv", "..", 0x40, Sandbox::kRemote, "http://a.example/m.pmv", "_layer0", 0x00, ""},
      {"http://a.example/m.pmv", "missing", 0x40, Sandbox::kRemote, nullptr, nullptr, 0, nullptr},
      {"http://a.example/m.pmv", "", 0x40, Sandbox::kRemote, nullptr, nullptr, 0, nullptr},
      // With 0x40 the method is the low six bits; the variables still go.
      {"http://a.example/v", "/clip", 0x41, Sandbox::kRemote, "http://a.example/v?a=1&b=x+y", "/clip", 0x41, ""},
      {"http://a.example/v", "_layer1", 0x42, Sandbox::kRemote, "http://a.example/v", "_layer1", 0x02,
       "a=1&b=x+y"},
      // Without it, the low seven: 0x81 is method 1 into the clip.
      {"http://a.example/v", "/clip", 0x81, Sandbox::kRemote, "http://a.example/v?a=1&b=x+y", "/clip", 0x81, ""},
      {"http://a.example/v", "/clip", 0xC0, Sandbox::kRemote, "http://a.example/v", "/clip", 0xC0, ""},
      // Print URLs name their clip by slash path, as 0x83's do.
      {"printvector:", "/clip", 0x00, Sandbox::kRemote, "printvector:", "/clip", 0x00, ""},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " -> " + c.target + " flags " + std::to_string(c.flags));
    RequestScene scene(movieUrlFor(c.sandbox));
    scene.run(stackRequest(c.url, c.target, c.flags), scene.clip);
    if (c.queuedUrl == nullptr) {
      EXPECT_TRUE(scene.queued().empty());
      continue;
    }
    EXPECT_EQ(scene.queued(), (std::vector<Queued>{{c.queuedUrl, c.queuedTarget, c.queuedFlags, c.body}}));
  }
}

// Values of any kind are taken as text; script run by the conversion
// cannot leave the stack unbalanced, and a huge URL is queued whole.
TEST(PlayerUrlRequests, TheStackRequestTakesTheTextOfItsValuesWhateverTheirSize) {
  RequestScene scene;
  BytecodeAssembler code;
  code.pushNumber(12.5).pushInteger(3).op(ActionOpcode::kRequestUrlFromStack, {0});
  scene.run(code);
  const std::string huge = "http://a.example/" + std::string(200000, 'x');
  ASSERT_TRUE(scene.clip->scriptObject()->putStringByCString("huge", huge.c_str()));
  BytecodeAssembler hugeRequest;
  hugeRequest.pushString("huge").op(ActionOpcode::kGetVariable).pushString("w");
  hugeRequest.op(ActionOpcode::kRequestUrlFromStack, {0x01});
  scene.run(hugeRequest, scene.clip);
  const std::vector<Queued> queued = scene.queued();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0], (Queued{"12.5", "3", 0, ""}));
  EXPECT_EQ(queued[1].url, huge + "?a=1&b=x+y&huge=" + huge.substr(0, 4) + "%3A%2F%2Fa%2Eexample%2F" +
                               std::string(200000, 'x'));
  // With nothing on the stack both texts are of undefined.
  RequestScene empty;
  BytecodeAssembler bare;
  bare.op(ActionOpcode::kRequestUrlFromStack, {0});
  empty.run(bare);
  EXPECT_EQ(empty.queued().size(), 1u);
}

// Variables load only into a clip the requesting code may reach.
TEST(PlayerUrlRequests, VariablesAreNotRequestedForAClipTheCodeMayNotReach) {
  TestSecurityContexts contexts;
  SecurityContext* foreign = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(foreign, nullptr);
  RequestScene scene;
  scene.run(stackRequest("http://a.example/v", "/clip", 0x80), scene.clip, foreign);
  EXPECT_TRUE(scene.queued().empty());
  // A path that names no clip is not refused here.
  scene.run(stackRequest("http://a.example/v", "/missing", 0x80), scene.clip, foreign);
  EXPECT_EQ(scene.queued(), (std::vector<Queued>{{"http://a.example/v", "/missing", 0x80, ""}}));
  RequestScene own;
  own.run(stackRequest("http://a.example/v", "/clip", 0x80), own.clip);
  EXPECT_EQ(own.queued(), (std::vector<Queued>{{"http://a.example/v", "/clip", 0x80, ""}}));
}

// Memory that fails anywhere on the way loses the request whole: what is
// queued is the full request or nothing, and nothing crashes.
TEST(PlayerUrlRequests, ARequestMadeWhileMemoryFailsIsQueuedWholeOrNotAtAll) {
  const Queued whole{"http://a.example/v", "/clip", 0x42, "a=1&b=x+y"};
  for (size_t failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    RequestScene scene;
    setAllocationFailureCountdown(failing);
    scene.run(stackRequest("http://a.example/v", "/clip", 0x42), scene.clip);
    const bool failed = allocationFailureCountdown() == 0;
    setAllocationFailureCountdown(0);
    const std::vector<Queued> queued = scene.queued();
    if (!queued.empty()) {
      EXPECT_EQ(queued, std::vector<Queued>{whole});
    }
    if (!failed) {
      EXPECT_EQ(queued, std::vector<Queued>{whole});
      break;
    }
    ASSERT_LT(failing, 10000u);
  }
}

// ---------------------------------------------------------------------------
// Load targets
// ---------------------------------------------------------------------------

TEST(PlayerUrlRequests, LoadTargetsAreLevelsOrSlashPathsOfClips) {
  RequestScene scene;
  struct TargetCase {
    const char* text;
    bool fromClip;
    const char* expected;  // null: no target
    bool level;
  };
  const TargetCase cases[] = {
      {"_layer3", false, "_layer3", true},
      {"_layer3/", false, "_layer3/", true},
      {"_layer3/x", false, nullptr, false},
      {"clip", false, "/clip", false},
      {"/clip", true, "/clip", false},
      {"/", true, "_layer0", true},
      {"_parentClip", true, "_layer0", true},
      {"_rootClip", false, "_layer0", true},
      {"missing", true, nullptr, false},
      {"", false, nullptr, false},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t flags = StreamRequest::kLoadIntoTarget | 0x01;
    char* resolved = scene.player->resolveLoadTarget(c.text, c.fromClip ? scene.clip : scene.root, &flags);
    if (c.expected == nullptr) {
      EXPECT_EQ(resolved, nullptr);
      continue;
    }
    ASSERT_NE(resolved, nullptr);
    EXPECT_STREQ(resolved, c.expected);
    EXPECT_EQ(flags, c.level ? 0x01u : 0x41u);
    freeMemory(resolved);
  }
}

// A clip that locks its root keeps "/" for itself in a version-8 movie;
// content before version 8 has the lock ignored and loads into level 0.
TEST(PlayerUrlRequests, TheRootOfALockedClipIsItselfOnlyFromVersion8) {
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    RequestScene scene(kRemoteMovie, version);
    scene.clip->displayNode()->setFlagBits(DisplayNodeFlag::kScriptOption, true);
    scene.run(stackRequest("http://a.example/m.pmv", "/", 0x40), scene.clip);
    const Queued expected = version >= 8 ? Queued{"http://a.example/m.pmv", "/clip", 0x40, ""}
                                         : Queued{"http://a.example/m.pmv", "_layer0", 0x00, ""};
    EXPECT_EQ(scene.queued(), std::vector<Queued>{expected});
    EXPECT_EQ(scene.player->rootLock(), RootLock::kHonoured);
  }
}

// ---------------------------------------------------------------------------
// Print URLs
// ---------------------------------------------------------------------------

TEST(PlayerUrlRequests, PrintUrlsPrintTheirClipInTheirMode) {
  struct PrintCase {
    const char* url;
    const char* target;
    int32_t result;
    bool clip;  // the named clip, or the whole stage
    int32_t mode;
    const char* option;
  };
  const PrintCase cases[] = {
      {"printvector:", "", 1, false, 0x01, ""},
      {"Printvector:", "/clip", 1, true, 0x01, ""},
      {"printbitmap:", "clip", 1, true, 0x21, ""},
      {"PRINTVECTOR:FrameBounds", "", 1, false, 0x11, ""},
      {"printvector:moviebounds", "", 1, false, 0x09, ""},
      {"printbitmap:framebounds", "", 1, false, 0x31, ""},
      {"printbitmap:moviebounds", "", 1, false, 0x29, ""},
      {"printvector:#2-3", "", 1, false, 0x01, "#2-3"},
      {"printvector:", "missing", 1, false, 0x01, ""},
      {"http://a.example/print:", "", 0, false, 0, ""},
      {"prin:", "", 0, false, 0, ""},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.target);
    RequestScene scene;
    EXPECT_EQ(scene.player->handlePrintUrl(c.url, c.target), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(scene.player->prints.empty());
      continue;
    }
    ASSERT_EQ(scene.player->prints.size(), 1u);
    EXPECT_EQ(scene.player->prints[0].clip, c.clip ? scene.clip : nullptr);
    EXPECT_EQ(scene.player->prints[0].mode, c.mode);
    EXPECT_EQ(scene.player->prints[0].option, c.option);
    EXPECT_EQ(scene.player->printOptionText(), nullptr);
  }
}

// A clip the running code may not reach is not printed alone: the stage is.
TEST(PlayerUrlRequests, APrintOfAClipTheCodeMayNotReachPrintsTheStage) {
  TestSecurityContexts contexts;
  SecurityContext* foreign = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(foreign, nullptr);
  RequestScene scene;
  SecurityScope scope(scene.player, foreign);
  EXPECT_EQ(scene.player->handlePrintUrl("printvector:", "/clip"), 1);
  ASSERT_EQ(scene.player->prints.size(), 1u);
  EXPECT_EQ(scene.player->prints[0].clip, nullptr);
}

// A print request that a clip's code queued prints at the next run.
TEST(PlayerUrlRequests, AQueuedPrintRequestPrintsWhenTheQueueRuns) {
  RequestScene scene;
  scene.run(inlineRequest("printbitmap:moviebounds", "_parentClip"), scene.clip);
  EXPECT_TRUE(scene.player->prints.empty());
  scene.player->runUrlRequests(false);
  ASSERT_EQ(scene.player->prints.size(), 1u);
  EXPECT_EQ(scene.player->prints[0].clip, scene.root);
  EXPECT_EQ(scene.player->prints[0].mode, 0x29);
  EXPECT_TRUE(scene.player->urlRequests().isEmpty());
}

// ---------------------------------------------------------------------------
// Running the queue
// ---------------------------------------------------------------------------

// function hit(x) { /:log = /:log + "[" + x + "]" } and one that queues
// a call of itself, defined on the clip.
BytecodeAssembler defineMethods() {
  BytecodeAssembler hit;
  hit.pushString("/:log").pushString("/:log").op(ActionOpcode::kGetVariable);
  hit.pushString("[").op(ActionOpcode::kStringConcat);
  hit.pushString("x").op(ActionOpcode::kGetVariable).op(ActionOpcode::kStringConcat);
  hit.pushString("]").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  BytecodeAssembler again;
  again.pushString("/:log").pushString("/:log").op(ActionOpcode::kGetVariable);
  again.pushString("again").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  again.op(ActionOpcode::kRequestUrl, {'c', 'a', 'l', 'l', 'm', 'e', 't', 'h', 'o', 'd', ':', 'a', 'g', 'a',
                                             'i', 'n', 0, 0});
  BytecodeAssembler code;
  code.defineFunction("hit", {"x"}, hit);
  code.defineFunction("again", {}, again);
  code.pushString("/:log").pushString("").op(ActionOpcode::kSetVariable);
  return code;
}

TEST(PlayerUrlRequests, AMethodCallUrlCallsTheRequestingClipsMethod) {
  RequestScene scene;
  scene.run(defineMethods(), scene.clip);
  scene.run(inlineRequest("callmethod:hit,a,b?c", ""), scene.clip);
  scene.run(stackRequest("CallMethod:hit", "", 0), scene.clip);
  scene.run(inlineRequest("callmethod:nothing,x", ""), scene.clip);
  scene.run(inlineRequest("callmethod:", ""), scene.clip);
  EXPECT_EQ(scene.rootVariable("log"), "");
  scene.player->runUrlRequests(false);
  // The argument is all that follows the first comma; no comma, no argument.
  const std::string undefinedText = scene.player->runningVersion() >= 7 ? "undefined" : "";
  EXPECT_EQ(scene.rootVariable("log"), "[a,b?c][" + undefinedText + "]");
  EXPECT_TRUE(scene.player->urlRequests().isEmpty());
  EXPECT_EQ(scene.player->valueStack().top(), 0);
}

// A method that queues a call of itself runs once a run: the queue does
// not grow under the run that drains it.
TEST(PlayerUrlRequests, ARunServesOnlyTheRequestsQueuedBeforeIt) {
  RequestScene scene;
  scene.run(defineMethods(), scene.clip);
  scene.run(inlineRequest("callmethod:again", ""), scene.clip);
  scene.player->runUrlRequests(false);
  EXPECT_EQ(scene.rootVariable("log"), "again");
  EXPECT_EQ(scene.queued(), (std::vector<Queued>{{"callmethod:again", "", 0, ""}}));
  scene.player->runUrlRequests(false);
  EXPECT_EQ(scene.rootVariable("log"), "againagain");
  // Discarding calls nothing.
  scene.player->runUrlRequests(true);
  EXPECT_TRUE(scene.player->urlRequests().isEmpty());
  EXPECT_EQ(scene.rootVariable("log"), "againagain");
}

// Queued and in-flight requests, and what they name, survive collections,
// including those that the script a request runs sets off.
TEST(PlayerUrlRequests, RequestsAndWhatTheyNameSurviveCollections) {
  RequestScene scene;
  scene.run(defineMethods(), scene.clip);
  scene.run(inlineRequest("callmethod:hit,one", ""), scene.clip);
  scene.run(stackRequest("callmethod:hit,two", "", 0x02), scene.clip);
  scene.player->collector().collect();
  scene.player->collector().collect();
  const std::vector<Queued> queued = scene.queued();
  ASSERT_EQ(queued.size(), 2u);
  // The body holds the clip's functions too.
  EXPECT_EQ(queued[1].body.rfind("a=1&b=x+y&hit=", 0), 0u) << queued[1].body;
  scene.player->collector().setTortureMode(TortureMode::kOn);
  scene.player->runUrlRequests(false);
  scene.player->collector().setTortureMode(TortureMode::kOff);
  EXPECT_EQ(scene.rootVariable("log"), "[one][two]");
}

// What the network's dispatcher sees of each request.
class RecordingDispatcher final : public UrlLoadDispatcher {
 public:
  struct Seen {
    std::string url;
    std::string target;
    MovieInstance* clip;
  };
  Outcome dispatch(Player&, StreamRequest& request, const Url& url, MovieInstance* target) override {
    seen.push_back({url.text(), request.target(), target});
    if (outcome == Outcome::kHandedOver) kept.push_back(&request);
    return outcome;
  }
  Outcome outcome = Outcome::kDone;
  std::vector<Seen> seen;
  std::vector<StreamRequest*> kept;
};

TEST(PlayerUrlRequests, RequestsWithATargetGoToTheDispatcherInOrder) {
  TestSecurityContexts contexts;
  SecurityContext* foreign = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(foreign, nullptr);
  RequestScene scene;
  RecordingDispatcher dispatcher;
  scene.player->setLoadDispatcher(&dispatcher);
  scene.run(inlineRequest("http://a.example/1", "clip"), scene.clip);
  scene.run(inlineRequest("http://a.example/2", ""), scene.clip);
  scene.run(inlineRequest("http://a.example/3", "_blank"), scene.clip);
  scene.run(stackRequest("http://a.example/4", "/clip", 0x40), scene.clip);
  scene.player->runUrlRequests(false);
  // A request without a target goes nowhere; a window name names no clip.
  ASSERT_EQ(dispatcher.seen.size(), 3u);
  EXPECT_EQ(dispatcher.seen[0].url, "http://a.example/1");
  EXPECT_EQ(dispatcher.seen[0].clip, scene.clip);
  EXPECT_EQ(dispatcher.seen[1].target, "_blank");
  EXPECT_EQ(dispatcher.seen[1].clip, nullptr);
  EXPECT_EQ(dispatcher.seen[2].clip, scene.clip);
  EXPECT_TRUE(scene.player->urlRequests().isEmpty());
  // Run under a context that may not reach the clip, the request keeps its
  // target text but names no clip.
  dispatcher.seen.clear();
  scene.run(inlineRequest("http://a.example/5", "clip"), scene.clip);
  {
    SecurityScope scope(scene.player, foreign);
    scene.player->runUrlRequests(false);
  }
  ASSERT_EQ(dispatcher.seen.size(), 1u);
  EXPECT_EQ(dispatcher.seen[0].target, "clip");
  EXPECT_EQ(dispatcher.seen[0].clip, nullptr);
  // A request handed over is the dispatcher's.
  dispatcher.outcome = UrlLoadDispatcher::Outcome::kHandedOver;
  scene.run(inlineRequest("http://a.example/6", "clip"), scene.clip);
  scene.player->runUrlRequests(false);
  ASSERT_EQ(dispatcher.kept.size(), 1u);
  EXPECT_STREQ(dispatcher.kept[0]->url(), "http://a.example/6");
  delete dispatcher.kept[0];
  scene.player->setLoadDispatcher(nullptr);
}

// Keeps a new object of the player alive (counted) for the test; made
// after the player, so it lets go first.
class HeldObject {
 public:
  explicit HeldObject(Player& player) { m_ref.assign(player.newScriptObject(4)); }
  ~HeldObject() { m_ref.assign(nullptr); }
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
  ScriptObject* get() const { return m_ref.get(); }

 private:
  GcRef<ScriptObject> m_ref;
};

// The arguments of the notices a refused load sends.
std::vector<std::string> g_notices;

void recordNotice(NativeCall& call) {
  std::string text = call.argumentCount == 0 ? "()" : "";
  for (int32_t i = 0; i < call.argumentCount; ++i) {
    char* argument = call.player->valueToCString(call.arguments[i]);
    text += (i == 0 ? "" : "|") + std::string(argument);
    freeMemory(argument);
  }
  g_notices.push_back(text);
  call.result = ScriptValue::undefined();
}

// Without network every load is refused: a data object hears that its
// load finished with undefined, a listener that it failed, once.
TEST(PlayerUrlRequests, ARefusedLoadTellsTheDataObjectAndTheListener) {
  g_notices.clear();
  RequestScene scene;
  Player& player = *scene.player;
  const HeldObject heldLoader(player), heldListener(player), heldPlain(player);
  ScriptObject* loader = heldLoader.get();
  ScriptObject* listener = heldListener.get();
  ScriptObject* plain = heldPlain.get();
  ASSERT_TRUE(loader != nullptr && listener != nullptr && plain != nullptr);
  loader->setKind(ObjectKind::kVariablesLoader);
  for (ScriptObject* object : {loader, plain}) {
    ASSERT_NE(player.defineNativeMethod(*object, PlayerNames::kDataLoadFinishedName, recordNotice, 0), nullptr);
  }
  ASSERT_NE(player.defineNativeMethod(*listener, PlayerNames::kLoadFailedName, recordNotice, 0), nullptr);
  StreamRequest* data = StreamRequest::create(player.collector());
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->setUrl("http://a.example/vars.txt"));
  data->setTargetObject(loader);
  ASSERT_TRUE(player.queueStreamRequest(data));
  StreamRequest* other = StreamRequest::create(player.collector());
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->setUrl("http://a.example/other.txt"));
  other->setTargetObject(plain);
  ASSERT_TRUE(player.queueStreamRequest(other));
  StreamRequest* load = StreamRequest::create(player.collector());
  ASSERT_NE(load, nullptr);
  ASSERT_TRUE(load->setUrl("http://a.example/m.pmv"));
  ASSERT_TRUE(load->setTarget("/clip"));
  load->setRequester(weakReferenceOf(*scene.clip->scriptObject()));
  load->setListener(listener);
  ASSERT_TRUE(player.queueStreamRequest(load));
  player.runUrlRequests(false);
  EXPECT_EQ(g_notices, (std::vector<std::string>{"undefined", "_layer0.clip|URL access refused|0"}));
  EXPECT_TRUE(player.urlRequests().isEmpty());
  EXPECT_EQ(player.valueStack().top(), 0);
}

// A load for a target object takes the place of the one queued for it
// from version 8, and for the data-object kinds in any version.
TEST(PlayerUrlRequests, ANewerLoadForTheSameObjectReplacesTheQueuedOne) {
  struct ReplaceCase {
    int version;
    uint32_t flags;
    size_t queued;
  };
  for (const ReplaceCase& c : {ReplaceCase{7, 0x80, 2}, ReplaceCase{8, 0x80, 1}, ReplaceCase{7, 0x1000, 1},
                               ReplaceCase{7, 0x800, 1}, ReplaceCase{7, 0x4000, 1}, ReplaceCase{7, 0x1001, 2}}) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.flags));
    RequestScene scene(kRemoteMovie, c.version);
    Player& player = *scene.player;
    const HeldObject held(player);
    ScriptObject* object = held.get();
    ASSERT_NE(object, nullptr);
    scene.run(inlineRequest("http://a.example/first", "w"));
    for (const char* url : {"http://a.example/1", "http://a.example/2"}) {
      StreamRequest* request = StreamRequest::create(player.collector());
      ASSERT_NE(request, nullptr);
      ASSERT_TRUE(request->setUrl(url));
      request->setFlags(c.flags);
      request->setTargetObject(object);
      ASSERT_TRUE(player.queueStreamRequest(request));
    }
    scene.run(inlineRequest("http://a.example/last", "w"));
    const std::vector<Queued> queued = scene.queued();
    ASSERT_EQ(queued.size(), c.queued + 2);
    EXPECT_EQ(queued.front().url, "http://a.example/first");
    EXPECT_EQ(queued[c.queued].url, "http://a.example/2");
    EXPECT_EQ(queued.back().url, "http://a.example/last");
  }
}

// Requests left in the queue go with the player.
TEST(PlayerUrlRequests, ThePlayerDeletesTheRequestsItLeavesQueued) {
  EXPECT_TRUE(leavesNothingBehind([] {
    RequestScene scene;
    scene.run(stackRequest("http://a.example/p", "w", 0x02), scene.clip);
    EXPECT_EQ(scene.queued().size(), 1u);
  }));
}

}  // namespace
