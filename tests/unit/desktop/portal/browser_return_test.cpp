#include "desktop/portal/address.hpp"
#include "desktop/portal/browser_return.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

TEST(BrowserReturn, OnlyOurStateAndAHexCodeMakeAReturn) {
  struct Case {
    std::string_view target;
    CallbackOutcome expected;
  };
  const Case kCases[] = {
      {"/callback?state=S&code=0aF9", CodeReturned{"0aF9"}},
      {"tavrel://signed-in?code=ab&state=S", CodeReturned{"ab"}},
      {"/callback?state=S&code=0ag9", NotAReturn{}},
      {"/callback?state=S&error=access_denied&code=ab", SignInCancelled{}},
      {"/callback?state=T&error=access_denied&code=ab", NotAReturn{}},
      {"/callback?state=S&error=server_error&code=ab", CodeReturned{"ab"}},
      {"/callback?state=S%20&code=ab", NotAReturn{}},
      {"/callback?code=ab", NotAReturn{}},
      {"/favicon.ico", NotAReturn{}},
      {"/callback", NotAReturn{}},
  };
  for (const Case& c : kCases) EXPECT_EQ(read_callback(c.target, "S"), c.expected) << c.target;
}

TEST(WebAddress, SpecialSchemesAreNormalised) {
  const auto address = parse_address(" HTTPS://Ex.AMPLE:443/a/./b/../c d?x=\"1\"#top");
  ASSERT_TRUE(address) << address.error().chain();
  EXPECT_EQ(address->scheme, "https");
  EXPECT_EQ(address->host, "ex.ample");
  EXPECT_EQ(address->port, std::nullopt);
  EXPECT_EQ(address->target(), "/a/c%20d?x=%221%22");
  EXPECT_EQ(parse_address("https://h/portal/connect/..")->path, "/portal/");
  EXPECT_EQ(parse_address("https://h/portal/connect/%2E")->path, "/portal/connect/");
  EXPECT_EQ(parse_address("https://h")->path, "/");
  EXPECT_EQ(parse_address("dcv://Server:8443/x")->host, "Server");
  EXPECT_EQ(parse_address("dcv:opaque")->host, "");
  for (std::string_view bad : {"no-scheme", "https://", "https://h:x", "https://h\xC3\xA9.test"}) {
    EXPECT_FALSE(parse_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace tavrel::portal
