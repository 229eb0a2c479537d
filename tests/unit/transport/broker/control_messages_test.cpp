#include <gtest/gtest.h>

#include "common/base/encoding.hpp"
#include "transport/broker/control_messages.hpp"

namespace tavrel::broker {
namespace {

std::string frame_hex(const ClientToBroker& message) { return to_hex(encode_client_to_broker(message).value()); }

std::string body_of(const ClientToBroker& message) {
  const Bytes frame = encode_client_to_broker(message).value();
  EXPECT_EQ(load_be<uint32_t>(frame.data()), frame.size() - 4);
  return std::string(text_of(ByteView(frame).subspan(4)));
}

TEST(ClientToBroker, WritesCompactJsonInAFrame) {
  EXPECT_EQ(frame_hex(Bye{}), "000000052242796522");
  EXPECT_EQ(body_of(ListDesktops{}), R"("ListDesktops")");
  EXPECT_EQ(body_of(Authenticate{.tenant = "acme", .credential = "pa\"ss\u00e9\x01"}),
            "{\"Authenticate\":{\"protocol_version\":5,\"tenant\":\"acme\",\"credential\":\"pa\\\"ss\u00e9\\u0001\"}}");
  EXPECT_EQ(body_of(RequestSession{"desk-7"}), R"({"RequestSession":{"desktop":"desk-7"}})");
}

TEST(ClientToBroker, RefusesABodyLargerThanAFrame) {
  // {"RequestSession":{"desktop":"…"}} has 33 bytes around the text.
  EXPECT_TRUE(encode_client_to_broker(RequestSession{std::string(1'048'576 - 33, 'd')}));
  const auto over = encode_client_to_broker(RequestSession{std::string(1'048'576 - 32, 'd')});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "frame length 1048577 exceeds MAX_FRAME_LEN");
}

constexpr std::string_view kGrantFields = R"("session":"s","host":"h","desktop":"d","expires_at_unix_ms":17)";

std::string granted(std::string_view native) {
  return std::format(R"({{"SessionGranted":{{{},"handoff":{{"Native":{{{}}}}}}}}})", kGrantFields, native);
}

Result<NativeHandoff> native(std::string_view fields) {
  const auto answer = TRY(decode_broker_to_client(bytes_of(granted(fields))));
  return std::get<NativeHandoff>(std::get<SessionGrant>(answer).handoff);
}

TEST(BrokerToClient, ReadsAGrantWithItsDefaults) {
  const SessionGrant grant = std::get<SessionGrant>(
      decode_broker_to_client(bytes_of(granted(R"("media_token":"m","via_relay":false)"))).value());
  EXPECT_EQ(grant.session, "s");
  EXPECT_EQ(grant.expires_at_unix_ms, 17u);
  const auto& plain = std::get<NativeHandoff>(grant.handoff);
  EXPECT_EQ(plain.media_token, "m");
  EXPECT_TRUE(plain.p2p);
  EXPECT_FALSE(plain.p2p_local || plain.relay_tunnel || plain.via_relay);
  EXPECT_FALSE(plain.relay_endpoint || plain.host_cert_sha256 || plain.relay_family);

  const NativeHandoff full = native(R"("relay_tunnel":true,"p2p":false,"p2p_local":true,"relay_family":"v6",)"
                                    R"("host_cert_sha256":"ab","relay_endpoint":"relay:4433","later":{"x":[1]},)"
                                    R"("via_relay":true,"media_token":"m")")
                                 .value();
  EXPECT_EQ(full.relay_endpoint, "relay:4433");
  EXPECT_EQ(full.host_cert_sha256, "ab");
  EXPECT_EQ(full.relay_family, ticket::AddressFamily::V6);
  EXPECT_TRUE(full.relay_tunnel && full.p2p_local && full.via_relay);
  EXPECT_FALSE(full.p2p);
}

TEST(BrokerToClient, RefusesAHandoffThatBreaksItsRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("via_relay":true)", "missing field `media_token`"},
      {R"("media_token":"m")", "missing field `via_relay`"},
      {R"("media_token":null,"via_relay":true)", "invalid type: null"},
      {R"("media_token":"m","via_relay":true,"p2p":null)", "invalid type: null"},
      {R"("media_token":"m","via_relay":true,"relay_family":"V4")", "unknown variant `V4`, expected one of `v4`, `v6`"},
      {R"("media_token":"m","via_relay":true,"media_token":"n")", "duplicate field `media_token`"},
  };
  for (const auto& [fields, expected] : cases) {
    const auto read = native(fields);
    ASSERT_FALSE(read) << fields;
    EXPECT_TRUE(read.error().message().contains(expected)) << read.error().message();
  }
  EXPECT_EQ(native(R"("media_token":"m","via_relay":true,"relay_family":null)").value().relay_family, std::nullopt);
  EXPECT_EQ(native(R"("media_token":"m","via_relay":true,"relay_family":"v4")").value().relay_family,
            ticket::AddressFamily::V4);
  EXPECT_FALSE(decode_broker_to_client(bytes_of(
      std::format(R"({{"SessionGranted":{{{},"handoff":{{"Native":{{"media_token":"m","via_relay":true}}}}}}}})",
                  R"("session":"s","host":"h","desktop":"d","expires_at_unix_ms":-1)"))));
}

TEST(BrokerToClient, ReadsDesktopsWithTheirCodecNames) {
  const auto answer = decode_broker_to_client(bytes_of(
      R"({"Desktops":[{"id":"d1","name":"One","host":"h","os":"Windows","online":true,"x":null,)"
      R"("codecs":[{"codec":"Hevc","tier":"Hardware"},{"codec":"hevc","tier":"software"},{"codec":"vp8","tier":"Software"}]},)"
      R"({"id":"d2","name":"Two","host":"h","os":"Linux","online":false,"codecs":[],"engine":"Dcv"}]})"));
  const auto& list = std::get<Desktops>(answer.value()).list;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].engine, EngineKind::Native);
  EXPECT_EQ(list[1].engine, EngineKind::Dcv);
  ASSERT_EQ(list[0].codecs.size(), 3u);
  EXPECT_EQ(list[0].codecs[0].codec, VideoCodec::Hevc);
  EXPECT_EQ(list[0].codecs[1].codec, VideoCodec::Hevc);
  EXPECT_EQ(list[0].codecs[1].tier, CodecTier::Software);
  EXPECT_EQ(list[0].codecs[2].codec, VideoCodec::Vp8);

  const auto capitals =
      decode_broker_to_client(bytes_of(R"({"Desktops":[{"id":"d","name":"n","host":"h","os":"o","online":true,)"
                                       R"("codecs":[{"codec":"HEVC","tier":"Hardware"}]}]})"));
  ASSERT_FALSE(capitals);
  EXPECT_TRUE(
      capitals.error().message().contains("`Av1`, `av1`, `Hevc`, `hevc`, `H264`, `h264`, `Mjpeg`, `mjpeg`, "
                                          "`Rle`, `rle`, `Qoi`, `qoi`, `Vp8`, `vp8`"))
      << capitals.error().message();
  EXPECT_FALSE(decode_broker_to_client(bytes_of(
      R"({"Desktops":[{"id":"d","name":"n","host":"h","os":"o","online":true,"codecs":[{"codec":"Av1","tier":"HARDWARE"}]}]})")));
}

TEST(BrokerToClient, ReadsEveryOtherAnswer) {
  const auto external = decode_broker_to_client(bytes_of(
      std::format(R"({{"SessionGranted":{{{},"handoff":{{"External":{{"descriptor":{{"engine":"Dcv","endpoint":"e",)"
                  R"("session_ref":"r","auth_token":"a","launch":{{"WebUrl":null}}}}}}}}}}}})",
                  kGrantFields)));
  const auto& descriptor = std::get<ExternalHandoff>(std::get<SessionGrant>(external.value()).handoff).descriptor;
  EXPECT_EQ(descriptor.engine, EngineKind::Dcv);
  EXPECT_EQ(descriptor.launch, LaunchKind::WebUrl);
  EXPECT_EQ(descriptor.auth_token, "a");

  const auto authenticated =
      decode_broker_to_client(bytes_of("{\"Authenticated\":{\"client\":\"c\",\"tenant\":\"t\"}}\n"));
  EXPECT_EQ(std::get<Authenticated>(authenticated.value()).client, "c");

  for (std::string_view code : {R"("Internal")", R"({"Internal":null})"}) {
    const auto error =
        decode_broker_to_client(bytes_of(std::format(R"({{"Error":{{"code":{},"message":"m"}}}})", code)));
    EXPECT_EQ(std::get<ErrorResponse>(error.value()).code, ErrorCode::Internal) << code;
  }
}

TEST(BrokerToClient, RefusesWhatIsNotOneAnswer) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"Authenticated":{"tenant":"t"}})", "missing field `client`"},
      {R"({"Error":{"code":"internal","message":"m"}})", "unknown variant `internal`"},
      {R"({"Error":{"code":"Overloaded","message":"m"}})", "expected one of `VersionMismatch`, `AuthFailed`"},
      {R"({"Error":{"code":{"Internal":1},"message":"m"}})", "invalid type"},
      {R"({"Welcome":{}})", "expected one of `Authenticated`, `Desktops`, `SessionGranted`, `Error`"},
      {R"("SessionGranted")", "expected newtype variant"},
      {R"({"Authenticated":{"client":"c","tenant":"t"}} {})", "trailing characters"},
      {R"({"Authenticated":{"client":"c","tenant":"t","tenant":"u"}})", "duplicate field `tenant`"},
  };
  for (const auto& [body, expected] : cases) {
    const auto read = decode_broker_to_client(bytes_of(body));
    ASSERT_FALSE(read) << body;
    EXPECT_TRUE(read.error().message().contains(expected)) << body << " gave " << read.error().message();
  }
}

TEST(BrokerRefused, SaysWhatWasRefusedAndKeepsItsKind) {
  const Error during_sign_in = broker_refused({ErrorCode::AuthFailed, "wrong key", BrokerPhase::Authenticate});
  EXPECT_EQ(during_sign_in.message(), "authentication failed: wrong key");
  const Error during_session = broker_refused({ErrorCode::UnknownDesktop, "no such desk", BrokerPhase::Session})
                                   .context("session request failed");
  EXPECT_EQ(during_session.chain(), "session request failed: session refused (UnknownDesktop): no such desk");
  ASSERT_NE(during_session.find<BrokerRefused>(), nullptr);
  EXPECT_EQ(during_session.find<BrokerRefused>()->code, ErrorCode::UnknownDesktop);
}

}  // namespace
}  // namespace tavrel::broker
