#include <gmock/gmock.h>

#include "common/base/encoding.hpp"
#include "redirect/webauthn/lane_message.hpp"

namespace tavrel::webauthn {
namespace {

Result<ToClient> read_hex(std::string_view hex) {
  const Bytes body = *from_hex(hex);
  quic::CompactReader reader(body);
  return ToClient::read(reader);
}

TEST(SecurityKeyLane, ReadsTheDesktopsMessages) {
  const auto request = read_hex(
      "00000000"
      "07000000"
      "01000000"
      "0200000000000000"
      "7b7d"
      "ff");
  ASSERT_TRUE(request);
  const auto& call = std::get<CallRequest>(request->message);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.kind, CallKind::Get);
  EXPECT_EQ(call.json, "{}");
  EXPECT_EQ(std::get<CallCancel>(read_hex("01000000"
                                          "09000000")
                                     ->message)
                .id,
            9u);
  for (std::string_view broken : {"02000000"
                                  "01000000",
                                  "00000000"
                                  "07000000"
                                  "02000000"
                                  "0000000000000000",
                                  "00000000"
                                  "07000000"
                                  "00000000"
                                  "0200000000000000"
                                  "7b"}) {
    EXPECT_FALSE(read_hex(broken)) << broken;
  }
}

TEST(SecurityKeyLane, WritesAnswersInTheirLayout) {
  EXPECT_EQ(to_hex(encode(Asking{7})), "0000000007000000");
  EXPECT_EQ(to_hex(encode(Credential{7, "{}"})),
            "0100000007000000"
            "0200000000000000"
            "7b7d");
  EXPECT_EQ(to_hex(encode(refused(7, "E", "m"))),
            "0200000007000000"
            "0100000000000000"
            "45"
            "0100000000000000"
            "6d");
}

}  // namespace
}  // namespace tavrel::webauthn
