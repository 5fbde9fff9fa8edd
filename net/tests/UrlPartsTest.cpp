// URLs compared by their normalised parts: texts that name one resource
// are the same URL, and a URL lies under a prefix only at a path boundary
// of the same scheme, user, host and port.
#include "net/UrlParts.h"

#include <gtest/gtest.h>

#include "tests/support/LeakCheck.h"

namespace {

TEST(UrlParts, TextsThatNameOneResourceAreTheSameUrl) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://example.com/crossdomain.xml", "http://example.com/crossdomain.xml", true},
      {"HTTP://Example.COM/a", "http://example.com/a", true},
      {"http://example.com:80/a", "http://example.com/a", true},
      {"https://example.com:443/a", "https://example.com/a", true},
      {"http://example.com:/a", "http://example.com/a", true},
      {"http://example.com", "http://example.com/", true},
      {"http://example.com/a/./b/../c", "http://example.com/a/c", true},
      {"http://example.com/../../a", "http://example.com/a", true},
      {"http://example.com/a/..", "http://example.com/", true},
      {"http://example.com/%7euser/%2e%2E/x", "http://example.com/x", true},
      {"http://example.com/a%2fb", "http://example.com/a%2Fb", true},
      {"http://example.com/a b", "http://example.com/a%20b", true},
      {"http://example.com/a#part", "http://example.com/a", true},
      {"http://example.com/a?x=1", "http://example.com/a?x=%31", true},
      {"file://localhost/c/p.xml", "file:///c/p.xml", true},
      {"http://[::1]:8080/a", "http://[::1]:8080/a", true},
      // Different resources.
      {"http://example.com:8080/a", "http://example.com/a", false},
      {"https://example.com/a", "http://example.com/a", false},
      {"http://example.com/A", "http://example.com/a", false},
      {"http://example.com/a%2Fb", "http://example.com/a/b", false},
      {"http://example.com/a?x=1", "http://example.com/a", false},
      {"http://example.com/a?", "http://example.com/a", false},
      {"http://user@example.com/a", "http://example.com/a", false},
      {"http://example.com@evil.example/a", "http://example.com/a", false},
      {"http://example.com.evil.example/a", "http://example.com/a", false},
      {"http://example.com/a/", "http://example.com/a", false},
      // Texts that are not absolute URLs never match, not even themselves.
      {"/crossdomain.xml", "/crossdomain.xml", false},
      {"", "", false},
      {"http://example.com:99999/a", "http://example.com:99999/a", false},
      {"http://example.com:8x/a", "http://example.com:8x/a", false},
      {"http://[::1/a", "http://[::1/a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    // Both orders are asked, since the answer must not depend on which text comes first.
    EXPECT_EQ(isSameUrl(c.a, c.b), c.same);
    EXPECT_EQ(isSameUrl(c.b, c.a), c.same);
  }
  // A null text counts as one that does not parse, so it matches nothing.
  EXPECT_FALSE(isSameUrl(nullptr, "http://example.com/"));
}

// The paths are compared after normalising, so "/builtin/../private" is "/private" and falls
// outside "/builtin/". For the prefix "/builtin", "/builtin/x" goes on with '/' and lies under it,
// while "/builtinx" goes on with 'x' and does not. With its final '/' the prefix no longer covers
// "/builtin" itself.
TEST(UrlParts, AUrlLiesUnderAPrefixAtAPathBoundary) {
  const struct {
    const char* url;
    const char* prefix;
    bool under;
  } cases[] = {
      {"https://host.invalid/builtin/policy.xml", "https://host.invalid/builtin/", true},
      {"https://HOST.invalid:443/builtin/a/b", "https://host.invalid/builtin/", true},
      {"https://host.invalid/builtin/", "https://host.invalid/builtin/", true},
      {"https://host.invalid/builtin/x", "https://host.invalid/builtin", true},
      {"https://host.invalid/builtin", "https://host.invalid/builtin", true},
      {"https://host.invalid/builtinx", "https://host.invalid/builtin", false},
      {"https://host.invalid/builtin", "https://host.invalid/builtin/", false},
      {"https://host.invalid/builtin/../private", "https://host.invalid/builtin/", false},
      {"https://host.invalid/builtin/%2e%2e/private", "https://host.invalid/builtin/", false},
      {"http://host.invalid/builtin/a", "https://host.invalid/builtin/", false},
      {"https://host.invalid:8443/builtin/a", "https://host.invalid/builtin/", false},
      {"https://host.invalid.evil.example/builtin/a", "https://host.invalid/builtin/", false},
      {"https://host.invalid@evil.example/builtin/a", "https://host.invalid/builtin/", false},
      {"https://host.invalid/builtin/a", "https://host.invalid/builtin/?x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url << " under " << c.prefix);
    // Unlike sameness, this relation has a direction, so each pair is asked one way only:
    // "/builtin/" lies under "/builtin", but not the reverse.
    EXPECT_EQ(isUrlUnder(c.url, c.prefix), c.under);
  }
}

// Parsing allocates its parts: memory that fails at any step makes the
// comparison false and leaves nothing behind.
TEST(UrlParts, AllocationFailuresMakeNoMatchAndLeaveNothing) {
  // The two texts name one resource, so a false answer here comes from the failed allocation and
  // not from the URLs. The first text needs its scheme and host lowered, port 80 and the "."
  // segment dropped, %41 decoded to 'A' and the fragment removed.
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [](size_t) { return isSameUrl("HTTP://Example.com:80/a/./b?q=%41#f", "http://example.com/a/b?q=A"); },
      [] {}));
}

}  // namespace
