// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include "redirect/files/partial_file.hpp"
#include "redirect/files/uploads.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/async/run_task.hpp"

namespace tavrel::files {
namespace {

using namespace message;

// A folder sent to a scripted peer: the test plays the desktop, reading what the uploads put on the two queues and
// answering through `deliver`, as the receiving side's reactions would.
class SendingAFolder : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tavrel-uploads-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) / "album";
    remove_tree(root_.parent_path());
    ASSERT_TRUE(create_folders(root_ / "nothing here"));
    ASSERT_TRUE(write_file(root_ / "a.txt", bytes_of("aa")));
    ASSERT_TRUE(write_file(root_ / "b.txt", bytes_of("bbb")));
  }
  void TearDown() override { remove_tree(root_.parent_path()); }

  template <class T>
  static Task<T> next(Receiver<FileMessage>& queue) {
    auto message = co_await queue.receive();
    EXPECT_TRUE(message && std::holds_alternative<T>(*message));
    co_return std::get<T>(*message);
  }

  // Accepts a file offer, takes its one chunk and its Finish; answers Completed unless told to cancel first.
  Task<void> take_file(Uploads& uploads, std::string_view name, uint64_t folder_id) {
    const auto offer = co_await next<Offer>(control_in_);
    EXPECT_EQ(offer.name, name);
    EXPECT_EQ(offer.place, (Place{folder_id, {}}));
    co_await uploads.deliver(offer.transfer_id, answer::Accepted{offer.name});
    std::ignore = co_await next<Chunk>(bulk_in_);
    std::ignore = co_await next<Finish>(bulk_in_);
    if (cancel_after_first_) cancelled_->lock()->insert(folder_id);  // the person cancels between two files
    co_await uploads.deliver(offer.transfer_id, answer::Completed{offer.name, offer.size});
  }

  // Runs the test's task on a runtime of its own. The disk thread answers on that runtime, so it is done with it
  // before the runtime goes.
  void run_to_end(Task<void> task) {
    asio::io_context runtime;
    test::run_task(runtime, std::move(task));
    disk_->join();
  }

  std::vector<FileEvent> drain_events() {
    std::vector<FileEvent> seen;
    while (auto event = events_in_.try_receive()) seen.push_back(std::move(*event));
    return seen;
  }

  Path root_;
  bool cancel_after_first_ = false;
  std::shared_ptr<asio::thread_pool> disk_ = std::make_shared<asio::thread_pool>(1);
  std::shared_ptr<CancelledIds> cancelled_ = std::make_shared<CancelledIds>();
  std::pair<Sender<FileMessage>, Receiver<FileMessage>> control_ = make_channel<FileMessage>(kUnbounded);
  Receiver<FileMessage> control_in_ = std::move(control_.second);
  std::pair<Sender<FileMessage>, Receiver<FileMessage>> bulk_ = make_channel<FileMessage>(4);
  Receiver<FileMessage> bulk_in_ = std::move(bulk_.second);
  std::pair<Sender<FileEvent>, Receiver<FileEvent>> events_ = make_channel<FileEvent>(kUnbounded);
  Receiver<FileEvent> events_in_ = std::move(events_.second);
};

TEST_F(SendingAFolder, FilesInOrderThenItsEmptyFolderThenDone) {
  Uploads uploads(TransferPolicy::from_level(2), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  std::make_shared<Shared<UnderWay>>());
  auto [requests, requests_in] = make_channel<Path>(kUnbounded);
  run_to_end([&]() -> Task<void> {
    asio::co_spawn(co_await asio::this_coro::executor, uploads.run(std::move(requests_in)), asio::detached);
    std::ignore = requests.try_send(root_);
    const auto offer = co_await next<FolderOffer>(control_in_);
    EXPECT_EQ(offer.name, "album");
    EXPECT_EQ(offer.files, 2u);
    EXPECT_EQ(offer.size, 5u);
    co_await uploads.deliver(offer.folder_id, answer::Accepted{"album (2)"});
    co_await take_file(uploads, "a.txt", offer.folder_id);
    co_await take_file(uploads, "b.txt", offer.folder_id);
    EXPECT_EQ((co_await next<FolderDir>(bulk_in_)).path, std::vector<std::string>{"nothing here"});
    EXPECT_EQ((co_await next<FolderDone>(bulk_in_)).folder_id, offer.folder_id);
    co_await uploads.deliver(offer.folder_id, answer::Completed{"album (2)", 5});
    for (;;) {
      auto event = co_await events_in_.receive();
      if (!event) break;
      if (const auto* finished = std::get_if<event::Finished>(&*event)) {
        EXPECT_EQ(finished->final_name, "album (2)");
        EXPECT_EQ(finished->bytes, 5u);
        break;
      }
    }
  }());
  EXPECT_FALSE(control_in_.try_receive()) << "no Cancel after a whole folder";
}

TEST_F(SendingAFolder, ACancelBetweenTwoFilesEndsItAndCancelsItAtThePeer) {
  cancel_after_first_ = true;
  Uploads uploads(TransferPolicy::from_level(2), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  std::make_shared<Shared<UnderWay>>());
  auto [requests, requests_in] = make_channel<Path>(kUnbounded);
  run_to_end([&]() -> Task<void> {
    asio::co_spawn(co_await asio::this_coro::executor, uploads.run(std::move(requests_in)), asio::detached);
    std::ignore = requests.try_send(root_);
    const auto offer = co_await next<FolderOffer>(control_in_);
    co_await uploads.deliver(offer.folder_id, answer::Accepted{"album"});
    co_await take_file(uploads, "a.txt", offer.folder_id);
    EXPECT_EQ((co_await next<Cancel>(control_in_)).id, offer.folder_id) << "b.txt is never offered";
  }());
  const auto events = drain_events();
  ASSERT_FALSE(events.empty());
  const auto* failed = std::get_if<event::Failed>(&events.back());
  ASSERT_TRUE(failed);
  EXPECT_EQ(outcome_text(failed->failure), "The transfer was cancelled.");
  EXPECT_FALSE(bulk_in_.try_receive()) << "nothing more went out";
}

// The desktop's person cancels the folder while one of its files waits to be confirmed: the desktop answers for
// the folder, and that answer must reach the file's waiter, or the upload (and every one queued behind it) waits
// for ever.
TEST_F(SendingAFolder, TheDesktopsCancelOfTheFolderEndsTheFileThatWaitsAndTheNextUploadGoes) {
  Uploads uploads(TransferPolicy::from_level(2), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  std::make_shared<Shared<UnderWay>>());
  auto [requests, requests_in] = make_channel<Path>(kUnbounded);
  run_to_end([&]() -> Task<void> {
    asio::co_spawn(co_await asio::this_coro::executor, uploads.run(std::move(requests_in)), asio::detached);
    std::ignore = requests.try_send(root_);
    std::ignore = requests.try_send(root_ / "b.txt");
    const auto offer = co_await next<FolderOffer>(control_in_);
    co_await uploads.deliver(offer.folder_id, answer::Accepted{"album"});
    const auto file = co_await next<Offer>(control_in_);
    co_await uploads.deliver(file.transfer_id, answer::Accepted{file.name});
    std::ignore = co_await next<Chunk>(bulk_in_);
    std::ignore = co_await next<Finish>(bulk_in_);
    co_await uploads.deliver(offer.folder_id, answer::Cancelled{});  // in place of the file's Completed

    std::optional<event::Failed> failed;
    while (!failed) {
      auto event = co_await events_in_.receive();
      if (!event) break;
      if (auto* ended = std::get_if<event::Failed>(&*event)) failed = *ended;
    }
    EXPECT_TRUE(failed && failed->id == offer.folder_id);
    if (failed) {
      EXPECT_EQ(outcome_text(failed->failure), "The transfer was cancelled.");
    }
    EXPECT_EQ((co_await next<Cancel>(control_in_)).id, offer.folder_id);
    const auto next_upload = co_await next<Offer>(control_in_);
    EXPECT_EQ(next_upload.name, "b.txt");
    EXPECT_EQ(next_upload.place, std::nullopt);
    co_await uploads.deliver(next_upload.transfer_id, answer::Refused{RefuseReason{refuse::Busy{}}});
  }());
}

TEST_F(SendingAFolder, ALevelWithoutSendingRefusesBeforeAnyOffer) {
  Uploads uploads(TransferPolicy::from_level(1), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  std::make_shared<Shared<UnderWay>>());
  auto requests = make_channel<Path>(kUnbounded);
  std::ignore = requests.first.try_send(root_);
  std::ignore = requests.first.try_send(root_ / "a.txt");
  {
    const auto gone = std::move(requests.first);
  }  // no more requests: the run ends after these two
  run_to_end(uploads.run(std::move(requests.second)));
  EXPECT_EQ(std::get<Cancel>(control_in_.try_receive().value()).id, 1u) << "the folder, cancelled";
  EXPECT_FALSE(control_in_.try_receive()) << "no offer, and nothing for the lone file";
  const auto events = drain_events();
  ASSERT_EQ(events.size(), 2u);
  for (const FileEvent& event : events) {
    EXPECT_EQ(outcome_text(std::get<event::Failed>(event).failure), "This desktop doesn't allow that file transfer.");
  }
}

TEST_F(SendingAFolder, AFileThatWillNotOpenFailsWithItsNameBeforeAnyOffer) {
  Uploads uploads(TransferPolicy::from_level(2), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  std::make_shared<Shared<UnderWay>>());
  auto requests = make_channel<Path>(kUnbounded);
  std::ignore = requests.first.try_send(root_ / "gone.bin");
  {
    const auto gone = std::move(requests.first);
  }
  run_to_end(uploads.run(std::move(requests.second)));
  EXPECT_FALSE(control_in_.try_receive()) << "nothing is offered";
  const auto events = drain_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(outcome_text(std::get<event::Failed>(events.front()).failure), "Tavrel could not open gone.bin");
}

// Whoever ends the lane from outside learns from the record what was being sent, and tells the person it was lost.
TEST_F(SendingAFolder, AnUploadUnderWayIsOnRecordToBeReportedLost) {
  auto under_way = std::make_shared<Shared<UnderWay>>();
  Uploads uploads(TransferPolicy::from_level(2), disk_, control_.first, bulk_.first, events_.first, cancelled_,
                  under_way);
  auto [requests, requests_in] = make_channel<Path>(kUnbounded);
  std::vector<event::Failed> lost;
  run_to_end([&]() -> Task<void> {
    asio::co_spawn(co_await asio::this_coro::executor, uploads.run(std::move(requests_in)), asio::detached);
    std::ignore = requests.try_send(root_ / "a.txt");
    const auto offer = co_await next<Offer>(control_in_);  // the desktop never answers: the lane goes instead
    lost = under_way->take().lost();
    if (!lost.empty()) {
      EXPECT_EQ(lost.front().id, offer.transfer_id);
    }
  }());
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_FALSE(lost.front().receiving);
  EXPECT_EQ(outcome_text(lost.front().failure), "The connection went before the file finished.");
}

}  // namespace
}  // namespace tavrel::files
