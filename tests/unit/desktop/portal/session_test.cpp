#include <limits>

#include "desktop/portal/portal_origin.hpp"
#include "desktop/portal/session.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

TEST(PortalOrigin, TypedAddressesBecomeOneCanonicalForm) {
  struct Case {
    std::string_view typed, expected;
  };
  const Case kCases[] = {
      {"portal.test", "https://portal.test"},
      {"  HTTPS://Portal.TEST:443/some/path?q=1#f ", "https://portal.test"},
      {"portal.test:8443", "https://portal.test:8443"},
      {"https://[::1]:9000", "https://[::1]:9000"},
      {"http://portal.test", "Tavrel signs in over HTTPS only. Use an https:// address."},
      {"https://ann@portal.test", "Leave any user name or password out of the address."},
      {"https://:pw@portal.test", "Leave any user name or password out of the address."},
      {"   ", "Type the portal's address, like portal.example.com."},
      {"https://portal.test:99999", "That is not an address: invalid port number."},
      {"https://por tal", "That is not an address: invalid domain character."},
      {"dcv://", "Tavrel signs in over HTTPS only. Use an https:// address."},
  };
  for (const Case& c : kCases) {
    const auto origin = portal_origin(c.typed);
    EXPECT_EQ(origin ? *origin : origin.error().message(), c.expected) << c.typed;
  }
}

TEST(KeptSignIn, WritesAFixedLayoutAndReadsOnlyWhatItCanUse) {
  const KeptSignIn kept{std::nullopt, "https://portal.test", "acme", "ann", "r", "soft:Tavrel-sign-in-00"};
  const std::string bytes = write_kept(kept);
  EXPECT_EQ(bytes,
            R"({"v":2,"portal":"https://portal.test","tenant":"acme","subject":"ann","sign_in_ends_at_unix_ms":null,)"
            R"("refresh_token":"r","device_key":"soft:Tavrel-sign-in-00"})");
  EXPECT_EQ(read_kept(bytes_of(bytes)), kept);
  KeptSignIn ending = kept;
  ending.sign_in_ends_at_unix_ms = UnixMs(5);
  EXPECT_EQ(read_kept(bytes_of(write_kept(ending))), ending);

  struct Case {
    std::string_view stored, refusal;
  };
  const Case kCases[] = {
      {"not json", "The kept sign-in could not be read."},
      {R"({"v":3,"portal":"https://p","tenant":"","subject":"","refresh_token":"r","device_key":"k"})",
       "The kept sign-in is in format 3, which this Tavrel does not read."},
      {R"({"v":2,"portal":"https://P.test","tenant":"","subject":"","refresh_token":"r","device_key":"k"})",
       "The kept sign-in names a portal Tavrel does not sign in to."},
      {R"({"v":2,"portal":"https://p","tenant":"","subject":"","refresh_token":"","device_key":"k"})",
       "The kept sign-in has nothing in it."},
  };
  for (const Case& c : kCases) EXPECT_EQ(test::outcome(read_kept(bytes_of(c.stored))), c.refusal) << c.stored;
}

TEST(KeptSignIn, NeedsBothARefreshTokenAndADeviceKey) {
  const Session session{.portal = "https://p", .refresh_token = "r", .device_key = "mem:1"};
  EXPECT_TRUE(KeptSignIn::from_session(session));
  EXPECT_FALSE(KeptSignIn::from_session(session.without_refresh_token()));
  EXPECT_FALSE(KeptSignIn::from_session(session.with_device_key(std::nullopt)));
}

TEST(Times, SecondsAddWithoutWrapping) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(plus_seconds(UnixMs(1000), 2), UnixMs(3000));
  EXPECT_EQ(plus_seconds(UnixMs(kMost - 10), 1), UnixMs(kMost));
  EXPECT_EQ(plus_seconds(UnixMs(0), kMost / 100), UnixMs(kMost));
}

}  // namespace
}  // namespace tavrel::portal
