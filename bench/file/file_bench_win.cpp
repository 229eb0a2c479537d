// A file received and a file sent: the viewer's files lane, saving to and reading from the disk, against a bare QUIC
// stream that carries as many bytes each way. The other end is the transport's test server on a thread of its own,
// which offers a file and takes one as the desktop's host does. One transfer a process, so that its peak working set
// is its own.
#include <windows.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <psapi.h>

#include <cstdio>
#include <future>
#include <random>
#include <string_view>
#include <thread>

#include "bench/loopback_link.hpp"
#include "common/base/file.hpp"
#include "common/base/json.hpp"
#include "common/base/panic.hpp"
#include "common/base/time.hpp"
#include "redirect/files/files_lane.hpp"
#include "redirect/files/partial_file.hpp"
#include "stream/lanes/lanes.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::bench {
namespace {

using namespace files;

constexpr size_t kPoolBytes = 8 << 20;  // what the host sends, over and over: incompressible, as most big files are
constexpr uint64_t kHostOffer = 2;      // the host's first transfer id

struct Transfer {
  int64_t ns = 0;           // both ways, one after the other
  int64_t bytes = 0;        // each way
  int64_t peak_memory = 0;  // the process's peak working set

  static json::Record<Transfer> json_record() {
    return {"struct Transfer",
            {json::required("ns", &Transfer::ns), json::required("bytes", &Transfer::bytes),
             json::required("peak_memory", &Transfer::peak_memory)}};
  }
};

PROCESS_MEMORY_COUNTERS memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  ensure(K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0, "the memory is known");
  return counters;
}

Bytes random_pool() {
  std::mt19937_64 random(14);
  Bytes pool(kPoolBytes);
  for (size_t at = 0; at < pool.size(); at += 8) store_be<uint64_t>(pool.data() + at, random());
  return pool;
}

// Writes `size` bytes from the pool, in pieces of `piece`, through `write`.
template <class Write>
Task<void> write_pool(const Bytes& pool, uint64_t size, size_t piece, Write write) {
  for (uint64_t at = 0; at < size; at += piece) {
    const size_t len = static_cast<size_t>(std::min<uint64_t>(piece, size - at));
    const size_t from = static_cast<size_t>(at % kPoolBytes);
    co_await write(ByteView(pool).subspan(std::min(from, kPoolBytes - len), len));
  }
}

// The host's side of the files lane, as the desktop speaks it: one offer of `size` bytes, then taking whatever the
// viewer sends.
class FilesHost {
 public:
  FilesHost(const Bytes& pool, uint64_t size) : pool_(pool), size_(size) {}

  Task<void> run(quic::Connection connection) {
    while (!lane_) {
      auto lane = co_await connection.accept_bi();
      ensure(lane.has_value(), "the viewer opens its files lane");
      std::array<uint8_t, 1> tag{};
      ensure((co_await lane->recv.read_exact(tag)).has_value(), "the lane says what it is");
      if (tag[0] == static_cast<uint8_t>(lanes::LaneTag::Files)) {
        lane_.emplace(std::move(*lane));
      } else {
        others_.push_back(std::move(*lane));  // held open, as the desktop holds the viewer's other lanes
      }
    }
    co_await send(message::Offer{.transfer_id = kHostOffer, .name = "received.bin", .size = size_});
    while (auto message = co_await next()) co_await answer(std::move(*message));
  }

 private:
  Task<std::optional<FileMessage>> next() {
    auto body = co_await quic::read_frame(lane_->recv, kFileFrameMax);
    if (!body) co_return std::nullopt;
    auto message = decode_file_message(*body);
    ensure(message.has_value(), "the viewer speaks the files lane");
    co_return std::move(*message);
  }

  Task<void> send(const FileMessage& message) {
    ensure((co_await quic::send_frame(lane_->send, encode_file_message(message))).has_value(), "the host writes");
  }

  Task<void> answer(FileMessage message) {
    if (std::holds_alternative<message::Accept>(message)) {
      uint32_t seq = 0;
      co_await write_pool(pool_, size_, kChunkMax, [&](ByteView piece) -> Task<void> {
        co_await send(message::Chunk{kHostOffer, seq++, wire::PayloadForm::Raw, Bytes(piece.begin(), piece.end())});
      });
      co_await send(message::Finish{kHostOffer});
    } else if (const auto* offer = std::get_if<message::Offer>(&message)) {
      taken_ = 0;
      co_await send(message::Accept{offer->transfer_id, offer->name, 0});
    } else if (const auto* chunk = std::get_if<message::Chunk>(&message)) {
      const auto bytes = wire::decode_payload({chunk->form, chunk->bytes}, kChunkMax);
      ensure(bytes.has_value(), "the chunk opens");
      taken_ += bytes->size();
    } else if (const auto* finish = std::get_if<message::Finish>(&message)) {
      co_await send(message::Complete{finish->transfer_id, "sent.bin", taken_});
    }
  }

  const Bytes& pool_;
  uint64_t size_;
  std::optional<quic::BiStream> lane_;
  std::vector<quic::BiStream> others_;
  uint64_t taken_ = 0;
};

// The viewer's files lane, as the session runs it, saving into `downloads`; it says yes to the host's offer.
class FilesViewer {
 public:
  FilesViewer(LoopbackLink& link, Path downloads) : link_(link) {
    auto [events, events_in] = make_channel<FileEvent>(kUnbounded);
    auto [commands, commands_in] = make_channel<FileCommand>(kUnbounded);
    commands_.emplace(std::move(commands));
    asio::co_spawn(link.viewer_executor(),
                   files::run_files_lane(link.viewer(), {.target = std::make_shared<SaveTarget>(std::move(downloads)),
                                                         .events = std::move(events),
                                                         .commands = std::move(commands_in),
                                                         .disk = std::make_shared<asio::thread_pool>(1)}),
                   asio::detached);
    asio::co_spawn(link.viewer_executor(), watch(std::move(events_in)), asio::detached);
  }

  // Waits for the received file, then sends `path` and waits for the host to have it.
  void receive_then_send(const Path& path) {
    received_.get_future().wait();
    asio::post(link_.viewer_executor(), [this, path] { std::ignore = commands_->try_send(command::SendPath{path}); });
    sent_.get_future().wait();
  }

 private:
  Task<void> watch(Receiver<FileEvent> events) {
    while (auto event = co_await events.receive()) {
      if (const auto* ask = std::get_if<event::AskToSave>(&*event)) {
        std::ignore = commands_->try_send(command::Answer{ask->id, ask->size, true, std::nullopt});
      } else if (const auto* finished = std::get_if<event::Finished>(&*event)) {
        (finished->receiving ? received_ : sent_).set_value();
      } else if (const auto* failed = std::get_if<event::Failed>(&*event)) {
        panic("a transfer failed: " + outcome_text(failed->failure));
      }
    }
  }

  LoopbackLink& link_;
  std::optional<Sender<FileCommand>> commands_;
  std::promise<void> received_;
  std::promise<void> sent_;
};

// The session keeps its input lane open all along, and an open stream that outranks the files lane makes the
// connection's bursts give way to it. The host never writes on it, so it stays open for the process's life.
Task<void> hold_input_lane(quic::Connection connection, std::promise<void>& opened) {
  auto lane = co_await lanes::open_lane(connection, lanes::LaneTag::Input);
  ensure(lane.has_value(), "the viewer opens its input lane");
  opened.set_value();
  std::array<uint8_t, 1> into{};
  std::ignore = co_await lane->recv.read_some(into);
}

Transfer ours(LoopbackLink& link, const Bytes& pool, uint64_t size, const Path& folder, const Path& source) {
  FilesHost host(pool, size);
  asio::co_spawn(link.host_executor(), host.run(link.host()), asio::detached);
  std::promise<void> input_open;
  asio::co_spawn(link.viewer_executor(), hold_input_lane(link.viewer(), input_open), asio::detached);
  input_open.get_future().wait();
  const Instant start = Clock::now();
  FilesViewer viewer(link, folder);
  viewer.receive_then_send(source);
  return {.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count(),
          .bytes = static_cast<int64_t>(size)};
}

// The bare baseline: the host writes the bytes on a stream that the viewer opened, the viewer reads them to the end;
// then the other way, and the host answers with one byte once it has them all.
Task<void> bare_host(quic::Connection connection, const Bytes& pool, uint64_t size) {
  auto stream = co_await connection.accept_bi();
  ensure(stream.has_value(), "the viewer opens a stream");
  std::array<uint8_t, 1> start{};
  ensure((co_await stream->recv.read_exact(start)).has_value(), "the viewer starts");
  co_await write_pool(pool, size, kChunkMax, [&](ByteView piece) -> Task<void> {
    ensure((co_await stream->send.write_all(piece)).has_value(), "the host writes");
  });
  Bytes into(kChunkMax);
  for (uint64_t taken = 0; taken < size;) {
    auto got = co_await stream->recv.read_some(into);
    ensure(got.has_value() && *got > 0, "the viewer's bytes come");
    taken += *got;
  }
  ensure((co_await stream->send.write_all(start)).has_value() && stream->send.finish().has_value(), "the host ends");
}

Task<void> bare_viewer(quic::Connection connection, const Bytes& pool, uint64_t size) {
  auto stream = co_await connection.open_bi();
  ensure(stream.has_value(), "the viewer opens a stream");
  const std::array<uint8_t, 1> start{1};
  ensure((co_await stream->send.write_all(start)).has_value(), "the viewer starts");
  Bytes into(kChunkMax);
  for (uint64_t taken = 0; taken < size;) {
    auto got = co_await stream->recv.read_some(into);
    ensure(got.has_value() && *got > 0, "the host's bytes come");
    taken += *got;
  }
  co_await write_pool(pool, size, kChunkMax, [&](ByteView piece) -> Task<void> {
    ensure((co_await stream->send.write_all(piece)).has_value(), "the viewer writes");
  });
  std::array<uint8_t, 1> done{};
  ensure((co_await stream->recv.read_exact(done)).has_value(), "the host has it all");
}

Transfer bare(LoopbackLink& link, const Bytes& pool, uint64_t size) {
  asio::co_spawn(link.host_executor(), bare_host(link.host(), pool, size), asio::detached);
  const Instant start = Clock::now();
  link.on_viewer(bare_viewer(link.viewer(), pool, size));
  return {.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count(),
          .bytes = static_cast<int64_t>(size)};
}

}  // namespace
}  // namespace tavrel::bench

// file_bench ours BYTES DOWNLOADS SOURCE | file_bench bare BYTES
int main(int argc, char** argv) {
  using namespace tavrel;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!((mode == "ours" && argc == 5) || (mode == "bare" && argc == 3))) {
    std::fprintf(stderr, "usage: file_bench ours BYTES DOWNLOADS SOURCE | file_bench bare BYTES\n");
    return 2;
  }
  const uint64_t size = std::strtoull(argv[2], nullptr, 10);
  const Bytes pool = bench::random_pool();
  bench::LoopbackLink link(test::test_transport("bbr", 60s));
  bench::Transfer transfer =
      mode == "ours" ? bench::ours(link, pool, size, argv[3], argv[4]) : bench::bare(link, pool, size);
  transfer.peak_memory = static_cast<int64_t>(bench::memory().PeakWorkingSetSize);
  std::printf("%s\n", json::to_text(transfer).c_str());
  std::fflush(stdout);
  // The files lane's tasks still wait on both ends, which hold each other; what is measured is out, so the process
  // ends here rather than unwinding them.
  std::_Exit(0);
}
