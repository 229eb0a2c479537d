#include <asio/this_coro.hpp>

#include <atomic>
#include <filesystem>
#include <memory>

#include "common/base/file.hpp"
#include "redirect/files/file_message.hpp"
#include "redirect/files/files_lane.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::files {
namespace {

class FilesLane : public quic::Loopback {};

// Waits until `count` has begun and then stood still for half a second, and answers it; one that has not begun in
// ten seconds answers 0. On a loaded machine the other side has taken more than half a second to begin.
Task<size_t> once_still(const std::function<size_t()>& count) {
  for (const auto give_up = Clock::now() + std::chrono::seconds(10); count() == 0 && Clock::now() < give_up;) {
    co_await sleep_for(std::chrono::milliseconds(20));
  }
  size_t seen = count();
  for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(500);) {
    co_await sleep_for(std::chrono::milliseconds(20));
    if (count() != seen) {
      seen = count();
      still_since = Clock::now();
    }
  }
  co_return seen;
}

TEST_F(FilesLane, ADesktopThatSendsOffersAndNeverReadsTheRefusalsIsReadNoFurther) {
  constexpr uint64_t kOffers = 5'000;
  const test::CapturedLog log;
  // The desktop's side of the lane holds a few hundred refusals unread; the viewer's side takes every offer sent.
  auto [viewer, desktop] = connect_to_narrow_server(4'096);
  auto [events, events_in] = make_channel<FileEvent>(kUnbounded);
  auto [commands, commands_in] = make_channel<FileCommand>(kUnbounded);
  run([&]() -> Task<int> {
    // No download folder, so every offer is refused at once.
    SideTask lane(co_await asio::this_coro::executor,
                  run_files_lane(viewer, {.events = std::move(events),
                                          .commands = std::move(commands_in),
                                          .disk = std::make_shared<asio::thread_pool>(1)}));
    auto stream = co_await desktop.accept_bi();
    EXPECT_TRUE(stream);
    uint8_t tag = 0;
    EXPECT_TRUE(co_await stream->recv.read_exact({&tag, 1}));
    for (uint64_t id = 2; id <= 2 * kOffers; id += 2) {
      const Bytes offer = encode_file_message(message::Offer{.transfer_id = id, .name = "notes.txt", .size = 1});
      EXPECT_TRUE(co_await quic::send_frame(stream->send, offer));
    }
    const size_t refused = co_await once_still([&] { return log.count("files: refused an offer"); });
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, kOffers / 2) << "the viewer went on reading offers for a desktop that takes no answer";
    lane.stop();
    co_return 0;
  }());
}

// The desktop takes the upload, and then, reading nothing, sends the same answer again and again, each with a
// long name. The upload waits for room on the lane and takes no answers meanwhile, so they must not pile up. What
// the desktop gets out is the viewer's 4 MB stream window, the desktop's own 16 MB that may wait unacknowledged,
// and what the viewer holds.
TEST_F(FilesLane, ADesktopThatSendsAnswersAndNeverReadsTheUploadIsReadNoFurther) {
  constexpr uint64_t kAnswers = 300;
  const Path upload = std::filesystem::temp_directory_path() / "tavrel-files-lane-answers.bin";
  Bytes content(2 * 1024 * 1024);  // eight chunks that do not compress, far past what the desktop's side holds
  uint32_t noise = 1;
  for (uint8_t& byte : content) byte = static_cast<uint8_t>((noise = noise * 1'103'515'245u + 12'345u) >> 24);
  ASSERT_TRUE(write_file(upload, content));
  auto [viewer, desktop] = connect_to_narrow_server(4'096);
  auto [events, events_in] = make_channel<FileEvent>(kUnbounded);
  auto [commands, commands_in] = make_channel<FileCommand>(kUnbounded);
  ASSERT_TRUE(commands.try_send(command::SendPath{upload}));
  auto sent = std::make_shared<std::atomic<size_t>>(0);
  run([&]() -> Task<int> {
    const Executor executor = co_await asio::this_coro::executor;
    SideTask lane(executor, run_files_lane(viewer, {.events = std::move(events),
                                                    .commands = std::move(commands_in),
                                                    .disk = std::make_shared<asio::thread_pool>(1)}));
    auto stream = co_await desktop.accept_bi();
    EXPECT_TRUE(stream);
    uint8_t tag = 0;
    EXPECT_TRUE(co_await stream->recv.read_exact({&tag, 1}));
    const auto offer = co_await quic::read_frame(stream->recv, kFileFrameMax);
    EXPECT_TRUE(offer);
    const auto offered = decode_file_message(offer.value_or(Bytes{}));
    EXPECT_TRUE(offered && std::holds_alternative<message::Offer>(*offered));
    const uint64_t id = offered ? std::get<message::Offer>(*offered).transfer_id : 0;
    auto answering = [](quic::SendStream send, uint64_t taken,
                        std::shared_ptr<std::atomic<size_t>> count) -> Task<void> {
      const Bytes accept = encode_file_message(message::Accept{taken, std::string(300'000, 'a'), 0});
      for (uint64_t i = 0; i < kAnswers; ++i) {
        if (!co_await quic::send_frame(send, accept)) co_return;
        ++*count;
      }
    };
    SideTask answers(executor, answering(std::move(stream->send), id, sent));
    const size_t answered = co_await once_still([&] { return sent->load(); });
    EXPECT_GT(answered, 0u);
    EXPECT_LT(answered, kAnswers / 2) << "the viewer went on reading answers that the upload does not take";
    answers.stop();
    lane.stop();
    co_return 0;
  }());
  std::filesystem::remove(upload);
}

}  // namespace
}  // namespace tavrel::files
