#include <asio/io_context.hpp>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "playback/video/decodable_codecs.hpp"
#include "viewer/window/session_thread.hpp"
#include "viewer/window/window_pieces.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;

TEST(SessionDone, AWindowClosedBeforeAnySessionWaitsForNothing) {
  SessionDone done;
  const Instant before = Clock::now();
  EXPECT_TRUE(done.wait_for(10s));
  EXPECT_LT(Clock::now() - before, 1s);
  done.stop();  // nothing to stop
}

TEST(SessionDone, StopReachesTheRuntimeAndTheWaitEndsWithTheThread) {
  SessionDone done;
  done.start();
  bool stopped = false;
  done.set_stopper([&] { stopped = true; });
  EXPECT_FALSE(done.wait_for(1ms));
  done.stop();
  EXPECT_TRUE(stopped);
  std::thread ender([&] { done.finish(); });
  EXPECT_TRUE(done.wait_for(10s));
  ender.join();
  stopped = false;
  done.stop();
  EXPECT_FALSE(stopped) << "a finished thread's runtime is not touched";
}

TEST(SessionFailure, ShowsInTheStatusAndClosesTheWindowsSenders) {
  SessionLink link;
  auto [sender, receiver] = make_channel<wire::TakenInput>(4);
  link.slots.input->set(std::move(sender));
  show_session_failure(link, "could not start the session's thread: resource unavailable");
  EXPECT_EQ(link.slots.status->get(),
            session::SessionStatus(session::GaveUp{"could not start the session's thread: resource unavailable"}));
  EXPECT_EQ(link.slots.error->get(), "could not start the session's thread: resource unavailable");
  EXPECT_FALSE(link.slots.input->get()) << "input sent from now on is dropped";
}

// A broker that never answers keeps the session connecting or waiting to try again: closing the window must still
// end the thread at once.
TEST(SessionThread, StopsPromptlyWhileTheBrokerCannotBeReached) {
  SessionLink link;
  auto roots = std::make_shared<crypto::TrustRoots>();
  static const auto settings = PieceSettings::of(env::Settings::of({}));  // as the process's, they outlive the thread
  static const session::SessionSettings session_settings;
  const auto broker = quic::SocketAddress::parse("127.0.0.1:9");
  ASSERT_TRUE(broker);
  const auto threads = std::make_shared<SessionThreads>();
  start_session_thread(
      {.source = session::BrokerSource{.broker = *broker, .tenant = "t", .credential = "c", .desktop = "d"},
       .roots = roots,
       .settings = settings,
       .session_settings = session_settings,
       .link = link,
       .threads = threads},
      1920, 1080);
  EXPECT_EQ(threads->running(), 1U);
  EXPECT_EQ(link.slots.initial_size, (wire::Size{1280, 720})) << "the window's copy is its own";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(link.done->wait_for(0ms));
  const Instant before = Clock::now();
  link.done->stop();
  EXPECT_TRUE(link.done->wait_for(5s));
  EXPECT_LT(Clock::now() - before, 2s);
  EXPECT_EQ(threads->running(), 0U) << "counted out before its end is told";
}

// A session thread that stands for the real one: it ends when its input closes, when it is stopped, or never. Like
// the real one it is stopped by a message to its own thread.
struct FakeSession {
  enum class Ends { OnInputClosed, OnStop, Never };

  FakeSession(SessionLink& shared, session::SessionStatus status, Ends ends) : link(shared) {
    auto [sender, receiver] = make_channel<wire::TakenInput>(4);
    link.slots.input->set(std::move(sender));
    link.slots.status->set(std::move(status));
    link.done->start();
    link.done->set_stopper([this] { stopped = true; });
    thread = std::thread([this, ends] {
      for (;;) {
        if (leave) return;
        if (ends == Ends::OnInputClosed && !link.slots.input->get()) break;
        if (ends == Ends::OnStop && stopped) break;
        std::this_thread::sleep_for(1ms);
      }
      link.done->finish();
    });
  }
  ~FakeSession() {
    leave = true;
    thread.join();
  }

  SessionLink& link;
  std::atomic<bool> stopped = false;
  std::atomic<bool> leave = false;
  std::thread thread;
};

TEST(LetSessionGo, AConnectedSessionEndsOnItsOwnAndAnyOtherIsCancelled) {
  using Ends = FakeSession::Ends;
  struct Case {
    const char* name;
    session::SessionStatus status;
    Ends ends;
    bool stopped;
    bool ended;
  };
  const Case cases[] = {
      {"connected, says goodbye", session::Connected{}, Ends::OnInputClosed, false, true},
      {"connected, never notices the input close", session::Connected{}, Ends::OnStop, true, true},
      {"connecting", session::Connecting{}, Ends::OnStop, true, true},
      {"stuck", session::Connected{}, Ends::Never, true, false},
  };
  for (const Case& test : cases) {
    SessionLink link;
    FakeSession session(link, test.status, test.ends);
    EXPECT_EQ(let_session_go(link, 200ms, 100ms), test.ended) << test.name;
    EXPECT_EQ(session.stopped, test.stopped) << test.name;
    EXPECT_FALSE(link.slots.input->get()) << test.name << ": the window's input is closed";
  }
}

TEST(RttSampler, EndsWithItsAttempt) {
  asio::io_context runtime;
  SessionLink link;
  const auto settings = PieceSettings::of(env::Settings::of({}));
  WindowPieces pieces(runtime.get_executor(), link, settings);
  pieces.observer(pieces.link_record())(std::make_shared<link::ConnectionSlot>());
  runtime.run_for(50ms);
  EXPECT_FALSE(runtime.stopped()) << "the sampler runs while the attempt lasts";
  pieces.attempt_over();
  runtime.restart();
  runtime.run_for(2s);
  EXPECT_TRUE(runtime.stopped()) << "nothing is left running after the attempt";
  EXPECT_TRUE(link.link_record->link.get()) << "the window reads the connection's link record";
}

// The check begun at launch serves the first attempt only; any later one asks what this computer decodes by then.
TEST(WindowPieces, TheFirstAttemptOffersTheLaunchChecksListAndLaterOnesCheckAfresh) {
  asio::io_context runtime;
  const std::vector<CodecSupport> at_launch{{VideoCodec::Hevc, CodecTier::Hardware}};
  const auto launch_check = [&] { return video::EarlyCodecCheck([&] { return at_launch; }); };
  const auto settings = PieceSettings::of(env::Settings::of({}));
  {
    WindowPieces pieces(runtime.get_executor(), SessionLink{}, settings, launch_check());
    pieces.attempt_starts();
    EXPECT_EQ(pieces.codecs(), at_launch);
    EXPECT_EQ(pieces.codecs(), video::decodable_codecs({})) << "asked again in the same attempt";
    pieces.attempt_starts();
    EXPECT_EQ(pieces.codecs(), video::decodable_codecs({}));
  }
  {
    WindowPieces pieces(runtime.get_executor(), SessionLink{}, settings, launch_check());
    pieces.attempt_starts();  // ends at the broker, before its codecs
    pieces.attempt_starts();
    EXPECT_EQ(pieces.codecs(), video::decodable_codecs({})) << "the launch's answer is not kept for a later attempt";
  }
}

}  // namespace
}  // namespace tavrel::window
