#include <gmock/gmock.h>

#include <algorithm>

#include "transport/quic/endpoint.hpp"
#include "unit/transport/quic/loopback.hpp"

// The congestion hook reaches into ngtcp2's private structures. What it hands our controller, over a real connection,
// is held here to what the connection itself counts and reports through the library's public calls, so that a
// library whose structures moved under the hook fails here as well as in the build.
namespace tavrel::quic {
namespace {

struct Seen {
  uint64_t sent = 0;
  uint64_t sent_bytes = 0;
  int64_t largest_sent = -1;
  uint64_t acked_bytes = 0;
  bool stamps_in_order = true;  // every packet acknowledged after it was sent, and sent after the test began
  Instant began;
  RttEstimate last_rtt;
  std::optional<uint64_t> largest_acked;
  std::optional<uint64_t> first_inner;
  uint64_t last_inner = 0;
  uint64_t most_inner = 0;
};

// Half of the library's window, so that what the connection uses is ours and not the library's.
struct HalfWindow final : Controller {
  explicit HalfWindow(std::shared_ptr<Seen> seen) : seen(std::move(seen)) {}
  void on_sent(Instant now, uint64_t bytes, uint64_t packet_number) override {
    ++seen->sent;
    seen->sent_bytes += bytes;
    seen->largest_sent = std::max(seen->largest_sent, static_cast<int64_t>(packet_number));
    seen->stamps_in_order &= now >= seen->began && now <= Clock::now();
  }
  void on_acked(Instant now, Instant sent, uint64_t bytes, bool, const RttEstimate& rtt) override {
    seen->acked_bytes += bytes;
    seen->stamps_in_order &= sent >= seen->began && sent <= now && now <= Clock::now();
    seen->last_rtt = rtt;
  }
  void on_ack_batch(Instant, uint64_t, bool, std::optional<uint64_t> largest_acked) override {
    if (largest_acked) seen->largest_acked = std::max(seen->largest_acked.value_or(0), *largest_acked);
  }
  void on_congestion(Instant, Instant, bool, uint64_t) override {}
  void on_mtu(uint16_t) override {}
  uint64_t window(uint64_t inner) const override {
    if (!seen->first_inner) seen->first_inner = inner;
    seen->last_inner = inner;
    seen->most_inner = std::max(seen->most_inner, inner);
    return inner / 2;
  }
  uint64_t initial_window(uint64_t inner) const override { return inner / 2; }
  std::unique_ptr<Controller> clone() const override { return std::make_unique<HalfWindow>(seen); }
  std::shared_ptr<Seen> seen;
};

struct HalfWindowFactory final : CongestionFactory {
  static constexpr uint64_t kLibraryFirstWindow = 50'000;
  std::string_view name() const override { return "half"; }
  Library library() const override { return Library::Bbr; }
  std::optional<uint64_t> library_initial_window() const override { return kLibraryFirstWindow; }
  std::unique_ptr<Controller> create(Instant, uint64_t) const override { return std::make_unique<HalfWindow>(seen); }
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

Task<Bytes> read_all(RecvStream& stream) {
  auto body = co_await stream.read_to_end(64 << 20);
  if (!body) throw std::runtime_error(body.error().chain());
  co_return std::move(*body);
}

TEST_F(Loopback, TheCongestionHookHandsOnWhatTheConnectionSendsAndHears) {
  constexpr size_t kUpload = 2 << 20;
  auto factory = std::make_shared<HalfWindowFactory>();
  factory->seen->began = Clock::now();
  auto transport = transport_config(test::settings_of({}));
  transport.congestion = factory;
  auto [client, server] = connect(config(std::make_shared<const TransportSettings>(std::move(transport))));
  const auto received = run([&]() -> Task<size_t> {
    auto upload = co_await client.open_uni();
    EXPECT_TRUE(co_await upload->write_all(Bytes(kUpload, 'u')));
    EXPECT_TRUE(upload->finish());
    auto arrived = co_await server.accept_uni();
    const size_t size = (co_await read_all(*arrived)).size();
    // Until every packet is acknowledged.
    for (const Instant until = Clock::now() + 5s; client.stats().bytes_in_flight > 0 && Clock::now() < until;) {
      co_await sleep_for(1ms);
    }
    co_return size;
  }());
  ASSERT_EQ(received, kUpload);
  const LinkStats stats = client.stats();
  const Seen& seen = *factory->seen;
  ASSERT_EQ(stats.bytes_in_flight, 0u);

  // Packets: every one the hook counted reached us, with its length, its number and when it left.
  EXPECT_EQ(seen.sent, stats.packets_sent);
  EXPECT_GT(seen.sent_bytes, kUpload);
  EXPECT_LE(seen.sent_bytes, stats.bytes_sent) << "more than the socket was given";
  EXPECT_TRUE(seen.stamps_in_order);
  EXPECT_GE(seen.acked_bytes, kUpload);
  EXPECT_LE(seen.acked_bytes, stats.bytes_sent);  // the library also acknowledges packets it never called sent
  ASSERT_TRUE(seen.largest_acked);
  EXPECT_LE(*seen.largest_acked, static_cast<uint64_t>(seen.largest_sent));

  // The round trip as the library estimates it.
  EXPECT_GT(seen.last_rtt.min, Duration::zero());
  EXPECT_GE(seen.last_rtt.smoothed, seen.last_rtt.min);
  EXPECT_LT(seen.last_rtt.smoothed, 1s);
  EXPECT_GE(seen.last_rtt.min, stats.min_rtt);

  // The window: the library's BBR starts from the first window it was given and runs beneath; ours is the one used.
  EXPECT_EQ(seen.first_inner, HalfWindowFactory::kLibraryFirstWindow);
  EXPECT_GT(seen.most_inner, HalfWindowFactory::kLibraryFirstWindow) << "BBR's window never grew";
  EXPECT_EQ(stats.congestion_window, seen.last_inner / 2);
}

}  // namespace
}  // namespace tavrel::quic
