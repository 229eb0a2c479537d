// Taking in video datagrams: the CPU of the thread that runs the viewer's receive path (the QUIC connection, the
// datagram task and the frame assembler, repairing what was lost) against a bare loop on a thread of its own that
// receives as many UDP packets of the same sizes and decrypts each. Both are fed at the same rate, in the same
// 1 ms bursts, by a sender on another thread, which leaves out the same datagrams as lost.
#include <windows.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <gnutls/crypto.h>

#include <cstdio>
#include <future>
#include <random>
#include <thread>

#include "bench/loopback_link.hpp"
#include "bench/measure.hpp"
#include "common/base/panic.hpp"
#include "stream/datagrams/datagram_task.hpp"
#include "stream/datagrams/reed_solomon.hpp"
#include "stream/wire/message_layouts.hpp"
#include "transport/async/deadline.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::bench {
namespace {

constexpr int kRounds = 6;
constexpr double kBytesPerSecond = 80e6 / 8;  // 80 Mbit/s of datagrams, before the loss
constexpr double kLoss = 0.02;
constexpr auto kTick = std::chrono::milliseconds(1);
constexpr size_t kFrames = 180;  // a round: three seconds of 60 frames a second
constexpr size_t kDataShards = 32;
constexpr size_t kParityShards = 8;
constexpr size_t kShardBytes = 1100;
constexpr size_t kPacketBytes = 130'000;  // a frame's picture: with its parity, 80 Mbit/s at 60 frames a second
constexpr size_t kAeadTag = 16;

// The CPU that the calling thread has used so far.
std::chrono::nanoseconds thread_cpu() {
  FILETIME created, exited, kernel, user;
  ensure(GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user) != 0, "the thread's times are known");
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

// One round's datagrams as the host cuts its frames, with frame ids from 1, and which of them the path loses.
struct Datagrams {
  std::vector<Bytes> all;
  std::vector<bool> lost;
  size_t arriving = 0;
};

void append_frame(uint64_t frame_id, const Bytes& packet, const datagrams::ReedSolomon& coder,
                  std::vector<Bytes>& out) {
  const size_t block_payload = kDataShards * kShardBytes;
  const size_t blocks = (packet.size() + block_payload - 1) / block_payload;
  for (size_t block = 0; block < blocks; ++block) {
    const size_t from = block * block_payload;
    const size_t len = std::min(block_payload, packet.size() - from);
    std::vector<Bytes> data(kDataShards, Bytes(kShardBytes, 0));
    for (size_t at = 0; at < len; ++at) data[at / kShardBytes][at % kShardBytes] = packet[from + at];
    std::vector<Bytes> shards = data;
    for (Bytes& parity : coder.encode(data)) shards.push_back(std::move(parity));
    for (size_t index = 0; index < shards.size(); ++index) {
      Bytes datagram{1};
      append_be(datagram, frame_id);
      datagram.push_back(static_cast<uint8_t>(block));
      datagram.push_back(static_cast<uint8_t>(blocks));
      append_be(datagram, static_cast<uint16_t>(kDataShards));
      append_be(datagram, static_cast<uint16_t>(kParityShards));
      append_be(datagram, static_cast<uint16_t>(index));
      append_be(datagram, static_cast<uint32_t>(len));
      append(datagram, shards[index]);
      out.push_back(std::move(datagram));
    }
  }
}

Datagrams prepare() {
  auto coder = datagrams::ReedSolomon::create(kDataShards, kParityShards);
  ensure(coder.has_value(), "the shape is codable");
  std::mt19937 random(14);
  Datagrams datagrams;
  for (uint64_t frame = 1; frame <= kFrames; ++frame) {
    Bytes picture(kPacketBytes - 64);
    for (uint8_t& byte : picture) byte = static_cast<uint8_t>(random());
    const Bytes packet = wire::encode(wire::EncodedPacket{.pts_ms = frame * 16,
                                                          .codec = VideoCodec::Av1,
                                                          .width = 1920,
                                                          .height = 1080,
                                                          .data = SharedBytes(std::move(picture))});
    append_frame(frame, packet, *coder, datagrams.all);
  }
  std::bernoulli_distribution loses(kLoss);
  for (size_t i = 0; i < datagrams.all.size(); ++i) datagrams.lost.push_back(loses(random));
  datagrams.arriving = static_cast<size_t>(std::ranges::count(datagrams.lost, false));
  return datagrams;
}

// Hands out the datagrams that are due, tick by tick, at the byte rate; the lost ones are passed over, on time.
class Pacer {
 public:
  explicit Pacer(const Datagrams& datagrams) : datagrams_(datagrams) {}

  // Calls `send` with the index of each datagram due by the end of the tick that began `elapsed` after the start.
  // False once every datagram is out.
  template <class Send>
  bool send_due(Duration elapsed, Send send) {
    const double due_bytes = std::chrono::duration<double>(elapsed + kTick).count() * kBytesPerSecond;
    for (; next_ < datagrams_.all.size() && bytes_ < due_bytes; ++next_) {
      bytes_ += static_cast<double>(datagrams_.all[next_].size());
      if (!datagrams_.lost[next_]) send(next_);
    }
    return next_ < datagrams_.all.size();
  }

 private:
  const Datagrams& datagrams_;
  size_t next_ = 0;
  double bytes_ = 0;
};

// The viewer's side: the product's datagram task on the link's viewer runtime, whose thread does nothing else; the
// test server sends each round's datagrams with frame ids that go on from the last round's.
class Ours {
 public:
  Ours(LoopbackLink& link, const Datagrams& datagrams) : link_(link), datagrams_(datagrams) {
    std::promise<void> started;
    asio::co_spawn(link_.viewer_executor(), receive(link_.viewer(), started), asio::detached);
    started.get_future().wait();
  }

  // The receiving thread's CPU over one round.
  std::chrono::nanoseconds round() {
    std::promise<std::chrono::nanoseconds> done;
    auto finished = done.get_future();
    asio::post(link_.viewer_executor(), [&] {
      frames_ = 0;
      done_ = &done;
      cpu_at_start_ = thread_cpu();
    });
    asio::co_spawn(link_.host_executor(), send_round(link_.host()), asio::detached);
    const std::chrono::nanoseconds cpu = finished.get();
    ++rounds_sent_;
    // The last frame came: whatever else of the round was to complete has, since frames are handed out in order.
    std::promise<size_t> counted;
    asio::post(link_.viewer_executor(), [&] { counted.set_value(frames_); });
    const size_t frames = counted.get_future().get();
    ensure(frames * 100 >= kFrames * 99, "the viewer took in nearly every frame");
    return cpu;
  }

 private:
  Task<void> receive(quic::Connection connection, std::promise<void>& started) {
    ensure(connection.max_datagram_size() >= datagrams_.all.front().size(), "a shard fits a datagram");
    auto [messages, inbound] = make_channel<wire::MediaHostToClient>(kUnbounded);
    asio::co_spawn(link_.viewer_executor(),
                   datagrams::datagram_task(connection, std::move(messages),
                                            datagrams::DatagramReceiver(std::make_shared<datagrams::DatagramShared>(),
                                                                        std::make_shared<link::LinkShared>(),
                                                                        std::make_shared<datagrams::ReaderShared>())),
                   asio::detached);
    started.set_value();
    while (auto message = co_await inbound.receive()) {
      const auto* packet = std::get_if<wire::EncodedPacket>(&*message);
      if (!packet) continue;
      ++frames_;
      if (packet->pts_ms == kFrames * 16 && done_)
        std::exchange(done_, nullptr)->set_value(thread_cpu() - cpu_at_start_);
    }
  }

  Task<void> send_round(quic::Connection host) {
    const uint64_t first_id = rounds_sent_ * kFrames;
    Bytes datagram;
    const auto send = [&](size_t i) {
      datagram = datagrams_.all[i];
      store_be<uint64_t>(datagram.data() + 1, first_id + load_be<uint64_t>(datagram.data() + 1));
      ensure(host.send_datagram(datagram).has_value(), "the datagram is queued");
    };
    Pacer pacer(datagrams_);
    const Instant start = Clock::now();
    for (Instant tick = start; pacer.send_due(tick - start, send); tick += kTick) co_await sleep_until(tick + kTick);
  }

  LoopbackLink& link_;
  const Datagrams& datagrams_;
  uint64_t rounds_sent_ = 0;
  // The viewer runtime's own.
  size_t frames_ = 0;
  std::promise<std::chrono::nanoseconds>* done_ = nullptr;
  std::chrono::nanoseconds cpu_at_start_{};
};

// The bare loop: blocking receives on a UDP socket, each packet decrypted in place with AES-128-GCM, the cipher the
// connection agrees first. Its packets are the datagrams that arrive, sealed beforehand with their tag.
class Bare {
 public:
  explicit Bare(const Datagrams& datagrams) : datagrams_(datagrams) {
    ensure(gnutls_aead_cipher_init(&cipher_, GNUTLS_CIPHER_AES_128_GCM, &kKey) == 0, "the cipher opens");
    for (const Bytes& datagram : datagrams_.all) {
      Bytes sealed(datagram.size() + kAeadTag);
      size_t sealed_len = sealed.size();
      ensure(gnutls_aead_cipher_encrypt(cipher_, kNonce.data(), kNonce.size(), nullptr, 0, kAeadTag, datagram.data(),
                                        datagram.size(), sealed.data(), &sealed_len) == 0,
             "the packet is sealed");
      sealed_.push_back(std::move(sealed));
    }
  }
  ~Bare() { gnutls_aead_cipher_deinit(cipher_); }

  std::chrono::nanoseconds round() {
    asio::io_context runtime;
    asio::ip::udp::socket receiving(runtime, {asio::ip::address_v4::loopback(), 0});
    receiving.set_option(asio::socket_base::receive_buffer_size(8 << 20));
    std::promise<std::pair<std::chrono::nanoseconds, size_t>> done;
    auto finished = done.get_future();
    std::jthread receiver([&] {
      const auto start = thread_cpu();
      Bytes packet(2048);
      Bytes open(2048);
      size_t taken = 0;
      for (;; ++taken) {
        const size_t len = receiving.receive(asio::buffer(packet));
        if (len == kEnd.size()) break;
        size_t open_len = open.size();
        ensure(gnutls_aead_cipher_decrypt(cipher_, kNonce.data(), kNonce.size(), nullptr, 0, kAeadTag, packet.data(),
                                          len, open.data(), &open_len) == 0,
               "the packet opens");
      }
      done.set_value({thread_cpu() - start, taken});
    });
    asio::ip::udp::socket sending(runtime, {asio::ip::address_v4::loopback(), 0});
    const auto to = receiving.local_endpoint();
    Pacer pacer(datagrams_);
    const Instant start = Clock::now();
    const auto send = [&](size_t i) { sending.send_to(asio::buffer(sealed_[i]), to); };
    for (Instant tick = start; pacer.send_due(tick - start, send); tick += kTick)
      std::this_thread::sleep_until(tick + kTick);
    // The end, more than once: loopback may drop a packet when the receiver falls behind.
    for (int i = 0; i < 3; ++i) sending.send_to(asio::buffer(kEnd), to);
    const auto [cpu, taken] = finished.get();
    ensure(taken * 100 >= datagrams_.arriving * 99, "the bare loop received nearly every packet");
    return cpu;
  }

 private:
  static constexpr std::array<uint8_t, 16> kKeyBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static constexpr std::array<uint8_t, 12> kNonce{};
  static constexpr std::array<uint8_t, 1> kEnd{0};
  static inline const gnutls_datum_t kKey{const_cast<uint8_t*>(kKeyBytes.data()), kKeyBytes.size()};

  const Datagrams& datagrams_;
  gnutls_aead_cipher_hd_t cipher_ = nullptr;
  std::vector<Bytes> sealed_;
};

Rounds measure(LoopbackLink& link) {
  const Datagrams datagrams = prepare();
  Ours ours(link, datagrams);
  Bare bare(datagrams);
  ours.round();  // the connection's start: its window opening, its first allocations
  bare.round();
  Rounds rounds{.work = static_cast<int64_t>(datagrams.arriving)};
  for (int i = 0; i < kRounds; ++i) {
    rounds.ours_ns.push_back(ours.round().count());
    rounds.bare_ns.push_back(bare.round().count());
  }
  return rounds;
}

}  // namespace
}  // namespace tavrel::bench

int main() {
  using namespace tavrel;
  // The sender's queue holds a round's bursts while its congestion window opens again after the bare round.
  auto sending = std::make_shared<quic::TransportSettings>(*test::test_transport("bbr", 60s));
  sending->datagram_send_buffer = 16 << 20;
  bench::LoopbackLink link(std::move(sending));
  bench::print(bench::measure(link));
  std::_Exit(0);  // the link is never unwound
}
