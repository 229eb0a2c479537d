#include "common/ticket/descriptor.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::ticket {
namespace {

constexpr std::string_view kRequired =
    R"("session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,"expires_at_unix_ms":17)";

std::string outcome(std::string_view json) {
  const auto descriptor = read_descriptor(bytes_of(json));
  return descriptor ? json::to_text(*descriptor) : "refused";
}

std::string object(std::string_view more = "") {
  return std::format("{{{}{}{}}}", kRequired, more.empty() ? "" : ",", more);
}

TEST(Descriptor, FillsWhatAnObjectLeavesOut) {
  const VeskDescriptor read = read_descriptor(bytes_of(object())).value();
  EXPECT_EQ(read.session, "s");
  EXPECT_EQ(read.expires_at_unix_ms, 17);
  EXPECT_TRUE(read.via_relay);
  EXPECT_TRUE(read.p2p);
  EXPECT_FALSE(read.p2p_local || read.relay_tunnel);
  EXPECT_FALSE(read.relay_endpoint || read.host_cert_sha256 || read.relay_family || read.desktop_name);

  const VeskDescriptor full =
      read_descriptor(bytes_of(object(R"("relay_family":{"v6":null},"desktop_name":"Desk","p2p":false,)"
                                      R"("host_cert_sha256":"AB:cd","relay_endpoint":"r:1","clipboard":"Both",)"
                                      R"("issuer":7,"relay_tunnel":true,"p2p_local":true)")))
          .value();
  EXPECT_EQ(full.relay_family, AddressFamily::V6);
  EXPECT_EQ(full.host_cert_sha256, "AB:cd");
  EXPECT_EQ(full.relay_endpoint, "r:1");
  EXPECT_EQ(full.desktop_name, "Desk");
  EXPECT_FALSE(full.p2p);
  EXPECT_TRUE(full.p2p_local && full.relay_tunnel);
}

TEST(Descriptor, RefusesWhatIsMissingRepeatedOrOfTheWrongType) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","expires_at_unix_ms":1})", false},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true})", false},
      {object(R"("relay_family":"v4")"), true},
      {object(R"("relay_family":null)"), true},
      {object(R"("relay_family":"V4")"), false},
      {object(R"("relay_family":{"v4":1})"), false},
      {object(R"("relay_family":{"v4":null,"v6":null})"), false},
      {object(R"("desktop_name":null)"), true},
      {object(R"("p2p":"true")"), false},
      {object(R"("p2p":1)"), false},
      {object(R"("session":"again")"), false},
      {object(R"("relay_endpoint":null,"relay_endpoint":null)"), false},
      {R"({"session":"s","host":null,"desktop":"d","media_token":"m","via_relay":true,"expires_at_unix_ms":1})", false},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,"expires_at_unix_ms":1.7e12})",
       false},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,"expires_at_unix_ms":-1})", false},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,"expires_at_unix_ms":"1"})",
       false},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,)"
       R"("expires_at_unix_ms":18446744073709551615})",
       true},
      {R"({"session":"s","host":"h","desktop":"d","media_token":"m","via_relay":true,)"
       R"("expires_at_unix_ms":18446744073709551616})",
       false},
  };
  for (const auto& [json, reads] : cases) EXPECT_EQ(outcome(json) != "refused", reads) << json;
}

TEST(Descriptor, ReadsTheArrayFormOfSevenToThirteenValues) {
  EXPECT_EQ(outcome(R"(["s","h","d","m",null,false,5])"),
            R"({"session":"s","host":"h","desktop":"d","media_token":"m","relay_endpoint":null,"via_relay":false,)"
            R"("expires_at_unix_ms":5,"host_cert_sha256":null,"p2p":true,"p2p_local":false,"relay_family":null,)"
            R"("relay_tunnel":false,"desktop_name":null})");
  EXPECT_EQ(outcome(R"(["s","h","d","m","r:1",true,5,"pin",false,true,"v4",true,"Desk"])"),
            R"({"session":"s","host":"h","desktop":"d","media_token":"m","relay_endpoint":"r:1","via_relay":true,)"
            R"("expires_at_unix_ms":5,"host_cert_sha256":"pin","p2p":false,"p2p_local":true,"relay_family":"v4",)"
            R"("relay_tunnel":true,"desktop_name":"Desk"})");
  EXPECT_EQ(outcome(R"(["s","h","d","m",null,false])"), "refused");
  EXPECT_EQ(outcome(R"(["s","h","d","m","r:1",true,5,"pin",false,true,"v4",true,"Desk",1])"), "refused");
}

}  // namespace
}  // namespace tavrel::ticket
