#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <gmock/gmock.h>

#include <atomic>
#include <set>
#include <thread>

#include "common/base/log.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/select.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/udp_socket.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/async/run_task.hpp"
#include "unit/transport/quic/forwarding_socket.hpp"
#include "unit/transport/quic/loopback.hpp"
#include "unit/transport/quic/settings_lookup.hpp"
#include "unit/transport/quic/test_certificate.hpp"

#ifndef _WIN32
#include "native/transport/quic/udp_offload_posix.hpp"
#endif

namespace tavrel::quic {
namespace {

using test::run_task;

Task<Bytes> read_all(RecvStream& stream) {
  auto body = co_await stream.read_to_end(64 << 20);
  if (!body) throw std::runtime_error(body.error().chain());
  co_return std::move(*body);
}

TEST_F(Loopback, HandshakeWithClientCertificateThenAStreamBothWays) {
  auto [client, server] = connect(config());
  EXPECT_EQ(client.alpn(), "tavrel-media/1");
  EXPECT_EQ(server_.client_certificate(server), client_identity_.certificate);

  const std::string question(300'000, 'q');
  const auto answer = run([&]() -> Task<Bytes> {
    auto opened = co_await client.open_bi();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(co_await opened->send.write_all(bytes_of(question)));
    EXPECT_TRUE(opened->send.finish());
    auto arrived = co_await server.accept_bi();
    EXPECT_TRUE(arrived);
    const Bytes heard = co_await read_all(arrived->recv);
    EXPECT_EQ(text_of(heard), question);
    EXPECT_TRUE(co_await arrived->send.write_all(bytes_of("an answer")));
    {
      auto finished = std::move(arrived->send);
    }  // dropping the send half finishes it
    co_return co_await read_all(opened->recv);
  }());
  EXPECT_EQ(text_of(answer), "an answer");
}

// A connection whose TLS cannot even be prepared never starts its handshake, and the person reads that it did not.
TEST_F(Loopback, AHandshakeThatCannotStartSaysSo) {
  ClientConfig mismatched = config();
  mismatched.identity->private_key = test::make_test_certificate("another").private_key;
  auto endpoint = client(mismatched);
  const auto dialled = run(endpoint.connect(server_.address(), "localhost"));
  ASSERT_FALSE(dialled);
  const std::string text = dialled.error().chain();
  EXPECT_TRUE(text.starts_with(std::format("connecting to {}: ", server_.address()))) << text;
  EXPECT_THAT(text, testing::HasSubstr(": could not start the handshake: preparing TLS: the client certificate and key "
                                       "do not go together"));
}

TEST_F(Loopback, DatagramsBothWays) {
  auto [client, server] = connect(config());
  EXPECT_GT(client.max_datagram_size(), 1000u);
  const auto heard = run([&]() -> Task<std::pair<Bytes, Bytes>> {
    EXPECT_TRUE(client.send_datagram(bytes_of("ping")));
    auto at_server = co_await server.receive_datagram();
    EXPECT_TRUE(server.send_datagram(bytes_of("pong")));
    auto at_client = co_await client.receive_datagram();
    co_return std::pair{at_server.value_or(Bytes{}), at_client.value_or(Bytes{})};
  }());
  EXPECT_EQ(text_of(heard.first), "ping");
  EXPECT_EQ(text_of(heard.second), "pong");
  EXPECT_FALSE(client.send_datagram(Bytes(client.max_datagram_size() + 1, 0))) << "too large for the path";

  // A receiver that reuses one buffer gets the storage of its earlier datagrams back: none is allocated anew.
  Bytes buffer;
  std::set<const uint8_t*> storage;
  for (int i = 0; i < 20; ++i) {
    run([&]() -> Task<bool> {
      EXPECT_TRUE(client.send_datagram(Bytes(1000, static_cast<uint8_t>(i))));
      while (!server.try_receive_datagram(buffer)) co_await first_ready(std::nullopt, server);
      co_return true;
    }());
    EXPECT_EQ(buffer, Bytes(1000, static_cast<uint8_t>(i)));
    storage.insert(buffer.data());
  }
  EXPECT_LE(storage.size(), 3u);
}

TEST_F(Loopback, AResetStreamGivesItsCodeToTheReader) {
  auto [client, server] = connect(config());
  const auto outcome = run([&]() -> Task<Result<Bytes>> {
    auto opened = co_await client.open_uni();
    EXPECT_TRUE(co_await opened->write_all(bytes_of("partial")));
    EXPECT_TRUE(co_await opened->flushed());  // the bytes arrived, so the reset comes after them
    opened->reset(7);
    auto arrived = co_await server.accept_uni();
    co_return co_await arrived->read_to_end(1 << 20);
  }());
  ASSERT_FALSE(outcome);
  ASSERT_NE(outcome.error().find<StreamReset>(), nullptr) << outcome.error().chain();
  EXPECT_EQ(outcome.error().find<StreamReset>()->code, 7u);
}

// A half that takes another's place lets go of the stream it held, as dropping it would.
TEST_F(Loopback, AStreamAssignedOverIsFinishedAndItsProgressCounted) {
  auto [client, server] = connect(config());
  const auto heard = run([&]() -> Task<Result<Bytes>> {
    auto first = co_await client.open_uni();
    EXPECT_TRUE(co_await first->write_all(bytes_of("first")));
    EXPECT_EQ(first->progress().written, 5u);
    EXPECT_TRUE(co_await first->flushed());
    EXPECT_EQ(first->progress().acknowledged, 5u);
    auto second = co_await client.open_uni();
    *first = std::move(*second);
    auto arrived = co_await server.accept_uni();
    co_return co_await arrived->read_to_end(1 << 20);
  }());
  ASSERT_TRUE(heard) << heard.error().chain();
  EXPECT_EQ(text_of(*heard), "first");
}

// A stream's departure moves once the socket has taken the packet with its new bytes, and never for what only goes
// again or for packets that carry none of its bytes.
TEST_F(Loopback, AStreamNotesWhenItsBytesFirstLeft) {
  auto [client, server] = connect(config());
  run([&]() -> Task<bool> {
    auto quiet = co_await client.open_uni();
    auto busy = co_await client.open_uni();
    EXPECT_TRUE(co_await quiet->write_all(bytes_of("q")));
    EXPECT_TRUE(co_await quiet->flushed());
    const Departure quiet_left = quiet->progress().departed;
    EXPECT_EQ(quiet_left.offset, 1u);

    const Instant before = Clock::now();
    EXPECT_EQ(busy->progress().departed.offset, 0u) << "nothing written yet";
    EXPECT_TRUE(co_await busy->write_all(Bytes(50'000, 'b')));
    EXPECT_TRUE(co_await busy->flushed());
    const Departure busy_left = busy->progress().departed;
    EXPECT_EQ(busy_left.offset, 50'000u);
    EXPECT_GE(busy_left.at, before);
    EXPECT_LE(busy_left.at, Clock::now());
    EXPECT_EQ(quiet->progress().departed.at, quiet_left.at) << "the other stream's packets are not its own";
    co_return true;
  }());
}

TEST_F(Loopback, CloseCodesReachThePeer) {
  auto [client, server] = connect(config());
  server.close(42, "that is all");
  const Error why = run(client.closed());
  const auto* lost = why.find<ConnectionLost>();
  ASSERT_NE(lost, nullptr) << why.chain();
  EXPECT_EQ(lost->reason, ConnectionLost::Reason::ClosedByPeer);
  EXPECT_EQ(lost->code, 42u);
  EXPECT_EQ(lost->detail, "that is all");
  EXPECT_FALSE(run(client.open_bi())) << "nothing opens on a closed connection";
}

TEST_F(Loopback, DroppingTheLastHandleClosesTheConnection) {
  auto [client, server] = connect(config());
  auto copy = client;
  {
    auto gone = std::move(client);
  }
  EXPECT_FALSE(server.close_reason()) << "a copy still holds it";
  {
    auto gone = std::move(copy);
  }
  const Error why = run(server.closed());
  ASSERT_NE(why.find<ConnectionLost>(), nullptr) << why.chain();
  EXPECT_EQ(why.find<ConnectionLost>()->reason, ConnectionLost::Reason::ClosedByPeer);
  EXPECT_EQ(why.find<ConnectionLost>()->code, 0u);
}

TEST_F(Loopback, AServerThatFailsTheCheckIsRefusedWithATlsAlert) {
  auto with = config();
  with.server_check = std::make_shared<test::ExactCertificate>(client_identity_.certificate);
  auto endpoint = client(std::move(with));
  const auto dialled = run(endpoint.connect(server_.address(), "localhost"));
  ASSERT_FALSE(dialled);
  const auto* lost = dialled.error().find<ConnectionLost>();
  ASSERT_NE(lost, nullptr) << dialled.error().chain();
  EXPECT_EQ(lost->reason, ConnectionLost::Reason::TlsAlert);
  EXPECT_THAT(dialled.error().chain(), testing::HasSubstr("not the certificate that was meant for localhost"));
}

TEST_F(Loopback, TheIdleTimeOutAlsoBoundsTheHandshake) {
  auto silent = UdpSocket::open(runtime_.get_executor(), SocketAddress::v4({127, 0, 0, 1}, 0), false,
                                test::settings_of({{"TAVREL_DSCP", "0"}}));
  ASSERT_TRUE(silent);
  auto endpoint = client(config(test::test_transport("bbr", 300ms)));
  const auto started = Clock::now();
  const auto dialled = run(endpoint.connect((*silent)->local_address(), "localhost"));
  ASSERT_FALSE(dialled);
  ASSERT_NE(dialled.error().find<ConnectionLost>(), nullptr) << dialled.error().chain();
  EXPECT_EQ(dialled.error().find<ConnectionLost>()->reason, ConnectionLost::Reason::TimedOut);
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST_F(Loopback, AnUrgentStreamIsNotHeldUpBehindABulkOne) {
  auto [client, server] = connect(config());
  constexpr size_t kBulk = 12 << 20;
  const auto bulk_seen = run([&]() -> Task<size_t> {
    auto bulk = co_await client.open_uni();
    EXPECT_TRUE(co_await bulk->write_all(Bytes(kBulk, 'b')));
    auto urgent = co_await client.open_uni();
    urgent->set_priority(10);
    EXPECT_TRUE(co_await urgent->write_all(bytes_of("u")));
    EXPECT_TRUE(urgent->finish());

    // The server reads both as they come, and notes how much of the bulk had come when the urgent one ended.
    auto bulk_bytes = std::make_shared<size_t>(0);
    std::optional<RecvStream> urgent_in;
    for (int i = 0; i < 2; ++i) {
      auto stream = std::move(*co_await server.accept_uni());
      std::array<uint8_t, 1> tag{};
      EXPECT_TRUE(co_await stream.read_exact(tag));
      if (tag[0] == 'u') {
        urgent_in = std::move(stream);
        continue;
      }
      *bulk_bytes += 1;
      auto drain = [](RecvStream from, std::shared_ptr<size_t> count) -> Task<void> {
        std::array<uint8_t, 65'536> buffer;
        while (auto got = co_await from.read_some(buffer)) {
          if (*got == 0) break;
          *count += *got;
        }
      };
      asio::co_spawn(co_await asio::this_coro::executor, drain(std::move(stream), bulk_bytes), asio::detached);
    }
    EXPECT_TRUE(co_await urgent_in->read_to_end(16));
    co_return *bulk_bytes;
  }());
  EXPECT_LT(bulk_seen, kBulk / 2);
}

// A socket whose every send takes a while, as a UDP send does on some systems; it counts what it sent.
class SlowSends final : public test::ForwardingSocket {
 public:
  SlowSends(std::unique_ptr<DatagramSocket> inner, Duration cost) : ForwardingSocket(std::move(inner)), cost_(cost) {}
  std::atomic<size_t> sent = 0;

  Result<bool> try_send(ByteView datagram, const SocketAddress& to) override {
    for (const Instant until = Clock::now() + cost_; Clock::now() < until;) {
    }
    ++sent;
    return ForwardingSocket::try_send(datagram, to);
  }

 private:
  Duration cost_;
};

// However slowly the socket sends, an upload's bursts give the others on the thread their turns while the writer of
// a more urgent stream has something waiting, as a key press on its way to the input lane does; while nothing waits,
// the upload keeps its bursts whole, since each turn given up costs about as much as a few packets.
TEST_F(Loopback, AnUploadGivesItsThreadUpOnlyWhileAMoreUrgentWriterHasSomethingWaiting) {
  // The most packets the upload sends between two turns of another task, over a socket whose sends take 100 us.
  const auto most_packets_between_turns = [this](bool urgent_waiting) {
    auto udp = UdpSocket::open(runtime_.get_executor(), SocketAddress::v4({0, 0, 0, 0}, 0), false,
                               test::settings_of({{"TAVREL_DSCP", "0"}}));
    EXPECT_TRUE(udp) << udp.error().chain();
    auto slow = std::make_shared<SlowSends>(std::move(*udp), 100us);
    auto endpoint = Endpoint::over(runtime_.get_executor(), slow, config());
    constexpr size_t kUpload = 2 << 20;
    const auto [most, received] = run([&]() -> Task<std::pair<size_t, size_t>> {
      auto [client, server, keys, upload] = co_await keys_beside_upload(endpoint);
      keys.set_waiting_upstream([urgent_waiting] { return urgent_waiting; });
      EXPECT_TRUE(co_await upload.write_all(Bytes(kUpload, 'f')));
      EXPECT_TRUE(upload.finish());
      auto arrived = std::make_shared<std::optional<size_t>>();
      auto receive = [](RecvStream from, std::shared_ptr<std::optional<size_t>> into) -> Task<void> {
        *into = (co_await read_all(from)).size();
      };
      const auto executor = co_await asio::this_coro::executor;
      asio::co_spawn(executor, receive(std::move(*co_await server.accept_uni()), arrived), asio::detached);
      size_t most = 0;
      while (!*arrived) {
        const size_t before = slow->sent;
        co_await asio::post(executor, asio::use_awaitable);
        most = std::max(most, slow->sent - before);
      }
      co_return std::pair{most, **arrived};
    }());
    EXPECT_EQ(received, kUpload);
    return most;
  };
  EXPECT_LE(most_packets_between_turns(true), 8u) << "packets sent while a key press waited for the thread";
  EXPECT_GT(most_packets_between_turns(false), 32u) << "bursts cut short with nothing waiting";
}

// A key press that another thread hands over during an upload's burst is written before the next burst begins: the
// burst it came in ends within its span, and the thread then goes to the lane before any more of the upload.
TEST_F(Loopback, AKeyPressHandedOverDuringABurstIsWrittenBeforeTheNextOne) {
  auto udp = UdpSocket::open(runtime_.get_executor(), SocketAddress::v4({0, 0, 0, 0}, 0), false,
                             test::settings_of({{"TAVREL_DSCP", "0"}}));
  ASSERT_TRUE(udp) << udp.error().chain();
  auto slow = std::make_shared<SlowSends>(std::move(*udp), 100us);
  auto endpoint = Endpoint::over(runtime_.get_executor(), slow, config());
  constexpr int kPresses = 16;
  auto [presses_out, presses_in] = make_channel<size_t>(kPresses);
  const auto most_packets_in_between = run([&]() -> Task<size_t> {
    auto [client, server, keys, upload] = co_await keys_beside_upload(endpoint);
    keys.set_waiting_upstream(presses_in.waiting_probe());
    auto uploading = [](SendStream& stream) -> Task<void> {
      std::ignore = co_await stream.write_all(Bytes(8 << 20, 'f'));
    };
    auto draining = [](RecvStream from) -> Task<void> { std::ignore = co_await from.read_to_end(64 << 20); };
    const auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, uploading(upload), asio::detached);
    asio::co_spawn(executor, draining(std::move(*co_await server.accept_uni())), asio::detached);
    // Each press carries the count of packets sent when it was handed over.
    std::thread presser([&slow, sender = std::move(presses_out)]() mutable {
      for (int press = 0; press < kPresses; ++press) {
        std::this_thread::sleep_for(15ms);
        std::ignore = sender.try_send(slow->sent.load());
      }
    });
    size_t most = 0;
    while (auto handed_at = co_await presses_in.receive()) {
      most = std::max(most, slow->sent.load() - *handed_at);
      EXPECT_TRUE(co_await keys.write_all(Bytes(8, 'k')));
    }
    presser.join();
    co_return most;
  }());
  // A burst given up after its span of 250 us, at 100 us a packet, holds three at most.
  EXPECT_LE(most_packets_in_between, 3u) << "packets of the upload sent between a press's hand-over and its write";
}

// A bulk stream that holds the send window full, stalled by a peer that reads nothing, leaves room for a key press.
TEST_F(Loopback, ABulkStreamLeavesPartOfTheSendWindowToTheOthers) {
  auto transport = std::make_shared<TransportSettings>(*test::test_transport());
  transport->send_window = 160'000;
  auto [client, server] = connect(config(transport));
  const auto outcome = run([&]() -> Task<bool> {
    auto bulk = co_await client.open_uni();
    bulk->set_priority(-20);
    auto stuck = [](SendStream& stream) -> Task<void> {
      std::ignore = co_await stream.write_all(Bytes(64 << 20, 'f'));
    };
    asio::co_spawn(co_await asio::this_coro::executor, stuck(*bulk), asio::detached);
    uint64_t acknowledged = 0;
    for (bool moved = true; moved;) {  // until the peer's flow control has stopped it
      co_await sleep_for(100ms);
      moved = bulk->progress().acknowledged != acknowledged;
      acknowledged = bulk->progress().acknowledged;
    }
    auto urgent = co_await client.open_uni();
    urgent->set_priority(10);
    auto wrote = co_await within(1s, urgent->write_all(Bytes(64, 'k')));
    co_return wrote.has_value() && wrote->has_value();
  }());
  EXPECT_TRUE(outcome) << "the urgent write waited for the bulk stream's acknowledgements";
}

// Our end's stop of a stream's reading is not the peer's stop of our writing: the answer still goes.
TEST_F(Loopback, StoppingTheReadingOfAStreamLeavesItsWritingOpen) {
  auto [client, server] = connect(config());
  const auto answer = run([&]() -> Task<Bytes> {
    auto opened = co_await client.open_bi();
    EXPECT_TRUE(co_await opened->send.write_all(bytes_of("a question")));
    auto arrived = co_await server.accept_bi();
    arrived->recv.stop(5);
    // The library tells of the stop as it sends it, which is after the first bytes have been handed over.
    for (const std::string_view piece : {"an ", "answer"}) {
      const auto wrote = co_await arrived->send.write_all(bytes_of(piece));
      EXPECT_TRUE(wrote) << (wrote ? "" : wrote.error().chain());
      const auto flushed = co_await arrived->send.flushed();
      EXPECT_TRUE(flushed) << (flushed ? "" : flushed.error().chain());
    }
    EXPECT_TRUE(arrived->send.finish());
    co_return co_await read_all(opened->recv);
  }());
  EXPECT_EQ(text_of(answer), "an answer");
}

// A stream the peer stops fails its writer, and what it held unacknowledged is let go: the other streams still have
// the whole send window.
TEST_F(Loopback, AStreamThePeerStopsFailsItsWriterAndGivesItsShareOfTheWindowBack) {
  auto transport = std::make_shared<TransportSettings>(*test::test_transport());
  transport->send_window = 160'000;
  auto [client, server] = connect(config(transport));
  const auto [stopped, carried] = run([&]() -> Task<std::pair<bool, size_t>> {
    auto doomed = co_await client.open_uni();
    EXPECT_TRUE(co_await doomed->write_all(Bytes(1000, 'd')));
    auto arrived = co_await server.accept_uni();
    arrived->stop(7);
    auto failed = co_await within(5s, doomed->write_all(Bytes(1 << 20, 'd')));
    bool stopped = failed && !*failed && (*failed).error().find<StreamStopped>() != nullptr;
    if (stopped) stopped = !co_await doomed->flushed();
    auto next = co_await client.open_uni();
    const auto wrote = co_await within(5s, next->write_all(Bytes(transport->send_window, 'n')));
    EXPECT_TRUE(wrote && *wrote) << "the stopped stream still held the send window";
    EXPECT_TRUE(next->finish());
    auto heard = co_await server.accept_uni();
    co_return std::pair{stopped, (co_await read_all(*heard)).size()};
  }());
  EXPECT_TRUE(stopped) << "the writer of the stopped stream did not hear of it";
  EXPECT_EQ(carried, 160'000u);
}

TEST_F(Loopback, EveryControllerCarriesAnUpload) {
  for (std::string_view name : {"bbr", "bbr-bounded", "forwarder", "cubic", "newreno", "copa"}) {
    auto [client, server] = connect(config(test::test_transport(name)));
    const auto received = run([&]() -> Task<size_t> {
      auto upload = co_await client.open_uni();
      EXPECT_TRUE(co_await upload->write_all(Bytes(2 << 20, 'u')));
      EXPECT_TRUE(upload->finish());
      auto arrived = co_await server.accept_uni();
      co_return (co_await read_all(*arrived)).size();
    }());
    EXPECT_EQ(received, size_t{2} << 20) << name;
    const auto stats = client.stats();
    EXPECT_GT(stats.packets_sent, 1000u) << name;
    EXPECT_GT(stats.congestion_window, 0u) << name;
    EXPECT_GT(stats.bytes_sent, size_t{2} << 20) << name;
    // What the sockets saw: the server took in no more datagrams than the client sent, and the client's ACKs came.
    EXPECT_GT(stats.udp_datagrams_sent, 1000u) << name;
    EXPECT_GT(stats.ack_frames_received, 0u) << name;
    EXPECT_EQ(stats.udp_receive_calls, stats.udp_datagrams_received) << name;
    const auto served = server.stats();
    EXPECT_GT(served.udp_datagrams_received, 1000u) << name;
    EXPECT_LE(served.udp_datagrams_received, stats.udp_datagrams_sent) << name;
  }
}

#ifndef _WIN32
// Where the system joins the datagrams waiting for a socket, a connection counts the receive calls that brought its
// datagrams, fewer than the datagrams themselves.
struct JoiningReceives {
  JoiningReceives() { test::join_native_receives(65'507); }
  ~JoiningReceives() { test::join_native_receives(0); }
};
class JoinedLoopback : JoiningReceives, public Loopback {};

TEST_F(JoinedLoopback, AConnectionCountsTheCallsThatBroughtItsDatagrams) {
  auto [client, server] = connect(config());
  const auto received = run([&]() -> Task<size_t> {
    auto upload = co_await client.open_uni();
    EXPECT_TRUE(co_await upload->write_all(Bytes(4 << 20, 'u')));
    EXPECT_TRUE(upload->finish());
    auto arrived = co_await server.accept_uni();
    co_return (co_await read_all(*arrived)).size();
  }());
  EXPECT_EQ(received, size_t{4} << 20);
  const auto served = server.stats();
  EXPECT_GT(served.udp_datagrams_received, 1000u);
  EXPECT_GT(served.udp_receive_calls, 0u);
  EXPECT_LT(served.udp_receive_calls, served.udp_datagrams_received);
}
#endif

// A socket that says it cuts sends into datagrams, sends each of a run on its own, and keeps how many each run held.
class CuttingSends final : public test::ForwardingSocket {
 public:
  using ForwardingSocket::ForwardingSocket;
  std::vector<size_t> runs;

  size_t run_limit() const override { return 64; }
  Result<size_t> try_send_run(ByteView run, size_t segment, const SocketAddress& to) override {
    const size_t sent = TRY(DatagramSocket::try_send_run(run, segment, to));
    if (sent > 0) runs.push_back(sent);
    return sent;
  }
};

// Over a socket that cuts sends, an upload leaves in runs of packets; with segmentation offload switched off, each
// packet goes on its own.
TEST_F(Loopback, PacketsLeaveInRunsOnlyWithSegmentationOffloadOn) {
  const auto longest_run = [this](bool offload) {
    auto udp = UdpSocket::open(runtime_.get_executor(), SocketAddress::v4({0, 0, 0, 0}, 0), false,
                               test::settings_of({{"TAVREL_DSCP", "0"}}));
    EXPECT_TRUE(udp) << udp.error().chain();
    auto cutting = std::make_shared<CuttingSends>(std::move(*udp));
    auto transport = std::make_shared<TransportSettings>(*test::test_transport());
    transport->segmentation_offload = offload;
    auto endpoint = Endpoint::over(runtime_.get_executor(), cutting, config(transport));
    constexpr size_t kUpload = 1 << 20;
    const auto received = run([&]() -> Task<size_t> {
      auto dialled = co_await endpoint.connect(server_.address(), "localhost");
      if (!dialled) throw std::runtime_error(dialled.error().chain());
      auto accepted = co_await server_.accept();
      auto upload = co_await dialled->open_uni();
      EXPECT_TRUE(co_await upload->write_all(Bytes(kUpload, 'u')));
      EXPECT_TRUE(upload->finish());
      auto arrived = co_await accepted->accept_uni();
      co_return (co_await read_all(*arrived)).size();
    }());
    EXPECT_EQ(received, kUpload);
    return cutting->runs.empty() ? 0 : std::ranges::max(cutting->runs);
  };
  EXPECT_GT(longest_run(true), 8u);
  EXPECT_EQ(longest_run(false), 1u);
}

// A controller whose window is fixed, and which counts what the hook tells it.
struct FixedWindow final : Controller {
  explicit FixedWindow(std::shared_ptr<std::array<uint64_t, 3>> seen) : seen(std::move(seen)) {}
  void on_sent(Instant, uint64_t, uint64_t) override { ++(*seen)[0]; }
  void on_acked(Instant, Instant, uint64_t, bool, const RttEstimate& rtt) override {
    ++(*seen)[1];
    if (rtt.min > Duration::zero()) ++(*seen)[2];
  }
  void on_ack_batch(Instant, uint64_t, bool, std::optional<uint64_t>) override {}
  void on_congestion(Instant, Instant, bool, uint64_t) override {}
  void on_mtu(uint16_t) override {}
  uint64_t window(uint64_t) const override { return 30'000; }
  uint64_t initial_window(uint64_t) const override { return 30'000; }
  std::unique_ptr<Controller> clone() const override { return std::make_unique<FixedWindow>(seen); }
  std::shared_ptr<std::array<uint64_t, 3>> seen;
};

struct FixedWindowFactory final : CongestionFactory {
  std::string_view name() const override { return "fixed"; }
  Library library() const override { return Library::Cubic; }
  std::unique_ptr<Controller> create(Instant, uint64_t) const override { return std::make_unique<FixedWindow>(seen); }
  std::shared_ptr<std::array<uint64_t, 3>> seen = std::make_shared<std::array<uint64_t, 3>>();
};

TEST_F(Loopback, OurControllerDecidesTheWindow) {
  auto factory = std::make_shared<FixedWindowFactory>();
  auto transport = transport_config(test::settings_of({}));
  transport.congestion = factory;
  auto [client, server] = connect(config(std::make_shared<const TransportSettings>(std::move(transport))));
  const auto most_in_flight = run([&]() -> Task<uint64_t> {
    auto upload = co_await client.open_uni();
    EXPECT_TRUE(co_await upload->write_all(Bytes(1 << 20, 'u')));
    EXPECT_TRUE(upload->finish());
    auto arrived = co_await server.accept_uni();
    std::array<uint8_t, 65'536> buffer;
    uint64_t most = 0;
    while (auto got = co_await arrived->read_some(buffer)) {
      most = std::max(most, client.stats().bytes_in_flight);
      if (*got == 0) break;
    }
    co_return most;
  }());
  EXPECT_EQ(client.stats().congestion_window, 30'000u);
  EXPECT_LE(most_in_flight, 30'000u + 1500);
  EXPECT_GT((*factory->seen)[0], 700u) << "packets sent";
  EXPECT_GT((*factory->seen)[1], 700u) << "packets acknowledged";
  EXPECT_GT((*factory->seen)[2], 0u) << "with the RTT estimator's minimum";
}

// A socket that can leave what arrives unread for a while, as a peer whose acknowledgements are late looks.
class HeldReceives final : public test::ForwardingSocket {
 public:
  using ForwardingSocket::ForwardingSocket;
  bool held = false;

  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override {
    if (held) return std::nullopt;
    return ForwardingSocket::try_receive(buffer);
  }
  Task<Result<>> wait_readable() override {
    while (held) co_await sleep_for(1ms);
    co_return co_await ForwardingSocket::wait_readable();
  }
};

// An upload that has filled the congestion window, with no acknowledgement coming to free it, has left the window's
// last packet's worth to a key press, which goes out at once.
TEST_F(Loopback, ABulkStreamLeavesTheEndOfTheCongestionWindowToTheOthers) {
  constexpr uint64_t kPacket = 1200;
  auto transport = transport_config(test::settings_of({}));
  transport.congestion = std::make_shared<FixedWindowFactory>();
  transport.fixed_mtu = kPacket;
  auto udp = UdpSocket::open(runtime_.get_executor(), SocketAddress::v4({0, 0, 0, 0}, 0), false,
                             test::settings_of({{"TAVREL_DSCP", "0"}}));
  ASSERT_TRUE(udp) << udp.error().chain();
  auto socket = std::make_shared<HeldReceives>(std::move(*udp));
  auto endpoint =
      Endpoint::over(runtime_.get_executor(), socket, config(std::make_shared<const TransportSettings>(transport)));
  const auto [room, key_left] = run([&]() -> Task<std::pair<uint64_t, bool>> {
    auto [client, server, keys, upload] = co_await keys_beside_upload(endpoint);
    // The hold begins once all the client has sent is acknowledged. Until the server confirms the handshake, the
    // client's last handshake flight is still in flight, and the probes its loss timer then sends for it may take the
    // window past its end: they would count against the room the upload left, on a machine fast enough to hold first.
    for (const Instant until = Clock::now() + 5s; client.stats().bytes_in_flight > 0 && Clock::now() < until;) {
      co_await sleep_for(1ms);
    }
    EXPECT_EQ(client.stats().bytes_in_flight, 0u) << "the handshake was still in flight";
    socket->held = true;
    auto stuck = [](SendStream& stream) -> Task<void> { std::ignore = co_await stream.write_all(Bytes(1 << 20, 'f')); };
    asio::co_spawn(co_await asio::this_coro::executor, stuck(upload), asio::detached);
    // Within a packet or two of the window's end, the upload stops; a little later, nothing more has gone.
    while (client.stats().bytes_in_flight + 2 * kPacket < client.stats().congestion_window) co_await sleep_for(1ms);
    const uint64_t upload_left_at = upload.progress().departed.offset;
    co_await sleep_for(2ms);
    EXPECT_EQ(upload.progress().departed.offset, upload_left_at) << "the upload went on into the reserve";
    const LinkStats stats = client.stats();
    const uint64_t left = stats.congestion_window - std::min(stats.congestion_window, stats.bytes_in_flight);
    EXPECT_TRUE(co_await keys.write_all(Bytes(64, 'k')));
    bool departed = false;
    for (const Instant until = Clock::now() + 1s; !departed && Clock::now() < until; co_await sleep_for(1ms)) {
      departed = keys.progress().departed.offset > 0;
    }
    socket->held = false;
    co_return std::pair{left, departed};
  }());
  EXPECT_GE(room, kPacket) << "of the congestion window left when the upload stopped";
  EXPECT_TRUE(key_left) << "the key press waited for acknowledgements that did not come";
}

}  // namespace
}  // namespace tavrel::quic
