#include <asio/experimental/awaitable_operators.hpp>

#include <bit>

#include "common/base/encoding.hpp"
#include "stream/lanes/clipboard_lane.hpp"
#include "stream/lanes/input_lane.hpp"
#include "stream/media/datagrams_after_stream.hpp"
#include "stream/media/session.hpp"
#include "stream/wire/message_codec.hpp"
#include "stream/wire/message_layouts.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/quic/framing.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::media {
namespace {

using namespace asio::experimental::awaitable_operators;

// What the decode thread handed each monitor's decoder, in order.
struct RecordingSink : sinks::VideoSink {
  struct Decoder : sinks::MonitorDecoder {
    explicit Decoder(RecordingSink& sink) : sink(sink) {}
    bool decode(const wire::EncodedPacket& packet) override {
      sink.decoded.lock()->push_back(packet.pts_ms);
      return true;
    }
    RecordingSink& sink;
  };
  std::unique_ptr<sinks::MonitorDecoder> open_monitor(uint16_t) override { return std::make_unique<Decoder>(*this); }
  Shared<std::vector<uint64_t>> decoded;
};

// The host's end of the media stream.
struct Host {
  quic::SendStream send;
  quic::RecvStream recv;
  quic::Connection connection;

  Task<void> say(wire::MediaHostToClient message) {
    EXPECT_TRUE(co_await quic::send_frame(send, wire::encode(message)));
  }

  // The variant index of every frame the viewer sends until it finishes the stream, with when it came.
  // The next `count` link reports the viewer sends, with what else it sent skipped.
  Task<std::vector<wire::LinkReport>> link_reports(size_t count) {
    std::vector<wire::LinkReport> reports;
    while (reports.size() < count) {
      auto frame = co_await quic::read_frame(recv, wire::kMediaFrameMax);
      if (!frame) co_return reports;
      const uint8_t* at = frame->data();
      if (load_le<uint32_t>(at) != 1) continue;
      wire::LinkReport report{.loss = std::bit_cast<float>(load_le<uint32_t>(at + 4)),
                              .goodput_kbps = load_le<uint32_t>(at + 8),
                              .received_kbps = load_le<uint32_t>(at + 12),
                              .rtt_ms = load_le<uint32_t>(at + 16)};
      at += 20;
      if (*at++ == 1) {
        report.arrival_skew_ms = static_cast<int32_t>(load_le<uint32_t>(at));
        at += 4;
      }
      if (*at++ == 1) at += 16;  // the datagram bursts
      report.audio_loss_pct = *at++;
      report.decoder_stalls = load_le<uint32_t>(at);
      report.bytes = load_le<uint64_t>(at + 4);
      reports.push_back(report);
    }
    co_return reports;
  }

  Task<std::vector<std::pair<uint32_t, Instant>>> everything_heard() {
    std::vector<std::pair<uint32_t, Instant>> heard;
    for (;;) {
      auto frame = co_await quic::read_frame(recv, wire::kMediaFrameMax);
      if (!frame) co_return heard;
      heard.emplace_back(load_le<uint32_t>(frame->data()), Clock::now());
    }
  }
};

wire::EncodedPacket video(uint64_t pts, bool keyframe) {
  return {.pts_ms = pts, .keyframe = keyframe, .codec = VideoCodec::H264, .data = SharedBytes(Bytes{0, 0, 1})};
}

class Session : public quic::Loopback {
 protected:
  Session() { std::tie(client_, host_connection_) = connect(config()); }

  using Script = std::function<Task<void>(Host&)>;

  // Runs a session against a host that greets it and then follows the script.
  Result<SessionOutcome> session(Script script, bool with_connection = false) {
    if (client_->close_reason()) std::tie(client_, host_connection_) = connect(config());  // a session closed it
    return run([&]() -> Task<Result<SessionOutcome>> {
      auto control = co_await client_->open_bi();
      SessionInputs inputs{.control_send = std::move(control->send), .control_recv = std::move(control->recv)};
      if (with_connection) inputs.connection = *client_;
      if (carrier_in_slot_) inputs.handles.connection->set(*client_);
      inputs.session_id = "session-1";
      inputs.media_token = "token-1";
      inputs.window.input = std::move(input_in_);
      inputs.window.commands = std::move(commands_in_);
      inputs.window.host_layout = layout_;
      inputs.window.clipboard = clipboard_;
      inputs.window.focus = focus_;
      inputs.video = sink_;
      inputs.options = options_;
      inputs.codecs = {{VideoCodec::H264, CodecTier::Software}};
      co_return co_await (ended_and_closed(std::move(inputs)) && host_side(std::move(script)));
    }());
  }

  // As its owner does, the connection closes as soon as the session has returned.
  Task<Result<SessionOutcome>> ended_and_closed(SessionInputs inputs) {
    auto outcome = co_await run_session(std::move(inputs));
    client_->close(0, "session ended");
    co_return outcome;
  }

  Task<void> host_side(Script script) {
    auto stream = co_await host_connection_->accept_bi();
    Host host{std::move(stream->send), std::move(stream->recv), *host_connection_};
    auto hello = co_await quic::read_frame(host.recv, wire::kMediaFrameMax);
    EXPECT_EQ(to_hex(ByteView(*hello).first(6)), "000000000500");  // Hello, version 5
    co_await host.say(accepted_);
    co_await script(host);
  }

  std::optional<quic::Connection> client_;
  std::optional<quic::Connection> host_connection_;
  std::optional<Sender<wire::TakenInput>> input_;
  std::optional<Receiver<wire::TakenInput>> input_in_;
  std::optional<Sender<sinks::SessionCommand>> commands_;
  std::optional<Receiver<sinks::SessionCommand>> commands_in_;
  std::shared_ptr<sinks::HostLayoutSlot> layout_ = std::make_shared<sinks::HostLayoutSlot>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  SessionOptions options_;
  std::shared_ptr<lanes::ClipboardBackend> clipboard_;  // none: the session leaves the clipboard alone
  std::shared_ptr<lanes::KeyboardFocus> focus_ = std::make_shared<lanes::KeyboardFocus>();  // no window has said yet
  bool carrier_in_slot_ = false;  // as session set-up puts the connection that carries the media
  wire::Accepted accepted_{.monitors = {{.monitor_id = 0, .width = 64, .height = 48}}};

 public:
  void open_window() {
    auto [input, input_in] = make_channel<wire::TakenInput>(kUnbounded);
    input_.emplace(std::move(input));
    input_in_.emplace(std::move(input_in));
    auto [commands, commands_in] = make_channel<sinks::SessionCommand>(kUnbounded);
    commands_.emplace(std::move(commands));
    commands_in_.emplace(std::move(commands_in));
  }
};

TEST_F(Session, EndGetsLeavingBeforeTheFinishAndHeldBackPicturesWaitForAKeyframe) {
  open_window();
  std::vector<std::pair<uint32_t, Instant>> heard;
  const auto outcome = session([&](Host& host) -> Task<void> {
    co_await host.say(video(1, false));  // before any keyframe: held back
    co_await host.say(video(2, true));
    co_await host.say(video(3, false));
    co_await host.say(wire::HostEnd{});
    heard = co_await host.everything_heard();
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::HostEnded});
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().first, 4u);  // Leaving, and then the stream's end
  EXPECT_EQ(sink_->decoded.get(), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(layout_->lock()->monitors.size(), 1u);
}

TEST_F(Session, AResetStreamEndsTheSession) {
  const auto outcome = session([](Host& host) -> Task<void> {
    co_await sleep_for(100ms);  // a reset discards what the viewer had not read yet, Accepted too
    host.send.reset(7);
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::StreamEnded});
}

const Bytes kUndecodable = {0x63, 0, 0, 0};  // a variant this viewer does not know

TEST_F(Session, AnUndecodableMessageEndsTheSessionAndTheHostHearsLeaving) {
  std::vector<std::pair<uint32_t, Instant>> heard;
  const auto outcome = session(
      [&](Host& host) -> Task<void> {
        // An upload beside the session keeps the connection's window full, as video and files keep it on a real
        // link, so that what the viewer writes last has not always left by the time the session returns.
        auto upload = co_await client_->open_uni();
        upload->set_priority(-20);
        auto fill = [](quic::SendStream stream) -> Task<void> {
          std::ignore = co_await stream.write_all(Bytes(32 << 20, 'u'));
        };
        auto drain = [](quic::Connection connection) -> Task<void> {
          auto stream = co_await connection.accept_uni();
          if (stream) std::ignore = co_await stream->read_to_end(64 << 20);
        };
        const auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, fill(std::move(*upload)), asio::detached);
        asio::co_spawn(executor, drain(host.connection), asio::detached);
        co_await sleep_for(100ms);
        EXPECT_TRUE(co_await quic::send_frame(host.send, kUndecodable));
        heard = co_await host.everything_heard();
      },
      true);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::StreamEnded});
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().first, 4u);  // Leaving, before the connection closed
}

// One picture in one datagram shard, as the host sends video when it says so in Accepted.
Bytes picture_datagram(uint64_t frame_id, uint64_t pts) {
  const Bytes packet = wire::encode(video(pts, true));
  Bytes out{1};
  append_be(out, frame_id);
  out.push_back(0);
  out.push_back(1);
  append_be<uint16_t>(out, 1);  // data shards
  append_be<uint16_t>(out, 0);  // recovery shards
  append_be<uint16_t>(out, 0);  // this shard's index
  append_be(out, static_cast<uint32_t>(packet.size()));
  append(out, packet);
  return out;
}

TEST_F(Session, DatagramVideoGoesOnAfterTheStreamCarriedSomethingUndecodable) {
  open_window();
  accepted_.datagram_video = true;
  const auto outcome = session(
      [&](Host& host) -> Task<void> {
        EXPECT_TRUE(co_await quic::send_frame(host.send, kUndecodable));
        co_await sleep_for(300ms);  // the viewer has read it by now
        for (uint64_t id = 1; id <= 3 && sink_->decoded.get().empty(); ++id) {
          EXPECT_TRUE(host.connection.send_datagram(picture_datagram(id, 100 + id)));
          co_await sleep_for(200ms);
        }
        input_.reset();  // the window closes
      },
      true);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::WindowClosed});
  EXPECT_FALSE(sink_->decoded.get().empty());
}

TEST_F(Session, AfterTheStreamIsOverTheSessionEndsOnceNoDatagramHasComeForThreeSeconds) {
  open_window();
  accepted_.datagram_video = true;
  const auto outcome = session(
      [&](Host& host) -> Task<void> {
        EXPECT_TRUE(co_await quic::send_frame(host.send, kUndecodable));
        // A datagram each second keeps the session going past three seconds from the stream's end...
        for (uint64_t id = 1; id <= 4; ++id) {
          co_await sleep_for(1s);
          EXPECT_TRUE(host.connection.send_datagram(picture_datagram(id, 100 + id)));
        }
        // ...and then nothing comes, while the connection stays open.
        co_await sleep_for(4500ms);
        input_.reset();  // the window closes, had the session not ended
      },
      true);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::StreamEnded});
  EXPECT_EQ(sink_->decoded.get().size(), 4u);
}

TEST(DatagramsAfterStream, QuietThreeSecondsAfterTheStreamOrItsLastDatagram) {
  const Instant start = Instant{} + 1h;
  DatagramsAfterStream none;
  none.datagram(start);
  EXPECT_FALSE(none.quiet(start + 1h));  // the stream goes on: datagrams may stop
  DatagramsAfterStream after;
  after.stream_over(start);
  EXPECT_FALSE(after.quiet(start + 2999ms));
  EXPECT_TRUE(after.quiet(start + 3s));
  after.datagram(start + 2s);
  EXPECT_FALSE(after.quiet(start + 4999ms));
  EXPECT_TRUE(after.quiet(start + 5s));
}

TEST_F(Session, LinkReportsMeasureTheCarrierOfASessionWithoutAMediaConnection) {
  carrier_in_slot_ = true;  // a plain relay route without datagrams: the relay's connection carries the stream
  std::vector<wire::LinkReport> reports;
  const auto outcome = session([&](Host& host) -> Task<void> {
    reports = co_await host.link_reports(3);
    co_await host.say(wire::HostEnd{});
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  ASSERT_EQ(reports.size(), 3u);
  for (const wire::LinkReport& report : reports) {
    // Measured, not the fixed figures of a session without a carrier (50,000 kbps and 20 ms): no video came, so
    // nothing was received. A loopback's round trip stays well under a second; on a loaded machine it read 34 ms.
    EXPECT_EQ(report.goodput_kbps, 0u);
    EXPECT_EQ(report.received_kbps, 0u);
    EXPECT_LT(report.rtt_ms, 1000u);
    EXPECT_EQ(report.loss, 0.0f);
  }
}

TEST_F(Session, OnlyPicturesForAnAdvertisedMonitorArriveForTheLinkReport) {
  std::vector<wire::LinkReport> before, after;
  const auto outcome = session([&](Host& host) -> Task<void> {
    wire::EncodedPacket stray = video(1, true);
    stray.monitor_id = 7;
    co_await host.say(stray);
    before = co_await host.link_reports(3);
    co_await host.say(video(2, true));
    after = co_await host.link_reports(3);
    co_await host.say(wire::HostEnd{});
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->summary.unadvertised, 1u);
  for (const wire::LinkReport& report : before) {
    EXPECT_EQ(report.bytes, 0u);
    EXPECT_EQ(report.arrival_skew_ms, std::nullopt);
  }
  uint64_t bytes = 0;
  bool timed = false;
  for (const wire::LinkReport& report : after) {
    bytes += report.bytes;
    timed = timed || report.arrival_skew_ms.has_value();
  }
  EXPECT_EQ(bytes, 3u);
  EXPECT_TRUE(timed);
}

// What the viewer's clipboard was given, in order.
struct WrittenClipboard : lanes::ClipboardBackend {
  std::optional<std::string> read_text() override { return std::nullopt; }
  void write_text(std::string_view text) override { written.lock()->emplace_back(text); }
  Shared<std::vector<std::string>> written;
};

// Once the clipboard lane holds the watcher, the loop has none: an update the host sends on the media stream is
// warned about and not applied, while the lane's own are.
TEST_F(Session, TheHostsClipboardOnTheMediaStreamIsNotAppliedWhileTheLaneHasTheWatcher) {
  test::CapturedLog log;
  auto clipboard = std::make_shared<WrittenClipboard>();
  clipboard_ = clipboard;
  accepted_.clipboard = lanes::ClipboardDirection::Both;
  // The host's text lands at once while a viewer window has the keyboard.
  focus_->set(true, Clock::now());
  const auto outcome = session(
      [&](Host& host) -> Task<void> {
        auto lane = co_await host.connection.accept_bi();
        uint8_t tag = 0;
        EXPECT_TRUE(co_await lane->recv.read_exact({&tag, 1}));
        EXPECT_EQ(tag, 1);  // the clipboard's lane
        co_await host.say(wire::HostClipboard{"on the media stream"});
        co_await host.say(wire::HostClipboard{"again on the media stream"});
        EXPECT_TRUE(co_await quic::send_frame(
            lane->send, wire::encode_clipboard_update(lanes::clipboard_wire_from_text("on the lane"))));
        for (int wait = 0; wait < 100 && clipboard->written.get().empty(); ++wait) co_await sleep_for(10ms);
        co_await sleep_for(50ms);  // the media stream's update has been routed by now as well
        co_await host.say(wire::HostEnd{});
        std::ignore = co_await host.everything_heard();
      },
      true);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(clipboard->written.get(), std::vector<std::string>{"on the lane"});
  EXPECT_EQ(outcome->summary.clipboard_dropped, 2u);
  EXPECT_EQ(log.count("clipboard: the host sent an update for a session with no clipboard redirection"), 1u);
}

TEST_F(Session, TheHostsErrorComesBackAsItsText) {
  const auto outcome = session([](Host& host) -> Task<void> { co_await host.say(wire::HostError{"desk  is gone"}); });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, (SessionEnd{SessionEnd::Kind::HostError, "desk  is gone"}));
}

TEST_F(Session, AClosedWindowEndsTheSessionWithOrWithoutAnInputLane) {
  for (const bool with_connection : {false, true}) {
    open_window();
    Bytes lane_bytes;
    const auto outcome = session(
        [&](Host& host) -> Task<void> {
          if (!with_connection) {
            EXPECT_TRUE(input_->try_send(wire::TakenInput(wire::Key{.code = 0x1E, .down = true})));
            input_.reset();
            co_return;
          }
          // The lane is taken before the window closes: the connection closes soon after the session ends.
          auto lane = co_await host.connection.accept_bi();
          EXPECT_TRUE(input_->try_send(wire::TakenInput(wire::Key{.code = 0x1E, .down = true})));
          input_.reset();
          auto read = co_await lane->recv.read_to_end(64);
          if (read) lane_bytes = *read;
        },
        with_connection);
    ASSERT_TRUE(outcome) << outcome.error().chain();
    EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::WindowClosed}) << with_connection;
    if (with_connection) {
      // The tag, then one frame of the key press.
      EXPECT_EQ(to_hex(lane_bytes),
                "02"
                "00000009"
                "04000000"
                "1e000000"
                "01");
    }
  }
}

TEST_F(Session, AWindowThatClosesWhileTheAcceptanceComesEndsTheSessionAtOnce) {
  open_window();
  test::CapturedLog log;
  // A megabyte's acceptance, in a hundred pieces 30 ms apart: three seconds for the whole of it.
  wire::Accepted slow = accepted_;
  slow.build = std::string(1 << 20, 'b');
  const Bytes body = wire::encode(wire::MediaHostToClient(slow));
  Instant closed_at;
  Instant ended_at;
  const auto outcome = run([&]() -> Task<Result<SessionOutcome>> {
    auto control = co_await client_->open_bi();
    SessionInputs inputs{.control_send = std::move(control->send), .control_recv = std::move(control->recv)};
    inputs.window.input = std::move(input_in_);
    inputs.video = sink_;
    const auto session = [&]() -> Task<Result<SessionOutcome>> {
      auto ended = co_await ended_and_closed(std::move(inputs));
      ended_at = Clock::now();
      co_return ended;
    };
    const auto host = [&]() -> Task<void> {
      auto stream = co_await host_connection_->accept_bi();
      (void)co_await quic::read_frame(stream->recv, wire::kMediaFrameMax);
      Bytes length;
      append_be(length, static_cast<uint32_t>(body.size()));
      if (!co_await stream->send.write_all(length)) co_return;
      const size_t piece = body.size() / 100 + 1;
      for (size_t at = 0; at < body.size(); at += piece) {
        // Until the viewer's close reaches it.
        if (!co_await stream->send.write_all(ByteView(body).subspan(at, std::min(piece, body.size() - at)))) co_return;
        co_await sleep_for(30ms);
      }
    };
    const auto window = [&]() -> Task<void> {
      co_await sleep_for(300ms);
      closed_at = Clock::now();
      input_.reset();
    };
    co_return co_await (session() && host() && window());
  }());
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::WindowClosed});
  EXPECT_LT(ended_at - closed_at, 500ms);
  EXPECT_EQ(log.count("session: the media session ended end=WindowClosed"), 1u) << log.text();
  EXPECT_TRUE(sink_->decoded.get().empty());
}

TEST_F(Session, AHostThatWithholdsKeyframesIsAskedAboutOnceASecond) {
  std::vector<std::pair<uint32_t, Instant>> heard;
  const auto outcome = session([&](Host& host) -> Task<void> {
    const auto send_pictures = [&]() -> Task<void> {
      for (uint64_t pts = 1; pts <= 28; ++pts) {
        co_await host.say(video(pts, false));
        co_await sleep_for(100ms);
      }
      co_await host.say(wire::HostEnd{});
    };
    const auto listen = [&]() -> Task<void> { heard = co_await host.everything_heard(); };
    co_await (send_pictures() && listen());
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  std::vector<Instant> asked;
  for (const auto& [index, when] : heard) {
    if (index == 5) asked.push_back(when);
  }
  ASSERT_GE(asked.size(), 2u);
  EXPECT_LE(asked.size(), 4u);
  for (size_t i = 1; i < asked.size(); ++i) {
    EXPECT_GE(asked[i] - asked[i - 1], 950ms);
    EXPECT_LE(asked[i] - asked[i - 1], 1600ms);
  }
  EXPECT_TRUE(sink_->decoded.get().empty());
  EXPECT_EQ(outcome->summary.keyframes_asked, asked.size());
}

TEST_F(Session, AFrameRateCapFromTheWindowReachesTheHost) {
  open_window();
  std::vector<std::pair<uint32_t, Instant>> heard;
  const auto outcome = session([&](Host& host) -> Task<void> {
    EXPECT_TRUE(commands_->try_send(sinks::FrameRateCapCommand{.fps = 24}));
    EXPECT_TRUE(commands_->try_send(sinks::ResizeCommand{.width = 800, .height = 600}));
    commands_.reset();  // a closed command channel ends nothing
    co_await sleep_for(100ms);
    co_await host.say(wire::HostEnd{});
    heard = co_await host.everything_heard();
  });
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->end, SessionEnd{SessionEnd::Kind::HostEnded});
  std::vector<uint32_t> indices;
  for (const auto& [index, when] : heard) indices.push_back(index);
  EXPECT_EQ(indices, (std::vector<uint32_t>{9, 7, 4}));
}

TEST_F(Session, TheAudioQualityGoesOnItsOwnLaneAndIsLoggedOnlyWhenAsked) {
  options_.audio_format = AudioFormat{.max_kbps = 64, .channels = 2};
  constexpr std::string_view kAsked = "audio: asked the host for this audio quality max_kbps=64 channels=2";
  {
    test::CapturedLog log;  // without a connection there is no lane to ask on
    ASSERT_TRUE(session([](Host& host) -> Task<void> { co_await host.say(wire::HostEnd{}); }));
    EXPECT_EQ(log.count("audio: asked the host"), 0u);
  }
  test::CapturedLog log;
  Bytes lane_bytes;
  const auto outcome = session(
      [&](Host& host) -> Task<void> {
        auto lane = co_await host.connection.accept_bi();
        Bytes got(1 + 4 + 5);
        EXPECT_TRUE(co_await lane->recv.read_exact(got));
        lane_bytes = got;
        co_await host.say(wire::HostEnd{});
      },
      true);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(to_hex(lane_bytes),
            "0c"
            "00000005"
            "4000000002");
  EXPECT_EQ(log.count(kAsked), 1u) << log.text();
}

TEST_F(Session, AGreetingAnsweredWithAnythingButAcceptedFails) {
  const auto outcome = run([&]() -> Task<Result<SessionOutcome>> {
    auto control = co_await client_->open_bi();
    SessionInputs inputs{.control_send = std::move(control->send), .control_recv = std::move(control->recv)};
    inputs.video = sink_;
    const auto host = [&]() -> Task<void> {
      auto stream = co_await host_connection_->accept_bi();
      (void)co_await quic::read_frame(stream->recv, wire::kMediaFrameMax);
      Bytes huge;
      append_be(huge, uint32_t{wire::kMediaFrameMax + 1});
      EXPECT_TRUE(co_await stream->send.write_all(huge));
      co_await sleep_for(200ms);
    };
    co_return co_await (run_session(std::move(inputs)) && host());
  }());
  EXPECT_EQ(test::outcome(outcome), "media frame too large: 67108865 bytes (max 67108864)");
}

}  // namespace
}  // namespace tavrel::media

namespace tavrel::media {
namespace {

class InputLane : public quic::Loopback {
 protected:
  InputLane() { std::tie(client_, host_) = connect(config()); }
  std::optional<quic::Connection> client_;
  std::optional<quic::Connection> host_;
};

TEST_F(InputLane, WhatWaitedWithoutAStreamGoesFirstOnTheNextOne) {
  const Bytes heard = run([&]() -> Task<Bytes> {
    lanes::InputLaneWriter writer(std::nullopt);
    for (uint32_t code : {1, 2}) co_await writer.send_or_queue(wire::Key{.code = code});
    EXPECT_EQ(writer.backlog().size(), 2u);
    auto lane = co_await client_->open_bi();
    co_await writer.replace(std::move(lane->send));
    co_await writer.send_or_queue(wire::Key{.code = 3});
    EXPECT_TRUE(writer.backlog().empty());
    {
      auto finished = std::move(writer);
    }
    auto accepted = co_await host_->accept_bi();
    auto bytes = co_await accepted->recv.read_to_end(1024);
    co_return bytes.value_or(Bytes{});
  }());
  // Three frames of nine bytes, keys 1, 2 and 3 in that order.
  ASSERT_EQ(heard.size(), 3u * 13);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(heard[i * 13 + 4 + 4], i + 1);
}

std::vector<uint32_t> key_codes(const Bytes& frames) {
  std::vector<uint32_t> codes;
  for (size_t at = 0; at + 13 <= frames.size(); at += 13) codes.push_back(frames[at + 8]);
  return codes;
}

// What a path took and its peer never acknowledged goes again on the next stream when that path has died, and only
// then: a path that lives on delivers it after its stream is finished.
TEST_F(InputLane, OnlyWhatADeadPathLeftUnacknowledgedIsWrittenAgain) {
  auto [relay, relay_host] = connect(config());
  const auto heard = run([&]() -> Task<std::vector<std::vector<uint32_t>>> {
    auto direct = co_await client_->open_bi();
    lanes::InputLaneWriter writer(std::move(direct->send));
    co_await writer.send_or_queue(wire::Key{.code = 1});
    auto direct_at_host = co_await host_->accept_bi();
    std::array<uint8_t, 13> first{};
    EXPECT_TRUE(co_await direct_at_host->recv.read_exact(first));
    co_await sleep_for(200ms);  // its acknowledgement comes back
    for (uint32_t code : {2, 3}) co_await writer.send_or_queue(wire::Key{.code = code});
    client_->close(0x6662, "fell back to the relay");  // before either left

    auto relayed = co_await relay.open_bi();
    co_await writer.replace(std::move(relayed->send));
    co_await writer.send_or_queue(wire::Key{.code = 4});
    auto live = co_await relay.open_bi();
    co_await writer.send_or_queue(wire::Key{.code = 5});
    co_await writer.replace(std::move(live->send));
    co_await writer.send_or_queue(wire::Key{.code = 6});
    {
      auto finished = std::move(writer);
    }
    std::vector<std::vector<uint32_t>> lanes;
    for (int lane = 0; lane < 2; ++lane) {
      auto at_host = co_await relay_host.accept_bi();
      lanes.push_back(key_codes((co_await at_host->recv.read_to_end(1024)).value_or(Bytes{})));
    }
    co_return lanes;
  }());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], (std::vector<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(heard[1], (std::vector<uint32_t>{6}));
}

}  // namespace
}  // namespace tavrel::media
