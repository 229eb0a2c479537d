#include <gtest/gtest.h>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "transport/relay/control_messages.hpp"

namespace tavrel::relay {
namespace {

std::string frame_text(const RelayRequest& request) {
  const Bytes frame = encode_relay_request(request).value();
  EXPECT_EQ(load_be<uint32_t>(frame.data()), frame.size() - 4);
  return std::string(text_of(ByteView(frame).subspan(4)));
}

IpAddress ip(std::initializer_list<uint8_t> bytes, bool v4) {
  IpAddress address{.v4 = v4};
  std::ranges::copy(bytes, address.octets.begin());
  return address;
}

TEST(RelayRequest, WritesEachVariantWithEveryFieldInOrder) {
  EXPECT_EQ(frame_text(HelloRequest{"s-1", "t", RelayRole::Client}),
            R"({"Hello":{"session":"s-1","token":"t","role":"Client"}})");
  // The length is 51 for the client's role (49 for the host's) and the two texts as JSON writes them.
  const Bytes escaped = encode_relay_request(HelloRequest{"a\"b", "t\n", RelayRole::Host}).value();
  EXPECT_EQ(load_be<uint32_t>(escaped.data()), 49 + 4 + 3);

  EXPECT_EQ(frame_text(AllocateRequest{"s", "t", 60'000, std::nullopt, std::nullopt, "k"}),
            R"({"Allocate":{"session":"s","token":"t","ttl_ms":60000,"client_ip":null,"host_ip":null,"secret":"k"}})");
  EXPECT_EQ(
      frame_text(AllocateBoundRequest{"s", "t", 5, "ck", ip({10, 0, 0, 7}, true),
                                      ip({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false), "k"}),
      R"({"AllocateBound":{"session":"s","token":"t","ttl_ms":5,"client_key":"ck","client_ip":"10.0.0.7",)"
      R"("host_ip":"2001:db8::1","secret":"k"}})");
  EXPECT_EQ(frame_text(StatsRequest{"k"}), R"({"Stats":{"secret":"k"}})");
  EXPECT_EQ(frame_text(EndRequest{"s", "k"}), R"({"End":{"session":"s","secret":"k"}})");
}

TEST(RelayRequest, RefusesARequestLargerThanAFrame) {
  const auto frame = encode_relay_request(StatsRequest{std::string(1'048'576, 'k')});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message(), "frame length 1048599 exceeds MAX_FRAME_LEN");
}

TEST(IpAddress, WritesIpv6AsRfc5952Has) {
  const std::pair<std::array<uint16_t, 8>, std::string_view> cases[] = {
      {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
      {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
      {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{0xABCD, 0xEF, 0, 0, 0, 0, 0xFFFF, 0}, "abcd:ef::ffff:0"},
  };
  for (const auto& [groups, expected] : cases) {
    IpAddress address{.v4 = false};
    for (size_t i = 0; i < groups.size(); ++i) store_be(&address.octets[2 * i], groups[i]);
    EXPECT_EQ(address.text(), expected);
  }
}

std::string reply(std::string_view body) {
  const auto read = decode_relay_reply(bytes_of(body));
  if (!read) return "refused: " + read.error().message();
  return std::visit(Overloaded{
                        [](const Ready& ready) {
                          return std::format("Ready {} {} {}", ready.datagrams, log::show(ready.reflexive),
                                             log::show(ready.stun_port));
                        },
                        [](const Rejected& rejected) { return "Rejected " + rejected.reason; },
                        [](const RelayRuntimeStats& stats) {
                          return std::format("Stats {} {} {} {} {}", stats.active_sessions, stats.total_sessions,
                                             stats.bytes_forwarded, stats.dgrams_forwarded, stats.dgram_queue_depth);
                        },
                    },
                    *read);
}

TEST(RelayReply, ReadsEachVariantInObjectAndArrayForm) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"Ready":{"datagrams":false}})", "Ready false None None"},
      {R"({"Ready":{"datagrams":true,"reflexive":null,"stun_port":null}})", "Ready true None None"},
      {R"({"Ready":{"stun_port":3479,"extra":[{}],"reflexive":"198.51.100.7:40000","datagrams":true}})",
       "Ready true 198.51.100.7:40000 3479"},
      {R"({"Ready":{"datagrams":true,"reflexive":"[2001:db8::7]:1"}})", "Ready true [2001:db8::7]:1 None"},
      {R"({"Ready":{"datagrams":true,"reflexive":"[::ffff:192.0.2.7]:5000"}})", "Ready true 192.0.2.7:5000 None"},
      {R"({"Ready":[true]})", "Ready true None None"},
      {R"({"Ready":[true,"192.0.2.1:9",7]})", "Ready true 192.0.2.1:9 7"},
      {R"({"Rejected":{"reason":"source ip mismatch","why":1}})", "Rejected source ip mismatch"},
      {R"({"Rejected":["bad token"]})", "Rejected bad token"},
      {R"({"Stats":{"active_sessions":1,"total_sessions":2,"bytes_forwarded":18446744073709551615}})",
       "Stats 1 2 18446744073709551615 0 0"},
      {R"({"Stats":[1,2,3,4,5,6,7]})", "Stats 1 2 3 4 7"},
      {" {\"Rejected\":{\"reason\":\"r\"}}\n", "Rejected r"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(reply(body), expected) << body;
}

TEST(RelayReply, RefusesWhatIsNotExactlyOneReply) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("Ready")", "invalid type: unit variant, expected struct variant"},
      {R"("Stats")", "invalid type: unit variant, expected newtype variant"},
      {R"({"ready":{"datagrams":true}})", "unknown variant `ready`, expected one of `Ready`, `Rejected`, `Stats`"},
      {R"({"Ready":{"datagrams":true},"Rejected":{"reason":"r"}})", "trailing characters"},
      {R"({"Ready":{}})", "missing field `datagrams`"},
      {R"({"Ready":[]})", "expected struct variant RelayReply::Ready with 3 elements"},
      {R"({"Ready":{"datagrams":true,"datagrams":false}})", "duplicate field `datagrams`"},
      {R"({"Ready":{"datagrams":1}})", "invalid type"},
      {R"({"Ready":{"datagrams":true,"stun_port":65536}})", "65536"},
      {R"({"Ready":{"datagrams":true,"stun_port":-1}})", "-1"},
      {R"({"Ready":{"datagrams":true,"stun_port":3.5}})", "3.5"},
      {R"({"Ready":{"datagrams":true,"reflexive":"198.51.100.7"}})", "invalid socket address"},
      {R"({"Ready":{"datagrams":true,"reflexive":"2001:db8::7:1"}})", "invalid socket address"},
      {R"({"Rejected":{}})", "missing field `reason`"},
      {R"({"Stats":{"active_sessions":1,"total_sessions":2}})", "missing field `bytes_forwarded`"},
      {R"({"Stats":{"active_sessions":1,"total_sessions":2,"bytes_forwarded":-3}})", "invalid"},
      {R"({"Stats":[1,2]})", "expected struct RelayRuntimeStats with 7 elements"},
      {R"({"Rejected":{"reason":"r"}} {})", "trailing characters"},
      {R"({"Rejected":{"reason":"r"}}x)", "trailing characters"},
  };
  for (const auto& [body, expected] : cases) {
    const std::string outcome = reply(body);
    EXPECT_TRUE(outcome.starts_with("refused: ") && outcome.contains(expected)) << body << " gave " << outcome;
  }
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(reply(std::format(R"({{"Ready":{{"datagrams":true,"x":{}}}}})", deep)).contains("recursion limit"));
}

}  // namespace
}  // namespace tavrel::relay
