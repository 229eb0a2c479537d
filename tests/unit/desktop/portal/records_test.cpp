#include "desktop/portal/records.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

template <class Record>
std::string refusal(std::string_view body) {
  auto read = from_json<Record>(body);
  return read ? "read" : read.error().message();
}

TEST(PortalRecords, RefusalsNameTheFieldAndThePlace) {
  struct Case {
    std::string_view body;
    std::string_view expected;
  };
  const Case kTokenCases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"access_token":"a","tenant":"t","subject":"s","expires_in":null})",
       "missing field `expires_at_unix_ms` at line 1 column 65"},
      {R"({"access_token":"a"})", "missing field `tenant` at line 1 column 20"},
      {R"({"access_token":"a","Tenant":"t","subject":"s","expires_at_unix_ms":1})",
       "missing field `tenant` at line 1 column 70"},
      {R"({"access_token":"a","access_token":"a"})", "duplicate field `access_token` at line 1 column 35"},
      {R"({"access_token":null,"access_token":"a"})", "invalid type: null, expected a string at line 1 column 20"},
      {R"({"access_token":"a","tenant":"t","subject":"s","expires_at_unix_ms":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 70"},
      {R"({"access_token":"a","tenant":"t","subject":"s","expires_at_unix_ms":1} {})",
       "trailing characters at line 1 column 72"},
      {R"(["a","t","s",null])", "invalid length 4, expected struct TokenAnswer with 8 elements at line 1 column 18"},
      {R"("token")", "invalid type: string \"token\", expected struct TokenAnswer at line 1 column 7"},
  };
  for (const Case& c : kTokenCases) EXPECT_EQ(refusal<TokenAnswer>(c.body), c.expected) << c.body;

  EXPECT_EQ(refusal<KeptBytes>(R"({"v":4294967296})"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 15");
  EXPECT_EQ(refusal<KeptBytes>(R"({"v":2.0})"), "invalid type: floating point `2.0`, expected u32 at line 1 column 8");
  EXPECT_EQ(refusal<HostsAnswer>(R"({"hosts":null})"), "invalid type: null, expected a sequence at line 1 column 13");
  EXPECT_EQ(refusal<ConnectAnswer>(R"(["tavrel://connect/x"])"),
            "invalid length 1, expected struct ConnectAnswer with 2 elements at line 1 column 22");
  EXPECT_EQ(
      refusal<HostsAnswer>(
          R"({"hosts":[{"host":"h","display_name":"d","backend":"b","online":true,"session":{"yours":true,"how":null}}]})"),
      "invalid type: null, expected a string at line 1 column 103");
}

TEST(PortalRecords, ReadsBothFormsWithTheirDefaults) {
  const auto token = from_json<TokenAnswer>(
      R"(  {"deep":{"a":[[{"b":null}]]},"subject":"s","tenant":"t","access_token":"a","expires_at_unix_ms":5,"expires_in":60}  )");
  ASSERT_TRUE(token) << token.error().chain();
  EXPECT_EQ(token->expires_in, 60u);
  EXPECT_EQ(token->refresh_token, std::nullopt);

  const auto short_token = from_json<TokenAnswer>(R"(["a","t","s",null,7])");
  ASSERT_TRUE(short_token);
  EXPECT_EQ(short_token->expires_at_unix_ms, 7u);
  EXPECT_EQ(short_token->keep_sign_in, std::nullopt);

  const auto hosts = from_json<HostsAnswer>(
      R"({"hosts":[{"host":"h1","display_name":"One","backend":"vesk","online":true,"session":null},)"
      R"(["h2","old","Two","dcv",false,[true]],)"
      R"({"host":"h3","display_name":"Three","backend":"vesk","online":true,"session":{"yours":false}}]})");
  ASSERT_TRUE(hosts) << hosts.error().chain();
  ASSERT_EQ(hosts->hosts.size(), 3u);
  EXPECT_EQ(hosts->hosts[0].session, std::nullopt);
  EXPECT_EQ(hosts->hosts[1].former_id, "old");
  EXPECT_EQ(hosts->hosts[1].session, (InUse{true, "", false}));
  EXPECT_EQ(hosts->hosts[2].session, (InUse{false, "", false}));

  const auto empty = from_json<ConnectAnswer>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->vesk_uri || empty->dcv_uri);
  EXPECT_TRUE(from_json<HostsAnswer>(R"({"hosts":[]})"));
}

}  // namespace
}  // namespace tavrel::portal
