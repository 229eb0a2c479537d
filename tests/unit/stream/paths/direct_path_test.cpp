#include <asio/experimental/awaitable_operators.hpp>

#include "common/base/encoding.hpp"
#include "stream/paths/attach_lane.hpp"
#include "stream/paths/direct_path_attempt.hpp"
#include "stream/paths/path_request.hpp"
#include "stream/paths/punch.hpp"
#include "stream/paths/redial.hpp"
#include "transport/quic/framing.hpp"
#include "transport/quic/udp_socket.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {
namespace {

using namespace asio::experimental::awaitable_operators;
using netinfo::CandidateKind;

TEST(PathRequest, TwoTextsBehindTheirLengths) {
  const Bytes body = path_request_body("ab", "xyz");
  EXPECT_EQ(body.size(), 21u);
  EXPECT_EQ(to_hex(body),
            "02000000000000006162"
            "030000000000000078797a");
}

TEST(PathRequest, TheAnswerIsYesNoOrRefused) {
  for (const auto& [hex, answer] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"00000000", "yes"}, {"01000000", "no"}, {"02000000", "error"}, {"000000", "error"}}) {
    const Bytes body = from_hex(hex).value();
    quic::CompactReader reader(body);
    const auto read = PathAnswer::read(reader);
    EXPECT_EQ(read ? (read->agreed ? "yes" : "no") : "error", answer) << hex;
  }
}

TEST(PathRequest, TheFirstAnsweredPairIsDialled) {
  std::vector<PairOutcome> outcomes(3);
  outcomes[1].rtt_ms = 12;
  outcomes[2].rtt_ms = 3;
  outcomes[1].pair.remote.addr = quic::SocketAddress::v4({192, 0, 2, 2}, 6000);
  EXPECT_EQ(chosen_pair(outcomes)->pair.remote.addr, outcomes[1].pair.remote.addr);
  EXPECT_FALSE(chosen_pair(std::vector<PairOutcome>(2)));
  EXPECT_EQ(best_rtt_ms(12, 9), 9u);
  EXPECT_EQ(best_rtt_ms(12, 15), 12u);
  EXPECT_EQ(best_rtt_ms(12, std::nullopt), 12u);
}

class HostLane : public quic::Loopback {
 protected:
  quic::Endpoint client_endpoint() { return client(config()); }

  // Asks on the attach lane while the host reads the request and answers with `reply` (nothing when empty).
  std::pair<Result<quic::BiStream>, Bytes> ask(std::optional<Bytes> reply) {
    auto [client, host] = connect(config());
    return run([&]() -> Task<std::pair<Result<quic::BiStream>, Bytes>> {
      auto [outcomes, outcomes_in] = make_channel<AttachOutcome>(kUnbounded);
      Bytes seen = co_await (attach_lane("ab", "xyz", client, outcomes) && answer(host, std::move(reply)));
      auto outcome = outcomes_in.try_receive();
      co_return std::pair{std::move(outcome->lane), std::move(seen)};
    }());
  }

  Task<Bytes> answer(quic::Connection& host, std::optional<Bytes> reply) {
    auto lane = co_await host.accept_bi();
    Bytes seen(26);
    (void)co_await lane->recv.read_exact(std::span(seen).first(26));
    if (reply) {
      (void)co_await lane->send.write_all(*reply);
    } else {
      co_await sleep_for(4s);
    }
    co_return seen;
  }
};

TEST_F(HostLane, AYesGivesTheLaneAfterTheTagAndTwoTexts) {
  auto [lane, seen] = ask(from_hex("0000000400000000").value());
  ASSERT_TRUE(lane) << lane.error().chain();
  EXPECT_EQ(to_hex(seen),
            "05"
            "00000015"
            "02000000000000006162"
            "030000000000000078797a");
}

TEST_F(HostLane, RefusalsAndBadAnswersAreErrors) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"0000000401000000", "the host refused the attach"},
      {"0000000402000000", "variant"},
      {"0000004100", "65"},
  };
  for (const auto& [reply, says] : rows) {
    auto [lane, seen] = ask(from_hex(reply).value());
    ASSERT_FALSE(lane) << reply;
    EXPECT_THAT(lane.error().chain(), testing::HasSubstr(says)) << reply;
    if (reply != rows[0].first) {
      EXPECT_THAT(lane.error().chain(), testing::Not(testing::HasSubstr("refused")));
    }
  }
}

TEST_F(HostLane, AHostThatNeverAnswersIsGivenThreeSeconds) {
  auto [lane, seen] = ask(std::nullopt);
  ASSERT_FALSE(lane);
  EXPECT_EQ(lane.error().chain(), "the host did not answer the attach within 3s");
}

TEST_F(HostLane, ARefusedRedialPunchesNothingAndReportsNoConnection) {
  test::CapturedLog log;
  auto [client, host] = connect(config());
  auto slot = std::make_shared<ProbeChannelSlot>();
  DirectPathContext context{
      .dialer = DirectDialer{.endpoint = client_endpoint(), .config = std::make_shared<quic::ClientConfig>(config())},
      .probe_slot = slot};
  auto [reports, reports_in] = make_channel<RedialReport>(kUnbounded);
  const Bytes seen = run([&]() -> Task<Bytes> {
    co_return co_await (redial("ab", "xyz", context, client, reports) &&
                        answer(host, from_hex("0000000401000000").value()));
  }());
  EXPECT_EQ(to_hex(seen).substr(0, 2), "06");
  EXPECT_FALSE(reports_in.try_receive()->found);
  EXPECT_EQ(log.count("p2p: trying the direct path again"), 1u);
  EXPECT_EQ(log.count("error=the host refused to try the direct path again"), 1u);
}

TEST_F(HostLane, AnAgreedRedialWithoutTheProbeChannelSaysSoAndStaysOnTheRelay) {
  test::CapturedLog log;
  auto [client, host] = connect(config());
  DirectPathContext context{
      .dialer = DirectDialer{.endpoint = client_endpoint(), .config = std::make_shared<quic::ClientConfig>(config())},
      .probe_slot = std::make_shared<ProbeChannelSlot>()};
  auto [reports, reports_in] = make_channel<RedialReport>(kUnbounded);
  run([&]() -> Task<Bytes> {
    co_return co_await (redial("ab", "xyz", context, client, reports) &&
                        answer(host, from_hex("0000000400000000").value()));
  }());
  EXPECT_FALSE(reports_in.try_receive()->found);
  EXPECT_EQ(log.count("p2p: no probe channel to punch again with (the first punch is still running?)"), 1u);
  EXPECT_EQ(log.count("p2p: no direct path answered this time; the session stays on the relay"), 1u);
}

TEST_F(HostLane, AHostWithTheWrongCertificateFailsTheHandshakeAtOnce) {
  test::CapturedLog log;
  quic::ClientConfig pinned = config();
  pinned.server_check = std::make_shared<test::ExactCertificate>(client_identity_.certificate);  // not the host's
  const DirectDialer dialer{.endpoint = client_endpoint(), .config = std::make_shared<quic::ClientConfig>(pinned)};
  const Instant started = Clock::now();
  const Handshake handshake = run(punch_handshake(dialer, server_.address(), "host"));
  EXPECT_FALSE(handshake.connection);
  ASSERT_TRUE(handshake.outcome.error);
  EXPECT_THAT(*handshake.outcome.error, testing::Not(testing::HasSubstr("no handshake within")));
  EXPECT_LT(Clock::now() - started, 3s);
  EXPECT_EQ(log.count("p2p: no QUIC handshake over the punched path"), 1u);
}

// Two ends of a punch on loopback: each a probe socket on its own UDP port.
class Punch : public testing::Test {
 protected:
  ProbeChannel open() {
    auto udp = quic::UdpSocket::open(runtime_.get_executor(), quic::SocketAddress::v4({127, 0, 0, 1}, 0), false,
                                     test::settings_of({{"TAVREL_DSCP", "0"}}));
    auto [socket, receiver] = quic::ProbeSocket::create(std::move(*udp));
    // The endpoint's receiving is what splits the probes off.
    endpoints_.push_back(quic::Endpoint::over(runtime_.get_executor(), socket, {.grease_quic_bit = false}));
    return {.socket = std::move(socket), .receiver = std::move(receiver)};
  }

  static std::vector<netinfo::CandidatePair> towards(const ProbeChannel& from, const ProbeChannel& to) {
    return {{.local = {CandidateKind::Host, from.socket->local_address()},
             .remote = {CandidateKind::Host, to.socket->local_address()}}};
  }

  // The two punches at once, each with its own key.
  std::pair<std::vector<PairOutcome>, std::vector<PairOutcome>> both(std::string_view ours, std::string_view theirs) {
    ProbeChannel a = open();
    ProbeChannel b = open();
    auto run_both = [&]() -> Task<std::pair<std::vector<PairOutcome>, std::vector<PairOutcome>>> {
      auto [left, right] = co_await (
          punch({.pairs = towards(a, b), .key = Bytes(ours.begin(), ours.end()), .outcomes = published_}, a) &&
          punch({.pairs = towards(b, a), .key = Bytes(theirs.begin(), theirs.end())}, b));
      co_return std::pair{std::move(left), std::move(right)};
    };
    return test::run_task(runtime_, run_both());
  }

  asio::io_context runtime_;
  std::vector<quic::Endpoint> endpoints_;
  std::shared_ptr<OutcomeList> published_ = std::make_shared<OutcomeList>();
};

TEST_F(Punch, TwoEndsWithTheSameKeyVerifyEachOther) {
  test::CapturedLog log;
  auto [ours, theirs] = both("token-1", "token-1");
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_TRUE(ours[0].rtt_ms);
  EXPECT_TRUE(theirs[0].rtt_ms);
  EXPECT_GE(ours[0].inbound, 1u);
  EXPECT_EQ(published_->get(), ours);
  EXPECT_EQ(log.count("p2p: a direct path answered the punch"), 2u);
}

TEST_F(Punch, ChecksUnderAnotherKeyAreNeitherAnsweredNorBelieved) {
  test::CapturedLog log;
  auto [ours, theirs] = both("token-1", "token-2");
  EXPECT_FALSE(ours[0].rtt_ms);
  EXPECT_FALSE(theirs[0].rtt_ms);
  EXPECT_EQ(ours[0].inbound, 0u);
  EXPECT_EQ(log.count("p2p: no direct path answered"), 2u);
}

// The pair answers but nothing there takes a QUIC handshake: the attempt publishes why, puts the probe channel back
// for redials, and offers the loop nothing.
TEST_F(Punch, AnAttemptWhoseHandshakeFailsPublishesWhyAndOffersNothing) {
  ProbeChannel a = open();
  ProbeChannel b = open();
  const crypto::ClientIdentity host = test::make_test_certificate("localhost");
  auto config = std::make_shared<quic::ClientConfig>(
      quic::ClientConfig{.alpn = quic::alpn_list("tavrel-media/1"),
                         .server_check = std::make_shared<test::ExactCertificate>(host.certificate),
                         .identity = test::make_test_certificate("viewer"),
                         .transport = test::test_transport()});
  const std::string_view token = "token-1";
  const Bytes key(token.begin(), token.end());
  DirectPathContext context{.pairs = towards(a, b),
                            .key = key,
                            .dialer = DirectDialer{.endpoint = endpoints_[0], .config = config},
                            .socket = a.socket,
                            .probe_slot = std::make_shared<ProbeChannelSlot>()};
  const AttemptSlots slots{.outcomes = published_,
                           .handshake = std::make_shared<HandshakeSlot>(),
                           .connection = std::make_shared<DirectPathSlot>()};
  auto [to_loop, offered] = make_channel<DirectConnection>(kUnbounded);
  auto attempt_and_peer = [&]() -> Task<void> {
    co_await (direct_path_attempt(context, std::move(a.receiver), slots, std::move(to_loop)) &&
              punch({.pairs = towards(b, a), .key = key}, b));
  };
  test::run_task(runtime_, attempt_and_peer());

  ASSERT_TRUE(chosen_pair(published_->get()));
  const auto handshake = slots.handshake->get();
  ASSERT_TRUE(handshake && handshake->error);
  EXPECT_EQ(*handshake->error, "no handshake within 3s");
  EXPECT_FALSE(handshake->completed);
  EXPECT_FALSE(slots.connection->get());
  EXPECT_FALSE(offered.try_receive());
  EXPECT_TRUE(context.probe_slot->lock()->has_value());
}

TEST_F(Punch, NoPairsEndsAtOnceAndSaysNothing) {
  ProbeChannel channel = open();
  test::CapturedLog log;
  const auto outcomes = test::run_task(runtime_, punch({.key = {1}}, channel));
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace tavrel::paths
