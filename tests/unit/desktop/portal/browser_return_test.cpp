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
  for (std::string_view bad : {"no-scheme", "https://", "https://h:x"}) EXPECT_FALSE(parse_address(bad)) << bad;
}

// The punycode forms are those that RFC 3492's algorithm and the IDNA examples give for these names.
TEST(WebAddress, HostsBeyondAsciiTakeTheirPunycodeForm) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"https://b\u00fccher.example/x", "xn--bcher-kva.example"},
      {"https://B\u00dcCHER.example", "xn--bcher-kva.example"},  // mapped to lower case first
      {"https://m\u00fcnchen.de:8443", "xn--mnchen-3ya.de"},
      {"https://\u4f8b\u3048.\u30c6\u30b9\u30c8", "xn--r8jz45g.xn--zckzah"},
      {"https://%C3%BC.test", "xn--tda.test"},  // percent-decoded before it is judged
  };
  for (const auto& [given, host] : kCases) {
    const auto address = parse_address(given);
    ASSERT_TRUE(address) << given << ": " << address.error().chain();
    EXPECT_EQ(address->host, host) << given;
  }
  const std::string long_label = "https://" + std::string(40, 'a') + "\u00fc" + std::string(30, 'b') + ".test";
  for (const std::string_view bad : {std::string_view("https://h\xC3.test"), std::string_view(long_label)}) {
    const auto address = parse_address(bad);
    ASSERT_FALSE(address) << bad;
    EXPECT_EQ(address.error().message(), "invalid international domain name");
  }
}

}  // namespace
}  // namespace tavrel::portal
